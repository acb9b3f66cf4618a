// What kind of Windows account a name denotes: local or domain, user or group.
#pragma once

#include <cstdint>
#include <string>

#include "win/security.h"

class NetNameInfo {
public:
    enum Kind : std::int32_t { Unresolved = 0, LocalGroup = 1, LocalUser = 2, DomainGroup = 3, DomainUser = 4 };

    NetNameInfo() = default;
    virtual ~NetNameInfo();
    NetNameInfo(const NetNameInfo&) = delete;
    NetNameInfo& operator=(const NetNameInfo&) = delete;

    // Classifies an account name, bare or as domain\account: first by the lookup
    // of this computer, then by the named domain, USERDOMAIN or the domain
    // controller. True when a user, group or alias was found; otherwise the object
    // is left unresolved with empty strings and no SID.
    bool Resolve(std::u16string account);
    // Stores kind, name and domain, and a copy of the SID (none for a null sid).
    void Set(std::int32_t newKind, const char16_t* newName, const char16_t* newDomain, PSID newSid);

    std::int32_t kind = Unresolved;
    std::u16string name;
    std::u16string domain;
    BYTE* sid = nullptr;

private:
    void releaseSid();
    // Keeps a user or group found by a lookup; false for any other kind of account.
    bool take(SID_NAME_USE use, bool ofDomain, const std::u16string& account, const char16_t* domainName,
              PSID sidFound);
};
