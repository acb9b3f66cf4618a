// How the connector library reports a failure that stops an entry point.
#pragma once

#include "win/types.h"

// Logs `text` with the label and code given, then shows it to the user as an
// installer error message (the answer is not used).
void ReportError(MSIHANDLE install, const char16_t* text, const char16_t* label, DWORD code);
