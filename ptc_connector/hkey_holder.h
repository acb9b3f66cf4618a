// The connector library's registry key holder.
#pragma once

#include "support/handles.h"
#include "win/types.h"

// Owns one open registry key, or none, and closes it when it goes. One holder
// can take several opens in turn: each closes the key held before.
class HkeyHolder {
public:
    HkeyHolder() = default;
    virtual ~HkeyHolder() = default;
    HkeyHolder(const HkeyHolder&) = delete;
    HkeyHolder& operator=(const HkeyHolder&) = delete;

    HKEY get() const { return key.get(); }
    explicit operator bool() const { return static_cast<bool>(key); }
    // Closes the key held, if any, then opens parent\subKey with RegOpenKeyExW and
    // holds it (so `parent` is never the key this holder holds). Answers the
    // open's status; after a failure the holder holds no key.
    LONG Open(HKEY parent, const char16_t* subKey, REGSAM access);
    // Closes the key held, if any.
    void Close() { key.reset(); }

    RegKeyHandle key;
};
