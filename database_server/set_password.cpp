// The mail service's password, stored as LSA private data under a key name
// that the product key's "MailService" subkey keeps.
#include <cstring>
#include <new>

#include "database_server/password_store.h"
#include "database_server/sorrelane.h"
#include "support/entry_guard.h"
#include "support/handles.h"
#include "support/installer_log.h"
#include "support/product.h"
#include "support/registry.h"
#include "support/wow64.h"
#include "win/win.h"

namespace {

constexpr const char16_t* kLabel = u"SetPassword";
// KEY_READ with KEY_SET_VALUE and KEY_CREATE_SUB_KEY.
constexpr REGSAM kKeyAccess = KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;
constexpr const char16_t* kCannotCreateKey = u"Could not create MailService registry key.";
constexpr const char16_t* kCannotMakeGuid = u"Could not generate a new GUID to use in the LSA!";

HRESULT fromLsaStatus(NTSTATUS status) { return HRESULT_FROM_WIN32(win::LsaNtStatusToWinError(status)); }

// A copy of a text in memory of its own, described as an LSA counted string.
// The copy is a secret: it is zeroed before it is freed.
class LsaText {
public:
    LsaText(const char16_t* text, std::size_t length) : chars_(length + 1) {
        buffer_ = new (std::nothrow) char16_t[chars_];
        if (buffer_ == nullptr) throw ComError(E_OUTOFMEMORY);
        std::memcpy(buffer_, text, chars_ * sizeof(char16_t));
        counted_.Length = static_cast<USHORT>(length * sizeof(char16_t));
        counted_.MaximumLength = static_cast<USHORT>(chars_ * sizeof(char16_t));
        win::setLsaBuffer(counted_, buffer_);
    }
    ~LsaText() {
        win::SecureZeroMemory(buffer_, chars_ * sizeof(char16_t));
        delete[] buffer_;
    }
    LsaText(const LsaText&) = delete;
    LsaText& operator=(const LsaText&) = delete;

    LSA_UNICODE_STRING* counted() { return &counted_; }

private:
    std::size_t chars_;
    char16_t* buffer_ = nullptr;
    LSA_UNICODE_STRING counted_{};
};

}  // namespace

void StoreLsaPrivateData(const WString& keyName, const SecretText& data) {
    // A longer text would be stored cut or with a wrapped length.
    if (keyName.length() > kLsaMaxChars || data.length() > kLsaMaxChars) throw ComError(E_INVALIDARG);

    LSA_OBJECT_ATTRIBUTES attributes{};
    LsaPolicyHandle policy;
    NTSTATUS status = win::LsaOpenPolicy(nullptr, &attributes, POLICY_CREATE_SECRET, policy.put());
    if (status != STATUS_SUCCESS) throw ComError(fromLsaStatus(status));
    {
        LsaText name(keyName.c_str(), keyName.length());
        LsaText secret(data.c_str(), data.length());
        status = win::LsaStorePrivateData(policy.get(), name.counted(), secret.counted());
    }
    policy.reset();
    if (status != STATUS_SUCCESS) throw ComError(fromLsaStatus(status));
}

WString GuidToString(const UUID& guid) {
    RpcStringHandle text;
    if (win::UuidToStringW(&guid, text.put()) != RPC_S_OK || !text) return WString();
    return WString(text.get());
}

static UINT setPassword(MSIHANDLE install) {
    if (win::MsiGetMode(install, MSIRUNMODE_ROLLBACK)) return ERROR_SUCCESS;

    SecretText password;
    const UINT read = guGetProperty(install, u"CustomActionData", password);
    if (read != ERROR_SUCCESS) {
        gvLogMessage(install, u"Could not retrieve CustomActionData property!", kLabel, read);
        return read;
    }
    if (password.length() > kLsaMaxChars) {
        gvLogMessage(install, u"The password is longer than the LSA can store; nothing was stored.", kLabel,
                     ERROR_INSTALL_FAILURE);
        return ERROR_INSTALL_FAILURE;
    }

    const REGSAM access = kKeyAccess | (gbIsWow64() ? KEY_WOW64_64KEY : 0);
    Registry mailService;
    if (!mailService.OpenKey(HKEY_LOCAL_MACHINE, kProductKey, access, true) ||
        !mailService.OpenSubKey(u"MailService", access, true)) {
        gvLogMessage(install, kCannotCreateKey, kLabel, static_cast<DWORD>(mailService.lastError));
        return ERROR_INSTALL_FAILURE;
    }

    WString keyName;
    // An empty value names no secret (the store refuses an empty name): it
    // counts as missing, as a value of another type does.
    if (!mailService.GetString(u"Password", keyName) || keyName.empty()) {
        gvLogMessage(install, u"Generating a new password GUID...", kLabel, win::GetLastError());
        UUID guid{};
        if (win::UuidCreate(&guid) == RPC_S_UUID_NO_ADDRESS) {
            gvLogMessage(install, kCannotMakeGuid, kLabel, win::GetLastError());
            return ERROR_INSTALL_FAILURE;
        }
        keyName = GuidToString(guid);
        // An empty name kept in "Password" would be used by every later run.
        if (keyName.empty()) {
            gvLogMessage(install, kCannotMakeGuid, kLabel, win::GetLastError());
            return ERROR_INSTALL_FAILURE;
        }
        if (!mailService.SetString(u"Password", keyName.c_str())) {
            gvLogMessage(install, u"Could not write to the MailService registry key!", kLabel,
                         static_cast<DWORD>(mailService.lastError));
            return ERROR_INSTALL_FAILURE;
        }
    }
    if (keyName.length() > kLsaMaxChars) {
        gvLogMessage(install, u"The LSA key name in the MailService registry key is too long; nothing was stored.",
                     kLabel, ERROR_INSTALL_FAILURE);
        return ERROR_INSTALL_FAILURE;
    }

    try {
        StoreLsaPrivateData(keyName, password);
    } catch (const ComError& error) {
        gvLogMessage(install, u"Could not set private data in the LSA!", kLabel, static_cast<DWORD>(error.Error()));
        return ERROR_INSTALL_FAILURE;
    }
    return ERROR_SUCCESS;
}

extern "C" UINT WINAPI SetPassword(MSIHANDLE install) { return guRunGuarded(install, kLabel, setPassword); }
