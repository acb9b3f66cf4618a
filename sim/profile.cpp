// Simulated profile-string functions on the simulated file system (encodings:
// see sim/profile.h). Sections and keys are matched without regard to case;
// blanks around names and values are dropped, and so are the quotes of a
// quoted value. A write changes only the line of its key (or adds the key or
// section) and keeps every other line as it was.
#include "sim/profile.h"

#include <string>
#include <vector>

#include "sim/files.h"
#include "sim/sim.h"
#include "sim/state/codepage.h"
#include "win/profile.h"
#include "win/win.h"

namespace sim {
namespace {

const detail::SimulatedFunctions simulated{"GetPrivateProfileStringW", "WritePrivateProfileStringW"};

struct Text {
    bool utf16 = false;
    std::u16string chars;
};

Text decode(const std::string& bytes) {
    Text t;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
        t.utf16 = true;
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
            t.chars += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             (static_cast<unsigned char>(bytes[i + 1]) << 8));
    } else {
        t.chars = detail::ansiToWide(bytes);
    }
    return t;
}

std::string encode(const Text& t) {
    std::string bytes;
    if (t.utf16) {
        bytes = "\xFF\xFE";
        for (char16_t c : t.chars) {
            bytes += static_cast<char>(c & 0xFF);
            bytes += static_cast<char>(c >> 8);
        }
    } else {
        bytes = detail::wideToAnsi(t.chars);
    }
    return bytes;
}

bool blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r'; }

std::u16string trim(const std::u16string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && blank(s[b])) ++b;
    while (e > b && blank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// One line of the file (without its line feed) as the profile reader sees it.
struct Line {
    enum Kind { Other, Section, Key } kind = Other;
    std::u16string name, value;
};

Line parseLine(const std::u16string& raw) {
    Line l;
    const std::u16string t = trim(raw);
    if (!t.empty() && t[0] == u'[') {
        const std::size_t close = t.find(u']');
        l.kind = Line::Section;
        l.name = trim(t.substr(1, close == std::u16string::npos ? std::u16string::npos : close - 1));
        return l;
    }
    const std::size_t eq = t.find(u'=');
    if (eq == std::u16string::npos || t[0] == u';') return l;
    l.kind = Line::Key;
    l.name = trim(t.substr(0, eq));
    l.value = trim(t.substr(eq + 1));
    if (l.value.size() >= 2 && (l.value[0] == u'"' || l.value[0] == u'\'') && l.value.back() == l.value[0])
        l.value = l.value.substr(1, l.value.size() - 2);
    return l;
}

std::vector<std::u16string> splitLines(const std::u16string& text) {
    std::vector<std::u16string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(u'\n', start);
        if (end == std::u16string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Where a section and a key lie among the lines: the section's header, the
// key's line, and the line after the section's last key.
struct Found {
    std::size_t section = std::u16string::npos, key = std::u16string::npos, end = 0;
};

Found find(const std::vector<std::u16string>& lines, const std::u16string& section, const std::u16string* key) {
    Found f;
    bool inside = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line l = parseLine(lines[i]);
        if (l.kind == Line::Section) {
            if (inside) break;
            inside = detail::iequal(l.name, section);
            if (inside) f.section = i, f.end = i + 1;
        } else if (inside && l.kind == Line::Key) {
            f.end = i + 1;
            if (key && f.key == std::u16string::npos && detail::iequal(l.name, *key)) f.key = i;
        }
    }
    return f;
}

std::u16string parentOf(const std::u16string& path) {
    std::size_t cut = path.find_last_of(u"\\/");
    return cut == std::u16string::npos ? std::u16string() : path.substr(0, cut);
}

}  // namespace
}  // namespace sim

namespace win {

DWORD GetPrivateProfileStringW(const char16_t* section, const char16_t* key, const char16_t* fallback,
                               char16_t* buffer, DWORD chars, const char16_t* file) {
    if (auto f = sim::detail::enter("GetPrivateProfileStringW", key)) {
        SetLastError(static_cast<DWORD>(*f));
        if (buffer && chars) buffer[0] = 0;
        return 0;
    }
    std::u16string value = fallback ? sim::trim(fallback) : std::u16string();
    const auto bytes = file ? sim::fsReadFile(file) : std::nullopt;
    bool found = false;
    if (bytes && section && key) {
        const auto lines = sim::splitLines(sim::decode(*bytes).chars);
        const std::u16string name(key);
        const sim::Found at = sim::find(lines, section, &name);
        if (at.key != std::u16string::npos) {
            value = sim::parseLine(lines[at.key]).value;
            found = true;
        }
    }
    if (!found) SetLastError(ERROR_FILE_NOT_FOUND);
    if (buffer == nullptr || chars == 0) return 0;
    DWORD n = static_cast<DWORD>(value.size());
    if (n >= chars) {
        n = chars - 1;
        SetLastError(ERROR_MORE_DATA);
    }
    value.copy(buffer, n);
    buffer[n] = 0;
    return n;
}

BOOL WritePrivateProfileStringW(const char16_t* section, const char16_t* key, const char16_t* value,
                                const char16_t* file) {
    if (auto f = sim::detail::enter("WritePrivateProfileStringW", key)) {
        SetLastError(static_cast<DWORD>(*f));
        return FALSE;
    }
    if (section == nullptr || file == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::u16string path(file);
    if (!sim::fsIsFolder(sim::parentOf(path))) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    const auto attributes = sim::fsAttributes(path);
    if (attributes && (*attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }

    sim::Text text;
    if (auto bytes = sim::fsReadFile(path)) text = sim::decode(*bytes);
    auto lines = sim::splitLines(text.chars);
    const std::u16string name = key ? key : u"";
    const sim::Found at = sim::find(lines, section, key ? &name : nullptr);
    const std::u16string line = name + u"=" + (value ? value : u"") + u"\r";
    if (at.section == std::u16string::npos) {
        if (key && value) {
            lines.push_back(u"[" + std::u16string(section) + u"]\r");
            lines.push_back(line);
        }
    } else if (!key) {
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at.section),
                    lines.begin() + static_cast<std::ptrdiff_t>(at.end));
    } else if (at.key != std::u16string::npos) {
        if (value)
            lines[at.key] = line;
        else
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at.key));
    } else if (value) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at.end), line);
    }
    text.chars.clear();
    for (const auto& l : lines) text.chars += l + u"\n";
    sim::fsWriteFile(path, sim::encode(text), attributes ? *attributes : FILE_ATTRIBUTE_ARCHIVE);
    return TRUE;
}

}  // namespace win
