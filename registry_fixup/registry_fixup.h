// The registry fix-up program: writes a list of items, each a subkey of
// HKEY_CLASSES_ROOT and a value separated by "|", into the default values of
// those subkeys. Items are separated by "*".
#pragma once

#include <string>

// Writes the item's value as the default value (REG_SZ) of its subkey. Skips
// an empty item, one that is not exactly a subkey and a value, and one whose
// subkey does not exist or cannot be opened with full access: no key is ever
// created. A failed write is not reported.
void ApplyRegistryItem(const std::u16string& item);

// The whole program after its start: applies every item of the command-line
// text that the program received (its command line without the program name),
// in order. Answers the exit code, which is always 0.
int RunRegistryFixup(const char16_t* commandLine);
