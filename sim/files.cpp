// Simulated file system: drives with folders and files, attributes and searches. Names are case-insensitive and keep the
// case they were created with; folders list their entries in the order of
// their upper-cased names. Every failing call sets the thread's last error.
#include "sim/files.h"

#include <map>
#include <memory>

#include "sim/sim.h"
#include "sim/state/files.h"
#include "win/win.h"

namespace sim {
namespace {

const detail::SimulatedFunctions simulated{
    "GetFileAttributesW", "SetFileAttributesW", "CreateDirectoryW", "RemoveDirectoryW", "DeleteFileW", "MoveFileW",
    "CopyFileW", "FindFirstFileW", "FindNextFileW", "FindClose"
};


struct Node {
    std::u16string name;
    bool folder = false;
    DWORD attributes = 0;  // the settable bits; FILE_ATTRIBUTE_DIRECTORY is implied by `folder`
    std::string content;
    bool locked = false;
    std::map<std::u16string, std::shared_ptr<Node>> children;  // by folded name

    DWORD reported() const {
        if (folder) return FILE_ATTRIBUTE_DIRECTORY | attributes;
        return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
    }
    std::shared_ptr<Node> child(const std::u16string& n) const {
        auto it = children.find(detail::fold(n));
        return it == children.end() ? nullptr : it->second;
    }
};

constexpr DWORD kSettable = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                            FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

struct Entry {
    std::u16string name;
    DWORD attributes;
    std::size_t size;
};

struct Search {
    std::vector<Entry> entries;
    std::size_t next = 0;
};

struct FsState {
    // Roots by their folded name: "C:" for a drive, "\\\\SERVER\\SHARE" for a network share.
    std::map<std::u16string, std::shared_ptr<Node>> drives;
    std::map<std::uintptr_t, Search> searches;
    std::uintptr_t nextSearch = 0x5000;
};

FsState& fs() {
    static FsState st;
    return st;
}

// A parsed absolute path: its root (a drive, or a network share) and the
// names below the root.
struct Path {
    std::u16string drive;  // folded root key
    std::u16string root;   // the root as written, e.g. "C:" or "\\\\server\\share"
    std::vector<std::u16string> parts;
};

bool isSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool validName(const std::u16string& name) {
    for (char16_t c : name)
        if (c < 0x20 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'|' || c == u'?' || c == u'*')
            return false;
    return true;
}

// The API's path limits without the \\?\ prefix, terminator included; a new
// folder's path leaves room for an 8.3 file name below it.
constexpr std::size_t kNoLimit = 0;
constexpr std::size_t kPathLimit = MAX_PATH;
constexpr std::size_t kFolderLimit = MAX_PATH - 12;

// Splits an absolute path of fewer than `limit` characters.
LONG parse(const std::u16string& text, Path& out, std::size_t limit) {
    if (limit && text.size() >= limit) return ERROR_FILENAME_EXCED_RANGE;
    std::size_t start = 2;
    if (text.size() >= 2 && isSeparator(text[0]) && isSeparator(text[1])) {
        // \\server\share: both names are needed; the server alone names no folder.
        std::size_t server = text.find_first_of(u"\\/", 2);
        if (server == std::u16string::npos || server == 2) return ERROR_BAD_PATHNAME;
        std::size_t share = text.find_first_of(u"\\/", server + 1);
        if (share == std::u16string::npos) share = text.size();
        if (share == server + 1) return ERROR_BAD_PATHNAME;
        out.root = text.substr(0, share);
        start = share;
    } else {
        if (text.size() < 2 || text[1] != u':') return ERROR_PATH_NOT_FOUND;
        char16_t letter = text[0];
        if (letter >= u'a' && letter <= u'z') letter = static_cast<char16_t>(letter - 0x20);
        if (letter < u'A' || letter > u'Z') return ERROR_INVALID_NAME;
        out.root = std::u16string(1, letter) + u":";
    }
    out.drive = detail::fold(out.root);
    for (auto& c : out.drive)
        if (c == u'/') c = u'\\';
    out.parts.clear();
    std::u16string cur;
    auto flush = [&]() -> LONG {
        if (cur.empty() || cur == u".") {
        } else if (cur == u"..") {
            if (!out.parts.empty()) out.parts.pop_back();
        } else if (!validName(cur)) {
            return ERROR_INVALID_NAME;
        } else {
            out.parts.push_back(cur);
        }
        cur.clear();
        return ERROR_SUCCESS;
    };
    for (std::size_t i = start; i < text.size(); ++i) {
        if (isSeparator(text[i])) {
            if (LONG st = flush()) return st;
        } else {
            cur.push_back(text[i]);
        }
    }
    return flush();
}

struct Place {
    std::shared_ptr<Node> parent;  // null for a drive root
    std::shared_ptr<Node> node;    // null when the last name is missing
};

// Finds the folder that holds the path's last name. A missing drive or folder
// on the way (or a file in its place) is ERROR_PATH_NOT_FOUND.
LONG locate(const Path& p, Place& out) {
    auto drive = fs().drives.find(p.drive);
    if (drive == fs().drives.end()) return ERROR_PATH_NOT_FOUND;
    out = Place{};
    if (p.parts.empty()) {
        out.node = drive->second;
        return ERROR_SUCCESS;
    }
    std::shared_ptr<Node> cur = drive->second;
    for (std::size_t i = 0; i + 1 < p.parts.size(); ++i) {
        cur = cur->child(p.parts[i]);
        if (!cur || !cur->folder) return ERROR_PATH_NOT_FOUND;
    }
    out.parent = cur;
    out.node = cur->child(p.parts.back());
    return ERROR_SUCCESS;
}

// Parses and locates; answers ERROR_FILE_NOT_FOUND when the last name is missing.
LONG existing(const char16_t* text, Place& out, std::size_t limit = kPathLimit) {
    if (!text) return ERROR_INVALID_PARAMETER;
    Path p;
    if (LONG st = parse(text, p, limit)) return st;
    if (LONG st = locate(p, out)) return st;
    return out.node ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

std::shared_ptr<Node> makeFolder(const std::u16string& name) {
    auto n = std::make_shared<Node>();
    n->name = name;
    n->folder = true;
    return n;
}

void attach(Node& parent, std::shared_ptr<Node> node) { parent.children[detail::fold(node->name)] = std::move(node); }
void detach(Node& parent, const Node& node) { parent.children.erase(detail::fold(node.name)); }

bool anyLocked(const Node& n) {
    if (n.locked) return true;
    for (const auto& [k, c] : n.children)
        if (anyLocked(*c)) return true;
    return false;
}

// The node at a path for the test setup: no length limit; folders on the way
// (and the drive) are created when `create` is set.
std::shared_ptr<Node> setupNode(const std::u16string& text, bool create, bool& parsed) {
    Path p;
    parsed = parse(text, p, kNoLimit) == ERROR_SUCCESS;
    if (!parsed) return nullptr;
    auto& drive = fs().drives[p.drive];
    if (!drive) {
        if (!create) {
            fs().drives.erase(p.drive);
            return nullptr;
        }
        drive = makeFolder(p.root);
    }
    std::shared_ptr<Node> cur = drive;
    for (const auto& part : p.parts) {
        auto next = cur->child(part);
        if (!next) {
            if (!create || !cur->folder) return nullptr;
            next = makeFolder(part);
            attach(*cur, next);
        }
        cur = next;
    }
    return cur;
}

void freshMachine() {
    fs() = FsState{};
    bool parsed = false;
    for (const char16_t* folder : {u"C:\\Windows\\System32", u"C:\\Users\\tester\\Documents",
                                   u"C:\\Users\\tester\\AppData\\Local", u"C:\\Users\\tester\\AppData\\Roaming",
                                   u"C:\\ProgramData", u"C:\\Program Files\\Common Files",
                                   u"C:\\Program Files (x86)\\Common Files"})
        setupNode(folder, true, parsed);
}

detail::ResetHook resetHook(freshMachine);
struct Init {
    Init() { freshMachine(); }
} init;

BOOL fail(DWORD code) {
    win::SetLastError(code);
    return FALSE;
}

bool matches(const std::u16string& mask, std::size_t mi, const std::u16string& name, std::size_t ni) {
    while (mi < mask.size()) {
        if (mask[mi] == u'*') {
            for (std::size_t k = ni; k <= name.size(); ++k)
                if (matches(mask, mi + 1, name, k)) return true;
            return false;
        }
        if (ni >= name.size()) return false;
        if (mask[mi] != u'?' && detail::fold(std::u16string(1, mask[mi])) != detail::fold(std::u16string(1, name[ni])))
            return false;
        ++mi;
        ++ni;
    }
    return ni == name.size();
}

void fill(const Entry& e, WIN32_FIND_DATAW* out) {
    *out = WIN32_FIND_DATAW{};
    out->dwFileAttributes = e.attributes;
    out->nFileSizeLow = static_cast<DWORD>(e.size);
    out->nFileSizeHigh = static_cast<DWORD>(static_cast<std::uint64_t>(e.size) >> 32);
    std::size_t n = std::min<std::size_t>(e.name.size(), MAX_PATH - 1);
    for (std::size_t i = 0; i < n; ++i) out->cFileName[i] = e.name[i];
    out->cFileName[n] = 0;
}

}  // namespace

// ---------------------------------------------------------------- test control

void fsCreateFolder(const std::u16string& path) {
    bool parsed = false;
    setupNode(path, true, parsed);
}

void fsWriteFile(const std::u16string& path, const std::string& content, DWORD attributes) {
    Path p;
    if (parse(path, p, kNoLimit) || p.parts.empty()) return;
    std::u16string folder = p.root;
    for (std::size_t i = 0; i + 1 < p.parts.size(); ++i) folder += u"\\" + p.parts[i];
    bool parsed = false;
    auto parent = setupNode(folder, true, parsed);
    if (!parent || !parent->folder) return;
    auto file = std::make_shared<Node>();
    file->name = p.parts.back();
    file->content = content;
    file->attributes = attributes & kSettable;
    attach(*parent, file);
}

std::optional<std::string> fsReadFile(const std::u16string& path) {
    bool parsed = false;
    auto n = setupNode(path, false, parsed);
    if (!n || n->folder) return std::nullopt;
    return n->content;
}

bool fsExists(const std::u16string& path) {
    bool parsed = false;
    return setupNode(path, false, parsed) != nullptr;
}

bool fsIsFolder(const std::u16string& path) {
    bool parsed = false;
    auto n = setupNode(path, false, parsed);
    return n && n->folder;
}

std::optional<DWORD> fsAttributes(const std::u16string& path) {
    bool parsed = false;
    auto n = setupNode(path, false, parsed);
    if (!n) return std::nullopt;
    return n->reported();
}

std::vector<std::u16string> fsList(const std::u16string& folder) {
    std::vector<std::u16string> names;
    bool parsed = false;
    if (auto n = setupNode(folder, false, parsed))
        for (const auto& [k, c] : n->children) names.push_back(c->name);
    return names;
}

void fsHardLink(const std::u16string& file, const std::u16string& folder) {
    bool parsed = false;
    auto node = setupNode(file, false, parsed);
    auto parent = setupNode(folder, true, parsed);
    if (node && !node->folder && parent && parent->folder) attach(*parent, node);
}

void fsLockFile(const std::u16string& path) {
    bool parsed = false;
    if (auto n = setupNode(path, false, parsed)) n->locked = true;
}

std::size_t openFindHandles() { return fs().searches.size(); }

LONG detail::crtOpenFile(const char16_t* path, char kind, std::shared_ptr<std::string>& content) {
    Place at;
    LONG status = existing(path, at);
    if (status == ERROR_FILE_NOT_FOUND && kind != 'r') {
        Path p;
        parse(path, p, kPathLimit);
        auto created = std::make_shared<Node>();
        created->name = p.parts.back();
        created->attributes = FILE_ATTRIBUTE_ARCHIVE;
        attach(*at.parent, created);
        at.node = created;
    } else if (status != ERROR_SUCCESS) {
        return status;
    } else if (at.node->folder || !at.parent) {
        return ERROR_ACCESS_DENIED;
    } else if (kind != 'r') {
        const DWORD a = at.node->attributes;
        if (a & FILE_ATTRIBUTE_READONLY) return ERROR_ACCESS_DENIED;
        // A file created anew (CREATE_ALWAYS) cannot replace a hidden or system file.
        if (kind == 'w' && (a & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))) return ERROR_ACCESS_DENIED;
        if (at.node->locked) return ERROR_SHARING_VIOLATION;
        if (kind == 'w') at.node->content.clear();
    }
    content = std::shared_ptr<std::string>(at.node, &at.node->content);
    return ERROR_SUCCESS;
}

}  // namespace sim

// ---------------------------------------------------------------- the seam

namespace win {

using sim::Node;

DWORD GetFileAttributesW(const char16_t* path) {
    if (auto f = sim::detail::enter("GetFileAttributesW", path)) {
        SetLastError(static_cast<DWORD>(*f));
        return INVALID_FILE_ATTRIBUTES;
    }
    sim::Place at;
    if (LONG st = sim::existing(path, at)) {
        SetLastError(static_cast<DWORD>(st));
        return INVALID_FILE_ATTRIBUTES;
    }
    return at.node->reported();
}

BOOL SetFileAttributesW(const char16_t* path, DWORD attributes) {
    if (auto f = sim::detail::enter("SetFileAttributesW", path)) return sim::fail(static_cast<DWORD>(*f));
    sim::Place at;
    if (LONG st = sim::existing(path, at)) return sim::fail(static_cast<DWORD>(st));
    at.node->attributes = attributes & sim::kSettable;
    return TRUE;
}

BOOL CreateDirectoryW(const char16_t* path, SECURITY_ATTRIBUTES* /*security*/) {
    if (auto f = sim::detail::enter("CreateDirectoryW", path)) return sim::fail(static_cast<DWORD>(*f));
    sim::Place at;
    LONG st = sim::existing(path, at, sim::kFolderLimit);
    if (st == ERROR_SUCCESS) return sim::fail(at.parent ? ERROR_ALREADY_EXISTS : ERROR_ACCESS_DENIED);
    if (st != ERROR_FILE_NOT_FOUND) return sim::fail(static_cast<DWORD>(st));
    sim::Path p;
    sim::parse(path, p, sim::kFolderLimit);
    sim::attach(*at.parent, sim::makeFolder(p.parts.back()));
    return TRUE;
}

BOOL RemoveDirectoryW(const char16_t* path) {
    if (auto f = sim::detail::enter("RemoveDirectoryW", path)) return sim::fail(static_cast<DWORD>(*f));
    sim::Place at;
    if (LONG st = sim::existing(path, at)) return sim::fail(static_cast<DWORD>(st));
    if (!at.parent) return sim::fail(ERROR_ACCESS_DENIED);
    if (!at.node->folder) return sim::fail(ERROR_DIRECTORY);
    if (!at.node->children.empty()) return sim::fail(ERROR_DIR_NOT_EMPTY);
    if (at.node->attributes & FILE_ATTRIBUTE_READONLY) return sim::fail(ERROR_ACCESS_DENIED);
    sim::detach(*at.parent, *at.node);
    return TRUE;
}

BOOL DeleteFileW(const char16_t* path) {
    if (auto f = sim::detail::enter("DeleteFileW", path)) return sim::fail(static_cast<DWORD>(*f));
    sim::Place at;
    if (LONG st = sim::existing(path, at)) return sim::fail(static_cast<DWORD>(st));
    if (at.node->folder || (at.node->attributes & FILE_ATTRIBUTE_READONLY)) return sim::fail(ERROR_ACCESS_DENIED);
    if (at.node->locked) return sim::fail(ERROR_SHARING_VIOLATION);
    sim::detach(*at.parent, *at.node);
    return TRUE;
}

namespace {

// MoveFileW: a file or a folder to a free name, or to a new spelling of its own.
BOOL moveEntry(const char16_t* from, const char16_t* to) {
    sim::Place src, dst;
    if (LONG st = sim::existing(from, src)) return sim::fail(static_cast<DWORD>(st));
    if (!src.parent) return sim::fail(ERROR_ACCESS_DENIED);
    if (!to) return sim::fail(ERROR_INVALID_PARAMETER);
    sim::Path target;
    if (LONG st = sim::parse(to, target, sim::kPathLimit)) return sim::fail(static_cast<DWORD>(st));
    if (LONG st = sim::locate(target, dst)) return sim::fail(static_cast<DWORD>(st));
    if (!dst.parent) return sim::fail(ERROR_ACCESS_DENIED);
    // A new spelling of the same name renames in place.
    if (dst.node && dst.node != src.node) return sim::fail(ERROR_ALREADY_EXISTS);
    if (src.node->locked) return sim::fail(ERROR_SHARING_VIOLATION);
    if (src.node->folder) {
        if (sim::anyLocked(*src.node)) return sim::fail(ERROR_ACCESS_DENIED);
        sim::Path source;
        sim::parse(from, source, sim::kPathLimit);
        if (source.drive != target.drive) return sim::fail(ERROR_NOT_SAME_DEVICE);
        // Not into itself.
        bool inside = target.parts.size() > source.parts.size();
        for (std::size_t i = 0; inside && i < source.parts.size(); ++i)
            inside = sim::detail::iequal(source.parts[i], target.parts[i]);
        if (inside) return sim::fail(ERROR_SHARING_VIOLATION);
    }
    auto node = src.node;
    sim::detach(*src.parent, *node);
    node->name = target.parts.back();
    sim::attach(*dst.parent, node);
    return TRUE;
}

}  // namespace

BOOL MoveFileW(const char16_t* from, const char16_t* to) {
    if (auto f = sim::detail::enter("MoveFileW", from)) return sim::fail(static_cast<DWORD>(*f));
    return moveEntry(from, to);
}

BOOL CopyFileW(const char16_t* from, const char16_t* to, BOOL failIfExists) {
    if (auto f = sim::detail::enter("CopyFileW", from)) return sim::fail(static_cast<DWORD>(*f));
    sim::Place src, dst;
    if (LONG st = sim::existing(from, src)) return sim::fail(static_cast<DWORD>(st));
    if (src.node->folder) return sim::fail(ERROR_ACCESS_DENIED);
    if (!to) return sim::fail(ERROR_INVALID_PARAMETER);
    sim::Path target;
    if (LONG st = sim::parse(to, target, sim::kPathLimit)) return sim::fail(static_cast<DWORD>(st));
    if (LONG st = sim::locate(target, dst)) return sim::fail(static_cast<DWORD>(st));
    if (!dst.parent) return sim::fail(ERROR_ACCESS_DENIED);
    if (dst.node) {
        if (dst.node == src.node) return sim::fail(ERROR_SHARING_VIOLATION);
        if (dst.node->folder) return sim::fail(ERROR_ACCESS_DENIED);
        if (failIfExists) return sim::fail(ERROR_FILE_EXISTS);
        if (dst.node->attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN))
            return sim::fail(ERROR_ACCESS_DENIED);
        if (dst.node->locked) return sim::fail(ERROR_SHARING_VIOLATION);
    }
    auto copy = std::make_shared<Node>();
    copy->name = dst.node ? dst.node->name : target.parts.back();
    copy->content = src.node->content;
    copy->attributes = src.node->attributes;
    sim::attach(*dst.parent, copy);
    return TRUE;
}

HANDLE FindFirstFileW(const char16_t* pattern, WIN32_FIND_DATAW* found) {
    if (auto f = sim::detail::enter("FindFirstFileW", pattern)) {
        SetLastError(static_cast<DWORD>(*f));
        return INVALID_HANDLE_VALUE;
    }
    auto failed = [](DWORD code) {
        SetLastError(code);
        return INVALID_HANDLE_VALUE;
    };
    if (!pattern || !found) return failed(ERROR_INVALID_PARAMETER);
    std::u16string text(pattern);
    if (text.size() >= MAX_PATH) return failed(ERROR_FILENAME_EXCED_RANGE);
    std::size_t cut = text.find_last_of(u"\\/");
    if (cut == std::u16string::npos) return failed(ERROR_PATH_NOT_FOUND);
    std::u16string mask = text.substr(cut + 1);
    if (mask.empty()) return failed(ERROR_FILE_NOT_FOUND);
    if (mask == u"*.*") mask.erase(1);  // "*.*" matches what "*" matches
    sim::Path folderPath;
    if (LONG st = sim::parse(text.substr(0, cut + 1), folderPath, sim::kPathLimit)) return failed(static_cast<DWORD>(st));
    sim::Place at;
    if (LONG st = sim::locate(folderPath, at)) return failed(static_cast<DWORD>(st));
    if (!at.node) return failed(ERROR_PATH_NOT_FOUND);
    if (!at.node->folder) return failed(ERROR_DIRECTORY);

    sim::Search search;
    const bool wild = mask.find_first_of(u"*?") != std::u16string::npos;
    if (wild && at.parent) {
        for (const char16_t* dots : {u".", u".."})
            if (sim::matches(mask, 0, dots, 0)) search.entries.push_back({dots, FILE_ATTRIBUTE_DIRECTORY, 0});
    }
    for (const auto& [k, child] : at.node->children)
        if (wild ? sim::matches(mask, 0, child->name, 0) : sim::detail::iequal(mask, child->name))
            search.entries.push_back({child->name, child->reported(), child->content.size()});
    if (search.entries.empty()) return failed(ERROR_FILE_NOT_FOUND);
    sim::fill(search.entries[0], found);
    search.next = 1;
    auto& st = sim::fs();
    std::uintptr_t h = st.nextSearch;
    st.nextSearch += 4;
    st.searches[h] = std::move(search);
    return reinterpret_cast<HANDLE>(h);
}

BOOL FindNextFileW(HANDLE handle, WIN32_FIND_DATAW* found) {
    if (auto f = sim::detail::enter("FindNextFileW")) return sim::fail(static_cast<DWORD>(*f));
    auto& searches = sim::fs().searches;
    auto it = searches.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == searches.end()) return sim::fail(ERROR_INVALID_HANDLE);
    if (!found) return sim::fail(ERROR_INVALID_PARAMETER);
    auto& search = it->second;
    if (search.next >= search.entries.size()) return sim::fail(ERROR_NO_MORE_FILES);
    sim::fill(search.entries[search.next++], found);
    return TRUE;
}

BOOL FindClose(HANDLE handle) {
    if (auto f = sim::detail::enter("FindClose")) return sim::fail(static_cast<DWORD>(*f));
    auto& searches = sim::fs().searches;
    auto it = searches.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == searches.end()) return sim::fail(ERROR_INVALID_HANDLE);
    searches.erase(it);
    return TRUE;
}

}  // namespace win
