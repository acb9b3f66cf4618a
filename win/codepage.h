// The seam for conversions between UTF-16 and the ANSI code page.
#pragma once

#include "win/types.h"
#include "win/text.h"

namespace win {

#ifdef _WIN32

inline int WideCharToMultiByte(UINT codePage, DWORD flags, const char16_t* wide, int wideChars, char* multi,
                               int multiBytes, const char* defaultChar, BOOL* usedDefaultChar) {
    return ::WideCharToMultiByte(codePage, flags, wc(wide), wideChars, multi, multiBytes, defaultChar,
                                 usedDefaultChar);
}
inline UINT GetACP() { return ::GetACP(); }
inline BOOL IsDBCSLeadByte(BYTE byte) { return ::IsDBCSLeadByte(byte); }

#else

#ifndef CP_ACP
#define CP_ACP 0
#endif
#ifndef CP_UTF8
#define CP_UTF8 65001
#endif
#ifndef WC_NO_BEST_FIT_CHARS
#define WC_NO_BEST_FIT_CHARS 0x400
#endif
#ifndef WC_ERR_INVALID_CHARS
#define WC_ERR_INVALID_CHARS 0x80
#endif

int WideCharToMultiByte(UINT codePage, DWORD flags, const char16_t* wide, int wideChars, char* multi, int multiBytes,
                        const char* defaultChar, BOOL* usedDefaultChar);
// The ANSI code page that CP_ACP stands for.
UINT GetACP();
// Whether the byte begins a two-byte character in the ANSI code page.
BOOL IsDBCSLeadByte(BYTE byte);

#endif

}  // namespace win
