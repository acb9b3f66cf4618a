// What other simulator modules reach of the simulated ANSI code page.
#pragma once

#include <string>

namespace sim::detail {

// Bytes in the ANSI code page as UTF-16, as the C runtime's narrow file
// functions hand a path to the file system.
std::u16string ansiToWide(const std::string& bytes);
// UTF-16 as bytes in the ANSI code page; what it cannot hold becomes "?".
std::string wideToAnsi(const std::u16string& text);

}  // namespace sim::detail
