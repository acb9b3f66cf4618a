// Starting a program with an argument list and waiting for its exit code.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/secret_text.h"

// The result of StartProgramAndWait when the program could not be started.
constexpr int kNotStarted = -1;

// Appends `value` to `out` as one command-line argument: in double quotes,
// with double quotes and the backslashes before them escaped, so that the
// standard Windows argument parser gives back exactly `value`. A value without
// double quotes and without trailing backslashes is only put in double quotes.
// It is written straight into `out`, so that a secret gets no copy elsewhere.
template <typename String>
void AppendQuotedArgument(String& out, std::u16string_view value) {
    out.push_back(u'"');
    std::size_t backslashes = 0;
    for (char16_t c : value) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless a double quote follows them.
        out.append(c == u'"' ? 2 * backslashes + 1 : backslashes, u'\\');
        out.push_back(c);
        backslashes = 0;
    }
    // Before the closing quote every backslash is doubled.
    out.append(2 * backslashes, u'\\');
    out.push_back(u'"');
}

// `value` as one command-line argument (see AppendQuotedArgument).
std::u16string QuoteArgument(std::u16string_view value);

// True for a fully qualified path, one that does not depend on the current
// drive or folder: a drive, a colon and a separator, or a network path (two
// separators, a server, a separator and a share). Either "\\" or "/" separates,
// as Windows accepts both.
bool IsFullPath(const std::u16string& path);

// Starts `program` with the command line made of `arguments` joined by single
// blanks (nothing is added or quoted), waits without a time limit for it to
// end, and answers its exit code, or kNotStarted with the Windows error left in
// GetLastError when it could not be started or its exit code not be read. The
// arguments may hold secrets: the command line is wiped before it is freed.
int StartProgramAndWait(const std::u16string& program, const SecretStrings& arguments);
