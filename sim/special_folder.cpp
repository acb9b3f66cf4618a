// Simulated shell special folders: the path function, item identifier lists
// (task-memory blocks naming their folder) and the shell allocator.
#include "sim/special_folder.h"

#include <cstring>
#include <map>

#include "sim/com.h"
#include "sim/sim.h"
#include "win/win.h"

namespace sim {
namespace {

constexpr int kFolderMask = 0x00FF;
constexpr HRESULT kFileNotFound = static_cast<HRESULT>(0x80070002u);  // from ERROR_FILE_NOT_FOUND
constexpr std::uint32_t kListTag = 0x4C444949;                       // marks the simulator's lists

// The simulator's item identifier list: one item that names the folder, then
// the terminating zero size.
struct IdList {
    std::uint16_t size;
    std::uint16_t pad;
    std::uint32_t tag;
    std::int32_t csidl;
    std::uint16_t end;
};

struct ShellState {
    std::map<int, SpecialFolder> folders{
        {CSIDL_PERSONAL, {u"C:\\Users\\tester\\Documents", true}},
        {CSIDL_DRIVES, {u"", true}},
        {CSIDL_APPDATA, {u"C:\\Users\\tester\\AppData\\Roaming", true}},
        {CSIDL_LOCAL_APPDATA, {u"C:\\Users\\tester\\AppData\\Local", true}},
        {CSIDL_COMMON_APPDATA, {u"C:\\ProgramData", true}},
        {CSIDL_PROGRAM_FILES, {u"C:\\Program Files (x86)", true}},
    };
    int allocatorRefs = 0;
};

ShellState& state() {
    static ShellState st;
    return st;
}

detail::ResetHook resetHook([] { state() = ShellState{}; });

SpecialFolder* find(int csidl) {
    auto it = state().folders.find(csidl & kFolderMask);
    return it == state().folders.end() ? nullptr : &it->second;
}

// The shell allocator: the COM task allocator behind the IMalloc interface.
struct ShellAllocator final : IMalloc {
    HRESULT QueryInterface(const void*, void** object) override {
        if (object) *object = nullptr;
        return E_FAIL;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++state().allocatorRefs); }
    ULONG Release() override { return static_cast<ULONG>(--state().allocatorRefs); }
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

void setSpecialFolder(int csidl, std::u16string path, bool exists) {
    state().folders[csidl & kFolderMask] = {std::move(path), exists};
}

std::optional<SpecialFolder> specialFolder(int csidl) {
    if (auto* f = find(csidl)) return *f;
    return std::nullopt;
}

int shellAllocatorRefs() { return state().allocatorRefs; }

namespace detail {

BOOL simSHGetSpecialFolderPathW(HWND, char16_t* path, int folder, BOOL create) {
    if (auto f = enter("SHGetSpecialFolderPathW")) return FALSE;
    SpecialFolder* f = find(folder);
    if (!path || !f || f->path.empty() || f->path.size() >= MAX_PATH) return FALSE;
    if (!f->exists) {
        if (!create && !(folder & CSIDL_FLAG_CREATE)) return FALSE;
        f->exists = true;
    }
    std::memcpy(path, f->path.c_str(), (f->path.size() + 1) * sizeof(char16_t));
    return TRUE;
}

}  // namespace detail
}  // namespace sim

namespace win {

HRESULT SHGetSpecialFolderLocation(HWND, int folder, PIDLIST_ABSOLUTE* list) {
    if (list) *list = nullptr;
    if (auto f = sim::detail::enter("SHGetSpecialFolderLocation")) return static_cast<HRESULT>(*f);
    if (!list) return E_INVALIDARG;
    sim::SpecialFolder* f = sim::find(folder);
    if (!f) return E_INVALIDARG;
    if (!f->path.empty() && !f->exists) return sim::kFileNotFound;
    auto* block = static_cast<sim::IdList*>(sim::detail::taskAlloc(sizeof(sim::IdList)));
    if (!block) return E_OUTOFMEMORY;
    *block = {static_cast<std::uint16_t>(sizeof(sim::IdList) - sizeof(std::uint16_t)), 0, sim::kListTag,
              folder & sim::kFolderMask, 0};
    *list = reinterpret_cast<PIDLIST_ABSOLUTE>(block);
    return S_OK;
}

BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE list, char16_t* path) {
    if (auto f = sim::detail::enter("SHGetPathFromIDListW")) return FALSE;
    if (!path) return FALSE;
    path[0] = 0;
    const auto* block = reinterpret_cast<const sim::IdList*>(list);
    if (!block || block->tag != sim::kListTag) return FALSE;
    sim::SpecialFolder* f = sim::find(block->csidl);
    if (!f || f->path.empty() || f->path.size() >= MAX_PATH) return FALSE;  // not part of the file system
    std::memcpy(path, f->path.c_str(), (f->path.size() + 1) * sizeof(char16_t));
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

}  // namespace win
