// Control of the simulated ANSI code page.
#pragma once

#include <string>

#include "win/types.h"

namespace sim {

// The code page that CP_ACP stands for: 1252 (the default after reset()),
// 28591, or 932 (a double-byte code page, simulated in its lead bytes and its
// ASCII part only). Characters that it cannot hold convert to its default
// character "?", except that without WC_NO_BEST_FIT_CHARS code page 1252
// gives some letters with a macron, breve or ogonek their base letter (its
// best fit), as Windows does.
void setAnsiCodePage(UINT codePage);

}  // namespace sim
