// Snapshot of a registry tree and its copy to another key with merge.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "win/types.h"

namespace Details {

// One registry key: its values and, recursively, its subkeys.
struct RegValues {
    // Value name (empty for the default value) -> the value's type as 4 bytes
    // in little-endian order, followed by its data exactly as read.
    std::map<std::u16string, std::vector<BYTE>> values;
    // Subkey name -> that subkey's own snapshot.
    std::map<std::u16string, boost::shared_ptr<RegValues>> subkeys;
};

}  // namespace Details

// Fills an empty snapshot from a key open with KEY_READ and every key below it.
LONG ReadKeyTree(HKEY key, Details::RegValues& snapshot);

// Writes a snapshot below a key open with KEY_READ | KEY_WRITE; values that
// already exist there are kept as they are.
LONG WriteKeyTree(HKEY key, const Details::RegValues& snapshot);

// Copies the tree at oldPath below root to newPath below root, with merge.
// A missing old key is success and creates nothing.
LONG CopyKeyTree(HKEY root, const char16_t* oldPath, const char16_t* newPath);
