// Simulated shell: the special folders (by path, through the looked-up
// SHGetSpecialFolderPathW and through item identifier lists that are
// task-memory blocks naming their folder), the shell allocator, the path
// string functions on caller buffers of MAX_PATH characters, and the deletion
// of a registry tree.
#include "sim/shell.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "sim/com.h"
#include "sim/files.h"
#include "sim/sim.h"
#include "sim/state/process.h"
#include "sim/state/registry.h"
#include "win/win.h"

namespace sim {
namespace {

const detail::SimulatedFunctions simulated{
    "SHGetSpecialFolderPathW", "SHGetFolderPathW", "SHGetSpecialFolderLocation", "SHGetPathFromIDListW",
    "SHGetMalloc", "PathAppendW", "PathAddBackslashW", "PathRemoveBackslashW", "PathRemoveFileSpecW",
    "PathFindFileNameW", "SHDeleteKeyW"
};


struct FolderAnswer {
    HRESULT result = S_OK;
    std::u16string path;
};

std::map<int, FolderAnswer>& folders() {
    static std::map<int, FolderAnswer> chosen;
    return chosen;
}

detail::ResetHook foldersReset([] { folders().clear(); });

std::u16string defaultFolder(int csidl) {
    const std::u16string profile = u"C:\\Users\\tester";
    const std::u16string programs64 = u"C:\\Program Files";
    const std::u16string programs32 = windows64() ? u"C:\\Program Files (x86)" : programs64;
    const std::u16string programs = process32() ? programs32 : programs64;
    switch (csidl) {
        case CSIDL_PERSONAL: return profile + u"\\Documents";
        case CSIDL_APPDATA: return profile + u"\\AppData\\Roaming";
        case CSIDL_LOCAL_APPDATA: return profile + u"\\AppData\\Local";
        case CSIDL_COMMON_APPDATA: return u"C:\\ProgramData";
        case CSIDL_WINDOWS: return u"C:\\Windows";
        case CSIDL_PROGRAM_FILES: return programs;
        case CSIDL_PROFILE: return profile;
        case CSIDL_PROGRAM_FILESX86: return programs32;
        case CSIDL_PROGRAM_FILES_COMMON: return programs + u"\\Common Files";
        default: return u"";
    }
}


constexpr int kFolderMask = 0x00FF;
constexpr std::uint32_t kListTag = 0x4C444949;  // marks the simulator's lists

// The simulator's item identifier list: one item that names the folder, then
// the terminating zero size.
struct IdList {
    std::uint16_t size;
    std::uint16_t pad;
    std::uint32_t tag;
    std::int32_t csidl;
    std::uint16_t end;
};

int& allocatorRefs() {
    static int refs = 0;
    return refs;
}

detail::ResetHook resetHook([] { allocatorRefs() = 0; });

bool isVirtual(int csidl) { return (csidl & kFolderMask) == CSIDL_DRIVES; }

// The folder's path when it has one that fits a MAX_PATH buffer.
HRESULT pathOf(int csidl, std::u16string& path) {
    if (isVirtual(csidl)) return E_FAIL;
    HRESULT known = detail::folderPath(csidl & kFolderMask, path);
    if (FAILED(known)) return known;
    if (path.size() >= MAX_PATH) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    return S_OK;
}

void copyPath(const std::u16string& path, char16_t* out) {
    std::memcpy(out, path.c_str(), (path.size() + 1) * sizeof(char16_t));
}

// The shell allocator: the COM task allocator behind the IMalloc interface.
struct ShellAllocator final : IMalloc {
    HRESULT QueryInterface(const void*, void** object) override {
        if (object) *object = nullptr;
        return E_FAIL;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++allocatorRefs()); }
    ULONG Release() override { return static_cast<ULONG>(--allocatorRefs()); }
    void* Alloc(std::size_t bytes) override { return detail::taskAlloc(bytes); }
    void* Realloc(void*, std::size_t) override { return nullptr; }
    void Free(void* block) override { win::CoTaskMemFree(block); }
    std::size_t GetSize(void*) override { return static_cast<std::size_t>(-1); }
    int DidAlloc(void*) override { return -1; }
    void HeapMinimize() override {}
};

ShellAllocator& allocator() {
    static ShellAllocator instance;
    return instance;
}

}  // namespace

void setFolderPath(int csidl, const std::u16string& path) { folders()[csidl] = FolderAnswer{S_OK, path}; }
void setFolderResult(int csidl, HRESULT result) { folders()[csidl] = FolderAnswer{result, u""}; }

int shellAllocatorRefs() { return allocatorRefs(); }

HRESULT detail::folderPath(int csidl, std::u16string& path) {
    auto chosen = folders().find(csidl);
    if (chosen != folders().end()) {
        if (FAILED(chosen->second.result)) return chosen->second.result;
        path = chosen->second.path;
        return S_OK;
    }
    path = defaultFolder(csidl);
    return path.empty() ? E_INVALIDARG : S_OK;
}

namespace detail {

BOOL simSHGetSpecialFolderPathW(HWND, char16_t* path, int folder, BOOL create) {
    if (enter("SHGetSpecialFolderPathW")) return FALSE;
    std::u16string answer;
    if (!path || FAILED(pathOf(folder, answer))) return FALSE;
    if (!fsIsFolder(answer)) {
        if (!create && !(folder & CSIDL_FLAG_CREATE)) return FALSE;
        fsCreateFolder(answer);
    }
    copyPath(answer, path);
    return TRUE;
}

}  // namespace detail
}  // namespace sim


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

HRESULT SHGetFolderPathW(HWND /*owner*/, int folder, HANDLE /*token*/, DWORD /*flags*/, char16_t* path) {
    if (auto f = sim::detail::enter("SHGetFolderPathW")) {
        if (path) path[0] = 0;
        return static_cast<HRESULT>(*f);
    }
    if (!path) return E_INVALIDARG;
    path[0] = 0;
    std::u16string answer;
    HRESULT known = sim::detail::folderPath(folder & 0xFF, answer);
    if (FAILED(known)) return known;
    if (answer.size() >= MAX_PATH) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    if (!sim::fsIsFolder(answer)) {
        if (folder & CSIDL_FLAG_CREATE) {
            sim::fsCreateFolder(answer);
        } else if (!(folder & CSIDL_FLAG_DONT_VERIFY)) {
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        }
    }
    std::copy(answer.begin(), answer.end(), path);
    path[answer.size()] = 0;
    return S_OK;
}

HRESULT SHGetSpecialFolderLocation(HWND, int folder, PIDLIST_ABSOLUTE* list) {
    if (list) *list = nullptr;
    if (auto f = sim::detail::enter("SHGetSpecialFolderLocation")) return static_cast<HRESULT>(*f);
    if (!list) return E_INVALIDARG;
    if (!sim::isVirtual(folder)) {
        std::u16string path;
        HRESULT known = sim::pathOf(folder, path);
        if (FAILED(known)) return known;
        if (!sim::fsIsFolder(path)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    auto* block = static_cast<sim::IdList*>(sim::detail::taskAlloc(sizeof(sim::IdList)));
    if (!block) return E_OUTOFMEMORY;
    *block = {static_cast<std::uint16_t>(sizeof(sim::IdList) - sizeof(std::uint16_t)), 0, sim::kListTag,
              folder & sim::kFolderMask, 0};
    *list = reinterpret_cast<PIDLIST_ABSOLUTE>(block);
    return S_OK;
}

BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE list, char16_t* path) {
    if (sim::detail::enter("SHGetPathFromIDListW")) return FALSE;
    if (!path) return FALSE;
    path[0] = 0;
    const auto* block = reinterpret_cast<const sim::IdList*>(list);
    if (!block || block->tag != sim::kListTag) return FALSE;
    std::u16string answer;
    if (FAILED(sim::pathOf(block->csidl, answer))) return FALSE;  // not part of the file system
    sim::copyPath(answer, path);
    return TRUE;
}

HRESULT SHGetMalloc(IMalloc** result) {
    if (result) *result = nullptr;
    if (auto f = sim::detail::enter("SHGetMalloc")) return static_cast<HRESULT>(*f);
    if (!result) return E_INVALIDARG;
    sim::allocator().AddRef();
    *result = &sim::allocator();
    return S_OK;
}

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

LONG SHDeleteKeyW(HKEY key, const char16_t* subKey) {
    if (auto f = sim::detail::enter("SHDeleteKeyW", subKey)) return static_cast<LONG>(*f);
    std::shared_ptr<sim::reg::Key> doomed;
    LONG st = sim::reg::deletionTarget(key, subKey, doomed);
    if (st != ERROR_SUCCESS) return st;
    return sim::reg::deleteTree(doomed);
}

}  // namespace win

// Starting a file through the shell.
namespace sim {
namespace {

const detail::SimulatedFunctions startSimulated{"ShellExecuteW"};

// How ShellExecuteW answers, when a test decides it.
std::function<INT_PTR(const ShellExecution&)>& shellAnswer() {
    static std::function<INT_PTR(const ShellExecution&)> answer;
    return answer;
}

detail::ResetHook shellAnswerReset([] { shellAnswer() = nullptr; });

INT_PTR startThroughShell(const ShellExecution& e) {
    if (!e.verb.empty() && !detail::iequal(e.verb, u"open")) return SE_ERR_NOASSOC;
    std::u16string module = e.file;
    const bool relative = module.find(u'\\') == std::u16string::npos;
    if (relative && !e.folder.empty()) module = e.folder + (e.folder.back() == u'\\' ? u"" : u"\\") + module;
    std::u16string commandLine = u"\"" + module + u"\"";
    if (!e.parameters.empty()) commandLine += u" " + e.parameters;
    switch (detail::startWithoutWaiting(module, commandLine)) {
        case ERROR_SUCCESS: return 42;
        case ERROR_FILE_NOT_FOUND: return SE_ERR_FNF;
        case ERROR_PATH_NOT_FOUND: return SE_ERR_PNF;
        case ERROR_ACCESS_DENIED: return SE_ERR_ACCESSDENIED;
        default: return 11;  // ERROR_BAD_FORMAT
    }
}

}  // namespace

void setShellExecuteResult(std::function<INT_PTR(const ShellExecution&)> answer) {
    shellAnswer() = std::move(answer);
}

}  // namespace sim

namespace win {

HINSTANCE ShellExecuteW(HWND, const char16_t* verb, const char16_t* file, const char16_t* parameters,
                        const char16_t* folder, INT show) {
    if (auto f = sim::detail::enter("ShellExecuteW", file))
        return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(*f));
    if (!file) return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(SE_ERR_FNF));
    const sim::ShellExecution e{verb ? verb : u"", file, parameters ? parameters : u"", folder ? folder : u"", show};
    const auto& answer = sim::shellAnswer();
    return reinterpret_cast<HINSTANCE>(answer ? answer(e) : sim::startThroughShell(e));
}

}  // namespace win
