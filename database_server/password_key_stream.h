// The key source of the scramble in which an earlier product generation kept
// the mail service's password.
#pragma once

#include <cstddef>
#include <vector>

#include "win/types.h"

class PasswordKeyStream {
public:
    // The scramble table in its fixed order, the cursor on its first entry.
    PasswordKeyStream();
    // The entry under the cursor; the cursor moves on, back to the first entry after the last.
    DWORD Next();
    // Back to the first entry: returns it and leaves the cursor on the second.
    DWORD Wrap();

    std::vector<DWORD> entries;
    std::size_t cursor = 0;
};
