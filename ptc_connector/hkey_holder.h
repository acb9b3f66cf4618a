// The registry key holder of the connector's searches: one open key at a time.
#pragma once

#include "support/handles.h"
#include "win/types.h"

class HkeyHolder {
public:
    HkeyHolder() = default;
    virtual ~HkeyHolder() = default;
    HkeyHolder(const HkeyHolder&) = delete;
    HkeyHolder& operator=(const HkeyHolder&) = delete;

    // Closes the key held, if any, then opens parent\subKey with RegOpenKeyExW and
    // holds it (so `parent` is never the key this holder holds). Answers the
    // open's status; after a failure the holder holds no key.
    LONG Open(HKEY parent, const char16_t* subKey, REGSAM access);
    // Closes the key held, if any.
    void Close() { key.reset(); }

    HKEY get() const { return key.get(); }
    explicit operator bool() const { return static_cast<bool>(key); }

private:
    RegKeyHandle key;
};
