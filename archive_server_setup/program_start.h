// Starting a program with an argument list and waiting for its exit code.
#pragma once

#include <string>
#include <vector>

// The result of StartProgramAndWait when the program could not be started.
constexpr int kNotStarted = -1;

// `value` as one command-line argument: in double quotes, with double quotes and
// the backslashes before them escaped, so that the standard Windows argument
// parser gives back exactly `value`. A value without double quotes and without
// trailing backslashes is only put in double quotes.
std::u16string QuoteArgument(const std::u16string& value);

// True for a fully qualified path, one that does not depend on the current
// drive or folder: a drive, a colon and a separator, or a network path (two
// separators, a server, a separator and a share). Either "\\" or "/" separates,
// as Windows accepts both.
bool IsFullPath(const std::u16string& path);

// Starts `program` with the command line made of `arguments` joined by single
// blanks (nothing is added or quoted), waits without a time limit for it to
// end, and answers its exit code, or kNotStarted with the Windows error left in
// GetLastError when it could not be started or its exit code not be read.
int StartProgramAndWait(const std::u16string& program, const std::vector<std::u16string>& arguments);
