// The seam for loading libraries and looking up optional system functions.
#pragma once

#include "win/types.h"
#include "win/text.h"

#ifndef _WIN32
typedef INT_PTR (*FARPROC)();
#endif

namespace win {

#ifdef _WIN32
inline HMODULE LoadLibraryW(const char16_t* file) { return ::LoadLibraryW(wc(file)); }
inline HMODULE GetModuleHandleW(const char16_t* module) { return ::GetModuleHandleW(wc(module)); }
inline FARPROC GetProcAddress(HMODULE module, const char* name) { return ::GetProcAddress(module, name); }
inline HANDLE GetCurrentProcess() { return ::GetCurrentProcess(); }
#else
HMODULE LoadLibraryW(const char16_t* file);
HMODULE GetModuleHandleW(const char16_t* module);
FARPROC GetProcAddress(HMODULE module, const char* name);
HANDLE GetCurrentProcess();
#endif

// A looked-up function under its own type (null stays null).
template <typename Fn>
Fn procAs(FARPROC proc) {
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
}

}  // namespace win
