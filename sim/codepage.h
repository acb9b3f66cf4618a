// Control of the simulated ANSI code page.
#pragma once

#include <string>

#include "win/types.h"

namespace sim {

// The code page that CP_ACP stands for: 1252 (the default after reset()),
// 28591, 932 (a double-byte code page, simulated in its lead bytes and its
// ASCII part only) or 65001 (UTF-8, which Windows 10 and later offer as the
// ANSI code page: no byte is a lead byte there, WideCharToMultiByte refuses
// every flag but WC_ERR_INVALID_CHARS with ERROR_INVALID_FLAGS and
// default-character pointers with ERROR_INVALID_PARAMETER, and the paths that
// fopen receives are UTF-8). Characters that it cannot hold convert to its default
// character "?", except that without WC_NO_BEST_FIT_CHARS code page 1252
// gives some letters with a macron, breve or ogonek their base letter (its
// best fit), as Windows does.
void setAnsiCodePage(UINT codePage);

}  // namespace sim
