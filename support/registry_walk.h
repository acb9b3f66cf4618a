// Walks over a key's subkey names and values, one enumeration call per index,
// for range-for loops. The key stays open and owned by the caller; each walk
// is single-pass.
//
//   RegSubkeyNames subkeys(key, RegSubkeyNames::UntilNoMoreItems, MAX_PATH);
//   for (const std::u16string& name : subkeys) ...
//   if (subkeys.status() != ERROR_SUCCESS) ...   // a failed call ended the walk
#pragma once

#include <string>
#include <vector>

#include "win/types.h"

namespace registry_walk {

// The iterator of a walk: advancing makes the next enumeration call; a walk
// that is done compares equal to end().
template <typename Walk, typename Item>
class Iterator {
public:
    explicit Iterator(Walk* walk) : walk_(walk) {}
    Item& operator*() const { return walk_->current(); }
    Item* operator->() const { return &walk_->current(); }
    Iterator& operator++() {
        if (!walk_->next()) walk_ = nullptr;
        return *this;
    }
    bool operator==(const Iterator& other) const { return walk_ == other.walk_; }
    bool operator!=(const Iterator& other) const { return walk_ != other.walk_; }

private:
    Walk* walk_;
};

}  // namespace registry_walk

// The names of a key's subkeys (RegEnumKeyExW at index 0, 1, 2, ...), each up
// to its first null character.
class RegSubkeyNames {
public:
    enum Extent {
        // Until a call fails: ERROR_NO_MORE_ITEMS ends the walk normally, any
        // other failure ends it with that status.
        UntilNoMoreItems,
        // The indexes below the count that RegQueryInfoKeyW gives; an index
        // whose call fails is skipped. A failed count query walks nothing.
        CountedSkippingFailures,
    };

    // nameChars: the size of the name buffer, null included. withClass: the
    // class name is asked too, into a buffer of the same size.
    RegSubkeyNames(HKEY key, Extent extent, DWORD nameChars, bool withClass = false);
    RegSubkeyNames(const RegSubkeyNames&) = delete;
    RegSubkeyNames& operator=(const RegSubkeyNames&) = delete;

    using iterator = registry_walk::Iterator<RegSubkeyNames, const std::u16string>;
    iterator begin() { return iterator(start() ? this : nullptr); }
    iterator end() { return iterator(nullptr); }

    // ERROR_SUCCESS once every subkey was walked (or skipped); otherwise the
    // status of the call that ended the walk.
    LONG status() const { return status_; }

private:
    friend iterator;
    const std::u16string& current() const { return name_; }
    bool start();
    bool next();

    HKEY key_;
    Extent extent_;
    bool withClass_;
    std::vector<char16_t> buffer_;
    std::vector<char16_t> className_;
    DWORD index_ = 0;
    DWORD count_ = 0;
    LONG status_ = ERROR_SUCCESS;
    std::u16string name_;
};

// A value that RegValuesRead hands out: its name (up to the first null
// character), its type, and its data after `leadBytes` zero bytes that the
// caller may use for its own purposes.
struct RegValueRead {
    std::u16string name;
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
};

// The values of a key, each read whole by two RegEnumValueW calls at its index:
// a size query (no data buffer) and a fetch into a buffer of that size. The
// walk ends normally when a size query answers ERROR_NO_MORE_ITEMS and with the
// status of the first fetch that fails. The item may be moved from.
class RegValuesRead {
public:
    RegValuesRead(HKEY key, DWORD nameChars, std::size_t leadBytes = 0);
    RegValuesRead(const RegValuesRead&) = delete;
    RegValuesRead& operator=(const RegValuesRead&) = delete;

    using iterator = registry_walk::Iterator<RegValuesRead, RegValueRead>;
    iterator begin() { return iterator(next() ? this : nullptr); }
    iterator end() { return iterator(nullptr); }

    // ERROR_SUCCESS once every value was read; otherwise the failed fetch's status.
    LONG status() const { return status_; }

private:
    friend iterator;
    RegValueRead& current() { return value_; }
    bool next();

    HKEY key_;
    std::size_t leadBytes_;
    std::vector<char16_t> buffer_;
    DWORD index_ = 0;
    LONG status_ = ERROR_SUCCESS;
    RegValueRead value_;
};
