// The seam for the C runtime's wide-text conversions.
#pragma once

#include "win/types.h"
#include "win/text.h"

#ifdef _WIN32
#include <cstdio>
#include <cstdlib>
#endif

namespace win {

#ifdef _WIN32

// The secure wide scanf of the system C runtime. Every argument is a pointer
// to the conversion's target.
template <typename... Targets>
inline int swscanf_s(const char16_t* text, const char16_t* format, Targets... targets) {
    return ::swscanf_s(wc(text), wc(format), targets...);
}
// A decimal number at the start of the text, as a 32-bit signed integer.
inline LONG _wtol(const char16_t* text) { return ::_wtol(wc(text)); }

#else

// The simulated runtime knows the conversions %X, %x (with an optional 0x or
// 0X prefix), %u and %d, each with an optional width, into 32-bit integers,
// and literal characters between them.
int swscanf_s(const char16_t* text, const char16_t* format, ...);
LONG _wtol(const char16_t* text);

#endif

}  // namespace win
