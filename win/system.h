// The seam for facts about this computer.
#pragma once

#include "win/types.h"
#include "win/text.h"

namespace win {

#ifdef _WIN32
inline BOOL GetComputerNameW(char16_t* buffer, DWORD* chars) { return ::GetComputerNameW(wc(buffer), chars); }
inline DWORD GetLastError() { return ::GetLastError(); }
inline void SetLastError(DWORD code) { ::SetLastError(code); }
inline UINT GetSystemDirectoryW(char16_t* buffer, UINT chars) { return ::GetSystemDirectoryW(wc(buffer), chars); }
#else
BOOL GetComputerNameW(char16_t* buffer, DWORD* chars);
DWORD GetLastError();
void SetLastError(DWORD code);
UINT GetSystemDirectoryW(char16_t* buffer, UINT chars);
#endif

}  // namespace win

namespace win {
#ifdef _WIN32
inline int lstrcmpiW(const char16_t* a, const char16_t* b) { return ::lstrcmpiW(wc(a), wc(b)); }
#else
int lstrcmpiW(const char16_t* a, const char16_t* b);
#endif
}  // namespace win

namespace win {
// A cache that lives as long as the process: on Windows it is never cleared
// (the process ends with it); on the host every simulated machine is a new
// process, and `clear` runs whenever the simulator starts one.
struct ProcessCache {
#ifdef _WIN32
    explicit ProcessCache(void (*clear)()) { (void)clear; }
#else
    explicit ProcessCache(void (*clear)());
#endif
};
}  // namespace win
