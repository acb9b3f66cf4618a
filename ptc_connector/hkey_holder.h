// The connector library's registry key holder.
#pragma once

#include "support/handles.h"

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
    // Where an open writes the key; the key held so far is closed first.
    HKEY* put() { return key.put(); }

    RegKeyHandle key;
};
