// Simulated system libraries: kernel32.dll (always loaded) and shell32.dll
// (loaded on demand), module handles, and looking up their exports by name.
#include "sim/library.h"

#include <map>
#include <set>

#include "sim/sim.h"
#include "sim/shell.h"
#include "win/win.h"

namespace sim {
namespace {

const detail::SimulatedFunctions simulated{
    "IsWow64Process", "LoadLibraryW", "GetModuleHandleW", "GetProcAddress", "GetCurrentProcess"
};


// The current process pseudo handle that GetCurrentProcess answers.
HANDLE const kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-1));

BOOL simIsWow64Process(HANDLE process, BOOL* wow64) {
    if (auto f = detail::enter("IsWow64Process")) {
        win::SetLastError(static_cast<DWORD>(*f));
        return FALSE;
    }
    if (process != kCurrentProcess || wow64 == nullptr) {
        win::SetLastError(process != kCurrentProcess ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *wow64 = process32() ? TRUE : FALSE;  // a 32-bit process only exists as such on 64-bit Windows
    return TRUE;
}

template <typename Fn>
FARPROC asProc(Fn fn) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(fn));
}

struct Library {
    HMODULE handle;
    std::map<std::string, FARPROC> exports;
};

// Known libraries by their folded file name.
const std::map<std::u16string, Library>& libraries() {
    static const std::map<std::u16string, Library> all = {
        {u"KERNEL32.DLL",
         {reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(0x7FF10000)),
          {{"IsWow64Process", asProc(&simIsWow64Process)}}}},
        {u"SHELL32.DLL",
         {reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(0x7FF20000)),
          {{"SHGetSpecialFolderPathW", asProc(&detail::simSHGetSpecialFolderPathW)}}}},
    };
    return all;
}

struct LibraryState {
    std::map<std::u16string, int> loaded = {{u"KERNEL32.DLL", 1}};
    std::set<std::u16string> refused;
    std::set<std::pair<std::u16string, std::string>> hidden;
};

LibraryState& state() {
    static LibraryState st;
    return st;
}

detail::ResetHook resetHook([] { state() = LibraryState{}; });

// The folded file name of a module name: folder dropped, ".dll" added when
// the name has no extension (a trailing '.' means "no extension").
std::u16string moduleKey(const char16_t* name) {
    std::u16string n(name);
    auto slash = n.find_last_of(u"\\/");
    if (slash != std::u16string::npos) n = n.substr(slash + 1);
    if (!n.empty() && n.back() == u'.')
        n.pop_back();
    else if (n.find(u'.') == std::u16string::npos)
        n += u".dll";
    return detail::fold(n);
}

const std::u16string* nameOf(HMODULE module) {
    for (const auto& [key, lib] : libraries())
        if (lib.handle == module) return &key;
    return nullptr;
}

}  // namespace

void hideExport(const std::u16string& dll, const std::string& fn) {
    state().hidden.insert({moduleKey(dll.c_str()), fn});
}

void refuseLibrary(const std::u16string& dll) { state().refused.insert(moduleKey(dll.c_str())); }

}  // namespace sim

namespace win {

HMODULE LoadLibraryW(const char16_t* file) {
    if (auto f = sim::detail::enter("LoadLibraryW", file)) {
        SetLastError(static_cast<DWORD>(*f));
        return nullptr;
    }
    if (!file) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto key = sim::moduleKey(file);
    auto it = sim::libraries().find(key);
    if (it == sim::libraries().end() || sim::state().refused.count(key)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    ++sim::state().loaded[key];
    return it->second.handle;
}

HMODULE GetModuleHandleW(const char16_t* module) {
    if (auto f = sim::detail::enter("GetModuleHandleW", module)) {
        SetLastError(static_cast<DWORD>(*f));
        return nullptr;
    }
    if (module) {
        auto key = sim::moduleKey(module);
        auto it = sim::libraries().find(key);
        if (it != sim::libraries().end() && sim::state().loaded.count(key)) return it->second.handle;
    }
    // The executable's own module is not simulated.
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
    std::u16string wide;
    if (name) wide.assign(name, name + std::char_traits<char>::length(name));
    if (auto f = sim::detail::enter("GetProcAddress", wide.c_str())) {
        SetLastError(static_cast<DWORD>(*f));
        return nullptr;
    }
    const std::u16string* key = sim::nameOf(module);
    if (!key || !sim::state().loaded.count(*key)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const auto& exports = sim::libraries().at(*key).exports;
    auto it = name ? exports.find(name) : exports.end();
    if (it == exports.end() || sim::state().hidden.count({*key, name})) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return it->second;
}

HANDLE GetCurrentProcess() {
    sim::detail::enter("GetCurrentProcess");
    return sim::kCurrentProcess;
}

}  // namespace win
