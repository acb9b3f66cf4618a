// Simulated shell path functions: path strings in caller buffers of MAX_PATH
// characters.
#include <string>
#include <vector>

#include "sim/sim.h"
#include "win/win.h"

namespace {

std::size_t length(const char16_t* s) { return std::char_traits<char16_t>::length(s); }

// The part of a path that ".." never climbs above: "X:\", "\\" or "\".
std::size_t rootLength(const std::u16string& p) {
    if (p.size() >= 2 && p[1] == u':') return p.size() >= 3 && p[2] == u'\\' ? 3 : 2;
    if (p.size() >= 2 && p[0] == u'\\' && p[1] == u'\\') return 2;
    if (!p.empty() && p[0] == u'\\') return 1;
    return 0;
}

// Removes "." and ".." names; a trailing backslash stays.
std::u16string canonical(const std::u16string& p) {
    std::size_t root = rootLength(p);
    std::vector<std::u16string> names;
    std::u16string cur;
    bool trailing = p.size() > root && p.back() == u'\\';
    auto flush = [&] {
        if (cur == u"..") {
            if (!names.empty()) names.pop_back();
        } else if (cur != u"." && !cur.empty()) {
            names.push_back(cur);
        }
        cur.clear();
    };
    for (std::size_t i = root; i < p.size(); ++i) {
        if (p[i] == u'\\') {
            flush();
        } else {
            cur.push_back(p[i]);
        }
    }
    flush();
    std::u16string out = p.substr(0, root);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out.push_back(u'\\');
        out += names[i];
    }
    if (trailing && !names.empty()) out.push_back(u'\\');
    return out;
}

}  // namespace

namespace win {

BOOL PathAppendW(char16_t* path, const char16_t* more) {
    if (auto f = sim::detail::enter("PathAppendW", more)) return FALSE;
    if (!path || !more) return FALSE;
    // Leading backslashes of the appended part are dropped, except a UNC name's.
    if (!(more[0] == u'\\' && more[1] == u'\\'))
        while (*more == u'\\') ++more;
    std::u16string combined(path);
    if (!combined.empty() && *more) {
        if (combined.back() != u'\\') combined.push_back(u'\\');
    }
    combined += more;
    combined = canonical(combined);
    if (combined.size() >= MAX_PATH) {
        path[0] = 0;
        return FALSE;
    }
    std::copy(combined.begin(), combined.end(), path);
    path[combined.size()] = 0;
    return TRUE;
}

char16_t* PathAddBackslashW(char16_t* path) {
    if (auto f = sim::detail::enter("PathAddBackslashW", path)) return nullptr;
    if (!path) return nullptr;
    std::size_t len = length(path);
    if (len == 0 || path[len - 1] == u'\\') return path + len;
    if (len + 1 >= MAX_PATH) return nullptr;
    path[len] = u'\\';
    path[len + 1] = 0;
    return path + len + 1;
}

char16_t* PathRemoveBackslashW(char16_t* path) {
    if (auto f = sim::detail::enter("PathRemoveBackslashW", path)) return nullptr;
    if (!path) return nullptr;
    std::size_t len = length(path);
    if (len == 0) return path;
    std::u16string text(path);
    // A root keeps its backslash.
    if (path[len - 1] == u'\\' && rootLength(text) != len) {
        path[len - 1] = 0;
        return path + len - 1;
    }
    return path + len - 1;
}

BOOL PathRemoveFileSpecW(char16_t* path) {
    if (auto f = sim::detail::enter("PathRemoveFileSpecW", path)) return FALSE;
    if (!path || !path[0]) return FALSE;
    const std::size_t len = length(path);
    const bool drive = len >= 2 && path[1] == u':';
    std::size_t last = std::u16string::npos;
    for (std::size_t i = 0; i < len; ++i)
        if (path[i] == u'\\') last = i;
    std::size_t cut;
    if (last == std::u16string::npos) {
        cut = drive ? 2 : 0;
    } else if (last == 0 || (last == 1 && path[0] == u'\\') || (last == 2 && drive)) {
        cut = last + 1;  // the root stays
    } else {
        cut = last;
    }
    if (cut >= len) return FALSE;
    path[cut] = 0;
    return TRUE;
}

char16_t* PathFindFileNameW(char16_t* path) {
    if (auto f = sim::detail::enter("PathFindFileNameW", path)) return path;
    if (!path) return nullptr;
    char16_t* name = path;
    for (char16_t* p = path; *p; ++p)
        if ((*p == u'\\' || *p == u':') && p[1] && p[1] != u'\\') name = p + 1;
    return name;
}

}  // namespace win
