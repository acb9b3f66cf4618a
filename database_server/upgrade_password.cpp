// The mail service's password as an earlier product generation kept it:
// scrambled in "MailService" value "Custom", beside "Service" and "RegPath".
// Read, it goes on as the public property DBS_PASSWORD; on commit the old
// values are removed.
#include "database_server/password_key_stream.h"
#include "database_server/sorrelane.h"
#include "support/entry_guard.h"
#include "support/installer_log.h"
#include "support/product.h"
#include "support/registry.h"
#include "support/wow64.h"
#include "win/win.h"

namespace {

constexpr const char16_t* kLabel = u"UpgradePassword";
constexpr const char16_t* kPasswordProperty = u"DBS_PASSWORD";
// The plain text starts with this many characters that are not part of the password.
constexpr std::size_t kLeadingChars = 10;

void removeOldValues(Registry& key, REGSAM view) {
    if (!key.OpenKey(HKEY_LOCAL_MACHINE, kProductKey, KEY_READ | view, false)) return;
    if (!key.OpenSubKey(u"MailService", KEY_WRITE | view, false)) return;
    for (const char16_t* name : {u"Custom", u"Service", u"RegPath"}) win::RegDeleteValueW(key.key, name);
}

void readOldValue(Registry& key, REGSAM view, SecretText& old) {
    if (key.OpenKey(HKEY_LOCAL_MACHINE, kProductKey, KEY_READ | view, false) &&
        key.OpenSubKey(u"MailService", KEY_READ | view, false))
        key.GetString(u"Custom", old);
}

// Character i of the stored text is character i of the plain text, combined
// with the low 16 bits of table entry i mod 18. Unscrambled in place, so that
// the secret has no further copy.
void unscramble(SecretText& text) {
    PasswordKeyStream keys;
    char16_t* chars = text.data();
    DWORD key = keys.Next();
    for (std::size_t i = 0; i < text.length(); ++i) {
        chars[i] = static_cast<char16_t>(chars[i] ^ (key & 0xFFFF));
        key = keys.Next();
    }
}

}  // namespace

static UINT upgradePassword(MSIHANDLE install) {
    const REGSAM view = gbIsWow64() ? KEY_WOW64_64KEY : 0;
    Registry mailService;

    if (win::MsiGetMode(install, MSIRUNMODE_COMMIT)) {
        removeOldValues(mailService, view);
        if (view != 0) removeOldValues(mailService, 0);
        return ERROR_SUCCESS;
    }

    SecretText old;
    readOldValue(mailService, view, old);
    if (old.empty() && view != 0) readOldValue(mailService, 0, old);
    if (old.empty()) {
        gvLogMessage(install, u"Could not find any old password to upgrade.", kLabel,
                     static_cast<DWORD>(mailService.lastError));
        return ERROR_SUCCESS;
    }
    // Fewer characters than the leading ones: not a value that the old
    // generation wrote. The property keeps whatever it holds.
    if (old.length() < kLeadingChars) {
        gvLogMessage(install, u"The old password value is too short to hold a password; it is not upgraded.", kLabel,
                     ERROR_INVALID_DATA);
        return ERROR_SUCCESS;
    }

    unscramble(old);
    // The password: the plain text after its leading characters, up to its first NUL.
    const UINT set = win::MsiSetPropertyW(install, kPasswordProperty, old.c_str() + kLeadingChars);
    gvLogMessage(install, kPasswordProperty, u"gbSetProperty", set);
    if (set != ERROR_SUCCESS) {
        gvLogMessage(install, u"Could not set the public password property. Unexpected error, aborting installation.",
                     kLabel, ERROR_INSTALL_FAILURE);
        return ERROR_INSTALL_FAILURE;
    }
    return ERROR_SUCCESS;
}

extern "C" UINT WINAPI UpgradePassword(MSIHANDLE install) { return guRunGuarded(install, kLabel, upgradePassword); }
