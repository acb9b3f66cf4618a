// The seam for the Windows string comparison of the helpers.
#pragma once

#include "win/types.h"
#include "win/text.h"

namespace win {

#ifdef _WIN32
inline int lstrcmpiW(const char16_t* a, const char16_t* b) { return ::lstrcmpiW(wc(a), wc(b)); }
#else
int lstrcmpiW(const char16_t* a, const char16_t* b);
#endif

}  // namespace win
