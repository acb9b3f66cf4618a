// Searches of the connector library: a text value in a registry key or below
// it, and the first of several file names in a list of folders. They log
// nothing: whatever cannot be opened or read counts as not found.
#pragma once

#include <initializer_list>
#include <string>

#include "support/wstring.h"
#include "win/types.h"

class HkeyHolder;

// The name buffer of a subkey enumeration, in characters.
inline constexpr DWORD kSubKeyNameChars = 260;

// The name of the subkey at `index` (RegEnumKeyW with a buffer of
// kSubKeyNameChars); false when the enumeration answers anything but success.
bool SubKeyName(HKEY key, DWORD index, std::u16string& name);

// Opens into `root` the first key of `paths` (below HKEY_LOCAL_MACHINE) that
// opens for reading: in the 64-bit view first when the process runs on WOW64,
// then in the default view. Answers the view flag of the pass that opened it:
// KEY_WOW64_64KEY, or 0 (also when none opened).
REGSAM OpenFirstRoot(HkeyHolder& root, std::initializer_list<const char16_t*> paths);

// Looks for the text value `valueName` in `key` (which stays the caller's):
// at most 260 characters, cut at its first NUL, one trailing backslash removed.
// A non-empty text there becomes `out` and ends the search. Otherwise, with
// `recurse`, every subkey is searched the same way, in enumeration order, and
// the last one that finds a value supplies `out`. Subkeys are opened for reading
// in the registry view of `extraAccess` (none, or KEY_WOW64_64KEY), the view in
// which the caller opened `key`. `out` is left unchanged when nothing is found.
void FindRegValue(HKEY key, const char16_t* valueName, WString& out, bool recurse, REGSAM extraAccess);

// Both lists hold items separated by ";" (empty items are skipped, nothing is
// trimmed). Answers the 1-based position, in the file list, of the first file
// name that exists in a folder, folders tried first in their order; `folder`
// then receives that folder without trailing backslashes. Answers 0 and leaves
// `folder` unchanged when no such file exists.
int FindFileInDirs(const WString& folders, const WString& files, WString& folder);
