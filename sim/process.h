// Programs that the simulated Windows can start, and what they were started with.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "win/process.h"

namespace sim {

// A program file at `path` (written to the simulated file system). Started, it
// runs until someone waits for it and then has ended with the exit code that
// `run` answers for the exact command line it received. Any other file is no
// valid program (ERROR_BAD_EXE_FORMAT); a missing one gives ERROR_FILE_NOT_FOUND,
// or ERROR_PATH_NOT_FOUND when its folder is missing too.
void addProgram(const std::u16string& path, std::function<DWORD(const std::u16string& commandLine)> run);
// A file at `path` that Windows refuses to start: CreateProcessW fails with `error`
// (ERROR_BAD_EXE_FORMAT, ERROR_ACCESS_DENIED, ...).
void addUnstartableProgram(const std::u16string& path, DWORD error);

struct Launch {
    std::u16string application;  // the module that was started
    std::u16string commandLine;  // exactly as the program received it
};
// Every program that CreateProcessW started, in order.
const std::vector<Launch>& launches();

// What a windowed program's entry point (wWinMain) receives when started with
// this command line, as its C runtime cuts it: the text after the program
// name, which runs to the first character of code 32 or less outside double
// quotes, and after the characters of code 32 or less that follow it.
std::u16string winMainCommandLine(const std::u16string& commandLine);

// Process and thread handles not yet closed.
std::size_t openProcessHandles();

}  // namespace sim
