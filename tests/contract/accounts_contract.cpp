// Account lookup, security identifiers and the domain controller.
#include <vector>

#include "contract_env.h"

namespace {

struct Lookup {
    BOOL ok = FALSE;
    DWORD error = 0;
    std::vector<BYTE> sid;
    DWORD sidBytes = 0;
    std::u16string domain;
    DWORD domainChars = 0;
    SID_NAME_USE use = SidTypeInvalid;
};

Lookup lookup(const char16_t* system, const std::u16string& account) {
    Lookup r;
    r.sid.assign(1000, 0);
    r.sidBytes = 1000;
    char16_t domain[260] = {};
    r.domainChars = 260;
    win::SetLastError(0);
    r.ok = win::LookupAccountNameW(system, account.c_str(), r.sid.data(), &r.sidBytes, domain, &r.domainChars, &r.use);
    r.error = r.ok ? 0 : win::GetLastError();
    r.domain = domain;
    return r;
}

std::u16string computerName() {
    char16_t name[260] = {};
    DWORD chars = 260;
    win::GetComputerNameW(name, &chars);
    return name;
}

const std::vector<BYTE> kAdministratorsSid = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0};  // S-1-5-32-544

}  // namespace

class AccountsContract : public contract::Test {};

TEST_F(AccountsContract, BuiltinAliasWithAndWithoutItsDomain) {
    for (const std::u16string name : {u"BUILTIN\\Administrators", u"Administrators", u"builtin\\ADMINISTRATORS"}) {
        Lookup r = lookup(nullptr, name);
        ASSERT_TRUE(r.ok) << "error " << r.error;
        EXPECT_EQ(r.use, SidTypeAlias);
        EXPECT_EQ(r.domain, u"BUILTIN");
        EXPECT_EQ(r.domainChars, 7u) << "on success the count excludes the terminator";
        EXPECT_EQ(r.sidBytes, 16u);
        EXPECT_EQ(std::vector<BYTE>(r.sid.begin(), r.sid.begin() + 16), kAdministratorsSid);
        EXPECT_EQ(win::GetLengthSid(r.sid.data()), 16u);
    }
}

TEST_F(AccountsContract, WellKnownGroupAndThisComputer) {
    Lookup everyone = lookup(nullptr, u"Everyone");
    ASSERT_TRUE(everyone.ok);
    EXPECT_EQ(everyone.use, SidTypeWellKnownGroup);
    EXPECT_EQ(everyone.domain, u"");
    EXPECT_EQ(win::GetLengthSid(everyone.sid.data()), 12u);  // S-1-1-0

    Lookup system = lookup(nullptr, u"NT AUTHORITY\\SYSTEM");
    ASSERT_TRUE(system.ok);
    EXPECT_EQ(system.use, SidTypeWellKnownGroup);
    EXPECT_EQ(system.domain, u"NT AUTHORITY");

    // The computer's own account domain is found by its name.
    Lookup self = lookup(nullptr, computerName());
    ASSERT_TRUE(self.ok) << "error " << self.error;
    EXPECT_EQ(self.use, SidTypeDomain);
    EXPECT_EQ(self.domain, computerName());
}

TEST_F(AccountsContract, SizeProtocolAndUnknownNames) {
    DWORD sidBytes = 0, domainChars = 0;
    SID_NAME_USE use = SidTypeInvalid;
    win::SetLastError(0);
    EXPECT_FALSE(win::LookupAccountNameW(nullptr, u"BUILTIN\\Administrators", nullptr, &sidBytes, nullptr,
                                         &domainChars, &use));
    EXPECT_EQ(win::GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(sidBytes, 16u);
    EXPECT_EQ(domainChars, 8u) << "the size needed, terminator included";

    Lookup unknown = lookup(nullptr, u"no-such-account-7f3a");
    EXPECT_FALSE(unknown.ok);
    EXPECT_EQ(unknown.error, static_cast<DWORD>(ERROR_NONE_MAPPED));
    Lookup wrongDomain = lookup(nullptr, u"BUILTIN\\no-such-account-7f3a");
    EXPECT_FALSE(wrongDomain.ok);
    EXPECT_EQ(wrongDomain.error, static_cast<DWORD>(ERROR_NONE_MAPPED));
    Lookup unreachable = lookup(u"NOSUCHSERVER7F3A", u"bob");
    EXPECT_FALSE(unreachable.ok);
    EXPECT_EQ(unreachable.error, static_cast<DWORD>(RPC_S_SERVER_UNAVAILABLE));
}

TEST_F(AccountsContract, CopySidNeedsRoomForTheWholeSid) {
    Lookup r = lookup(nullptr, u"BUILTIN\\Administrators");
    ASSERT_TRUE(r.ok);
    std::vector<BYTE> copy(16, 0xCC);
    win::SetLastError(0);
    EXPECT_FALSE(win::CopySid(15, copy.data(), r.sid.data()));
    // Windows reports the short buffer as ERROR_INSUFFICIENT_BUFFER. Known Wine
    // deviation: it fails without setting the last error.
    if (!contract::onWine()) {
        EXPECT_EQ(win::GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    }
    EXPECT_TRUE(win::CopySid(16, copy.data(), r.sid.data()));
    EXPECT_EQ(copy, kAdministratorsSid);
}

TEST_F(AccountsContract, NoDomainControllerOnAWorkgroupComputer) {
    BYTE* buffer = nullptr;
    EXPECT_EQ(win::NetGetDCName(nullptr, nullptr, &buffer), static_cast<NET_API_STATUS>(NERR_DCNotFound));
    EXPECT_EQ(win::NetApiBufferFree(buffer), static_cast<NET_API_STATUS>(NERR_Success));
    EXPECT_EQ(win::NetApiBufferFree(nullptr), static_cast<NET_API_STATUS>(NERR_Success));
}
