// Simulated shell special folders: the path function, item identifier lists
// (task-memory blocks naming their folder) and the shell allocator.
#include "sim/special_folder.h"

#include <cstring>

#include "sim/com.h"
#include "sim/files.h"
#include "sim/sim.h"
#include "win/win.h"

namespace sim {
namespace {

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

int shellAllocatorRefs() { return allocatorRefs(); }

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

namespace win {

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

}  // namespace win
