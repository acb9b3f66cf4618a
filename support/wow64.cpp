/*
 * Probes the process for WOW64 and for the shell's special-folder function, keeping the answers in
 * one function-local state shared by both functions. gbIsWow64 asks kernel32 on its first call and
 * answers the kept flag afterwards. gbGetSpecialFolderPath loads Shell32 once and calls
 * SHGetSpecialFolderPathW when found, else takes the older item-list route. probesCache registers
 * a callback that replaces the state with defaults.
 */
#include "support/wow64.h"

#include "win/win.h"

namespace {

typedef BOOL(WINAPI* IsWow64ProcessFn)(HANDLE process, BOOL* wow64);

// What this library has learned about its process; never released.
struct ProcessProbes {
    bool asked = false;
    BOOL isWow64 = FALSE;
    HMODULE shellModule = nullptr;
    win::SHGetSpecialFolderPathWFn specialFolderPathFn = nullptr;
};

ProcessProbes& probes() {
    static ProcessProbes state;
    return state;
}

const win::ProcessCache probesCache([] { probes() = ProcessProbes{}; });

}  // namespace

bool gbIsWow64() {
    ProcessProbes& p = probes();
    if (p.asked) return p.isWow64 != FALSE;
    auto isWow64Process =
        win::procAs<IsWow64ProcessFn>(win::GetProcAddress(win::GetModuleHandleW(u"kernel32"), "IsWow64Process"));
    // A missing IsWow64Process, or a failing call, counts as not WOW64.
    if (isWow64Process != nullptr) {
        if (!isWow64Process(win::GetCurrentProcess(), &p.isWow64)) p.isWow64 = FALSE;
    }
    p.asked = true;
    return p.isWow64 != FALSE;
}

BOOL gbGetSpecialFolderPath(HWND owner, WString& out, int folder, BOOL create) {
    char16_t path[MAX_PATH + 1] = {};
    ProcessProbes& p = probes();
    if (p.shellModule == nullptr) {
        p.shellModule = win::LoadLibraryW(u"Shell32.dll");
        // A failed load leaves the module null, so the next call loads again.
        if (p.shellModule != nullptr)
            p.specialFolderPathFn = win::procAs<win::SHGetSpecialFolderPathWFn>(
                win::GetProcAddress(p.shellModule, "SHGetSpecialFolderPathW"));
    }

    if (p.specialFolderPathFn != nullptr) {
        if (!p.specialFolderPathFn(owner, path, folder, create)) return FALSE;
        // Forces a terminator at the buffer's end.
        path[MAX_PATH] = 0;
        out = path;
        return TRUE;
    }

    PIDLIST_ABSOLUTE list = nullptr;
    if (FAILED(win::SHGetSpecialFolderLocation(owner, folder, &list))) return FALSE;
    BOOL found = win::SHGetPathFromIDListW(list, path);
    IMalloc* allocator = nullptr;
    // The item list is freed through the shell allocator whether or not a path came out of it.
    if (SUCCEEDED(win::SHGetMalloc(&allocator)) && allocator != nullptr) {
        allocator->Free(list);
        allocator->Release();
    }
    if (found) {
        path[MAX_PATH] = 0;
        out = path;
    }
    return found;
}
