#include "archive_server_setup/net_name_info.h"

#include <new>

#include "support/text.h"
#include "win/win.h"

namespace {

constexpr DWORD kSidBytes = 1000;
constexpr DWORD kNameChars = 260;

std::u16string computerName() {
    char16_t buffer[kNameChars] = {};
    DWORD chars = kNameChars;
    win::GetComputerNameW(buffer, &chars);
    buffer[kNameChars - 1] = 0;
    return buffer;
}

}  // namespace

NetNameInfo::~NetNameInfo() { releaseSid(); }

void NetNameInfo::releaseSid() {
    delete[] sid;
    sid = nullptr;
}

void NetNameInfo::Set(std::int32_t newKind, const char16_t* newName, const char16_t* newDomain, PSID newSid) {
    kind = newKind;
    name = newName ? newName : u"";
    domain = newDomain ? newDomain : u"";
    if (newSid == nullptr) {
        releaseSid();
        return;
    }
    const DWORD length = win::GetLengthSid(newSid);
    releaseSid();
    if (length == 0) return;
    BYTE* copy = new (std::nothrow) BYTE[length];
    if (copy == nullptr) return;
    if (!win::CopySid(length, copy, newSid)) {
        delete[] copy;
        return;
    }
    sid = copy;
}

bool NetNameInfo::Resolve(std::u16string account) {
    kind = Unresolved;
    name.clear();
    domain.clear();
    releaseSid();

    std::u16string prefix;
    const std::size_t slash = account.find(u'\\');
    if (!account.empty() && slash != std::u16string::npos) {
        prefix = account.substr(0, slash);
        account = account.substr(slash + 1);
    }

    const std::u16string computer = computerName();
    const std::u16string fullName =
        !prefix.empty() && !sameIgnoringAsciiCase(prefix, computer) ? prefix + u"\\" + account : account;

    BYTE sidBuffer[kSidBytes] = {};
    char16_t referenced[kNameChars] = {};
    DWORD sidBytes = kSidBytes;
    DWORD referencedChars = kNameChars;
    SID_NAME_USE use = SidTypeUnknown;
    if (win::LookupAccountNameW(nullptr, fullName.c_str(), sidBuffer, &sidBytes, referenced, &referencedChars, &use)) {
        referenced[kNameChars - 1] = 0;
        const std::u16string found = referenced;
        const bool ofDomain = !sameIgnoringAsciiCase(found, computer) && !sameIgnoringAsciiCase(found, u"BUILTIN");
        return take(use, ofDomain, account, referenced, sidBuffer);
    }

    // Not known here: ask the named domain, else the user's domain, else the domain controller.
    if (fullName.find(u'\\') == std::u16string::npos) {
        char16_t userDomain[kNameChars] = {};
        win::GetEnvironmentVariableW(u"USERDOMAIN", userDomain, kNameChars);
        userDomain[kNameChars - 1] = 0;
        if (userDomain[0] != 0) {
            prefix = userDomain;
        } else {
            BYTE* controller = nullptr;
            if (win::NetGetDCName(nullptr, nullptr, &controller) == NERR_Success && controller != nullptr &&
                *reinterpret_cast<const char16_t*>(controller) != 0)
                prefix = reinterpret_cast<const char16_t*>(controller);
            else
                prefix.clear();
            win::NetApiBufferFree(controller);
        }
    }
    if (prefix.empty()) return false;

    sidBytes = kSidBytes;
    referencedChars = kNameChars;
    if (!win::LookupAccountNameW(prefix.c_str(), account.c_str(), sidBuffer, &sidBytes, referenced, &referencedChars,
                                 &use))
        return false;
    return take(use, true, account, prefix.c_str(), sidBuffer);
}

bool NetNameInfo::take(SID_NAME_USE use, bool ofDomain, const std::u16string& account, const char16_t* domainName,
                       PSID sidFound) {
    if (use == SidTypeUser) {
        Set(ofDomain ? DomainUser : LocalUser, account.c_str(), domainName, sidFound);
        return true;
    }
    if (use == SidTypeGroup || use == SidTypeAlias) {
        Set(ofDomain ? DomainGroup : LocalGroup, account.c_str(), domainName, sidFound);
        return true;
    }
    return false;
}
