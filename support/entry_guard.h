// The guard of every exported entry point: no exception leaves one, since the
// installer's custom-action host would not survive it.
#pragma once

#include "win/types.h"

// The work of an exported entry point, called through the guard.
using EntryBody = UINT (*)(MSIHANDLE install);

// Answers body(install). When an exception leaves the body, logs one line under
// `label` (the entry point's own) with code ERROR_OUTOFMEMORY for std::bad_alloc
// and 1603 for anything else, and answers 1603. The line is built without
// allocating memory; when it cannot be logged, the answer is 1603 all the same.
// `label` holds no "[", "]", "{" or "}" (the installer would format them).
UINT guRunGuarded(MSIHANDLE install, const char16_t* label, EntryBody body) noexcept;
