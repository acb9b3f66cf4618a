// What other simulator modules ask of the simulated program starts.
#pragma once

#include <string>

#include "win/types.h"

namespace sim::detail {

// Starts a program of sim/process.h with this command line as a process that
// nobody waits for: it runs at once and is listed among the launches. Answers
// 0, or the error CreateProcessW would set for this module.
DWORD startWithoutWaiting(const std::u16string& module, const std::u16string& commandLine);

}  // namespace sim::detail
