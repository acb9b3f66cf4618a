// The mail service's password as private data of the local security authority.
#pragma once

#include <cstddef>

#include "support/secret_text.h"
#include "support/wstring.h"
#include "win/rpc.h"
#include "win/types.h"

// The error that StoreLsaPrivateData throws: the HRESULT of what failed.
class ComError {
public:
    explicit ComError(HRESULT error) : error_(error) {}
    HRESULT Error() const { return error_; }

private:
    HRESULT error_;
};

// The longest text, in characters, whose byte lengths (with and without the
// terminator) the LSA's 16-bit counted strings can describe.
inline constexpr std::size_t kLsaMaxChars = 32766;

// Stores `data` as LSA private data under `keyName`. Throws ComError when the
// policy cannot be opened, the store fails, or a text is longer than
// kLsaMaxChars (then nothing is stored). The copies handed to the LSA are wiped
// before they are freed.
void StoreLsaPrivateData(const WString& keyName, const SecretText& data);

// The 36-character text of a GUID as UuidToStringW gives it; empty when that fails.
WString GuidToString(const UUID& guid);
