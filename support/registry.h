// One open registry key and the status of the last registry call made through it.
#pragma once

#include <vector>

#include "support/lst.h"
#include "support/secret_text.h"
#include "support/wstring.h"
#include "win/types.h"

class Registry {
public:
    Registry() = default;
    virtual ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    // Opens or creates HKEY_LOCAL_MACHINE\Software\<company>\<product>.
    BOOL Open(const char16_t* company, const char16_t* product, REGSAM access, bool create);
    // Opens or creates a subkey of the open key; the object then holds the subkey only.
    // On failure the open key stays as it was.
    BOOL OpenSubKey(const char16_t* name, REGSAM access, bool create);
    // Opens or creates parent\name (a null name opens parent itself again).
    BOOL OpenKey(HKEY parent, const char16_t* name, REGSAM access, bool create);
    bool ValueExists(const char16_t* name);
    // A REG_SZ value, or a REG_EXPAND_SZ value expanded; out changes only on success.
    BOOL GetString(const char16_t* name, WString& out);
    // The same for a value that holds a secret: no copy of it is freed unwiped.
    BOOL GetString(const char16_t* name, SecretText& out);
    BOOL SetString(const char16_t* name, const char16_t* text);
    BOOL SetDword(const char16_t* name, DWORD value);
    // REG_MULTI_SZ values as a list of strings.
    BOOL GetMultiString(const char16_t* name, Lst<WString>& out);
    BOOL SetMultiString(const char16_t* name, const Lst<WString>& list);

    HKEY key = nullptr;
    LONG lastError = 0;

private:
    void closeKey();
    // GetString with buffers from Allocator; `store` takes the text.
    template <typename Allocator, typename Store>
    BOOL readString(const char16_t* name, Store store);
    // Reads a value whose size query gave `size` bytes, as UTF-16 characters
    // followed by at least `zeros` zero characters (a final odd byte becomes a
    // character of its own). lastError takes the read's status.
    template <typename Allocator>
    bool readPadded(const char16_t* name, DWORD size, std::size_t zeros, std::vector<char16_t, Allocator>& chars,
                    DWORD& type);
    LONG openOrCreate(HKEY parent, const char16_t* name, REGSAM access, bool create, HKEY* result);
};
