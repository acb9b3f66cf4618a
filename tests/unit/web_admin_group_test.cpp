// The web administrators' local group: its name from the product key, and
// finding, renaming or creating it.
#include "upgrade/web_admin_group.h"

#include <functional>

#include "sim/net.h"
#include "sim/oleaut.h"
#include "sim/security.h"
#include "support/text.h"
#include "test_support.h"
#include "win/net.h"

namespace {

using Lines = std::vector<std::u16string>;

const std::u16string kProduct = u"Software\\Marrowdale\\Applications\\Fennicor Veltrane";
// What the 32-bit libraries see as HKEY_LOCAL_MACHINE\Software on 64-bit Windows.
const std::u16string kProduct32 = u"Software\\Wow6432Node\\Marrowdale\\Applications\\Fennicor Veltrane";
const std::u16string kCurrent = u"MARROWDALE VYX Web Admins";
const std::u16string kOlder[] = {u"Fennicor Veltrane Web Admins", u"Vantrel Web Admins",
                                 u"MARROWDALE Veltrane VYX Web Admins"};

Lines logged(const char16_t* text, DWORD code) {
    return {u"CreateWebAdminGroup: (" + decimal(code) + u") " + text};
}

}  // namespace

class WebAdminGroup : public SimTest {
protected:
    void TearDown() override {
        EXPECT_EQ(sim::liveNetBuffers(), 0u) << "network buffers left allocated";
        EXPECT_EQ(sim::liveSysStrings(), 0u) << "automation strings left allocated";
        SimTest::TearDown();
    }
    void fresh() {
        EXPECT_EQ(sim::liveNetBuffers(), 0u);
        EXPECT_EQ(sim::liveSysStrings(), 0u);
        sim::reset();
        session = sim::newSession();
    }
};

TEST_F(WebAdminGroup, ProductNameFromEachRootOrTheBuiltInName) {
    struct Case {
        const char* title;
        std::function<void()> arrange;
        std::u16string name;
    };
    const std::u16string longest(511, u'n');  // 1022 bytes and the terminator fill the 1024-byte read
    const Case cases[] = {
        {"nothing anywhere", [] {}, u"MARROWDALE VYX"},
        {"machine key, read in the process's own (32-bit) view",
         [] { sim::regSetString(HKEY_LOCAL_MACHINE, kProduct32, u"", u"Vault Pro"); }, u"Vault Pro"},
        {"the 64-bit view is not read", [] { sim::regSetString(HKEY_LOCAL_MACHINE, kProduct, u"", u"Vault 64"); },
         u"MARROWDALE VYX"},
        {"machine before user",
         [] {
             sim::regSetString(HKEY_LOCAL_MACHINE, kProduct32, u"", u"Machine Vault");
             sim::regSetString(HKEY_CURRENT_USER, kProduct, u"", u"User Vault");
         },
         u"Machine Vault"},
        {"empty machine value: the user's",
         [] {
             sim::regSetString(HKEY_LOCAL_MACHINE, kProduct32, u"", u"");
             sim::regSetString(HKEY_CURRENT_USER, kProduct, u"", u"User Vault");
         },
         u"User Vault"},
        {"an expandable string does not count",
         [] { sim::regSetString(HKEY_LOCAL_MACHINE, kProduct32, u"", u"Vault %X%", REG_EXPAND_SZ); },
         u"MARROWDALE VYX"},
        {"a value beyond 1024 bytes does not count",
         [] {
             sim::regSetString(HKEY_LOCAL_MACHINE, kProduct32, u"", std::u16string(512, u'n'));
             sim::regSetString(HKEY_CURRENT_USER, kProduct, u"", u"User Vault");
         },
         u"User Vault"},
        {"a value of exactly 1024 bytes",
         [&] { sim::regSetString(HKEY_LOCAL_MACHINE, kProduct32, u"", longest); }, longest},
        {"1024 bytes without a terminator end with the data",
         [] {
             sim::regSetValue(HKEY_LOCAL_MACHINE, kProduct32, u"", REG_SZ,
                              sim::utf16Bytes(std::u16string(512, u'm'), false));
         },
         std::u16string(512, u'm')},
        {"a standard user reads the machine key",
         [] {
             sim::regSetString(HKEY_LOCAL_MACHINE, kProduct32, u"", u"Vault Pro");
             denyMachineWrites();
         },
         u"Vault Pro"},
        {"unreadable machine key: the user's",
         [] {
             sim::regSetString(HKEY_LOCAL_MACHINE, kProduct32, u"", u"Vault Pro");
             sim::regDenyAccess(HKEY_LOCAL_MACHINE, kProduct32, KEY_QUERY_VALUE);
             sim::regSetString(HKEY_CURRENT_USER, kProduct, u"", u"User Vault");
         },
         u"User Vault"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        fresh();
        c.arrange();
        EXPECT_EQ(GetProductName(u"MARROWDALE VYX"), c.name);
    }

    fresh();
    std::u16string out = u"kept";
    EXPECT_FALSE(ReadRegString(HKEY_CURRENT_USER, kProduct.c_str(), u"", out));
    EXPECT_EQ(out, u"kept") << "a failed read leaves the out string as it was";
}

TEST_F(WebAdminGroup, CurrentGroupPresentChangesNothing) {
    sim::addLocalGroup(kCurrent);
    sim::addLocalGroup(kOlder[1], u"older", {u"alice"});
    EXPECT_EQ(CreateWebAdminGroup(session), 0u);
    EXPECT_TRUE(sim::logLines().empty());
    EXPECT_EQ(sim::localGroupNames(), (Lines{kCurrent, kOlder[1]}));
    EXPECT_EQ(sim::callCount("NetLocalGroupSetInfo") + sim::callCount("NetLocalGroupAdd"), 0u);
}

TEST_F(WebAdminGroup, RenamesTheFirstOlderGroupInTableOrder) {
    struct Case {
        std::vector<int> present;  // indexes into kOlder
        int renamed;
    };
    const Case cases[] = {{{0, 1, 2}, 0}, {{2, 1}, 1}, {{2}, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.present));
        fresh();
        sim::regSetString(HKEY_CURRENT_USER, kProduct, u"", u"Vault Pro");
        for (int i : c.present) sim::addLocalGroup(kOlder[i], u"Web administrators", {u"alice", u"TESTPC\\bob"});
        EXPECT_EQ(CreateWebAdminGroup(session), 0u);
        EXPECT_EQ(sim::logLines(), logged(u"Successfully renamed web admin group!", 0));
        const auto group = sim::localGroup(u"Vault Pro Web Admins");
        ASSERT_TRUE(group.has_value());
        EXPECT_EQ(group->name, u"Vault Pro Web Admins");
        EXPECT_EQ(group->comment, u"Web administrators") << "comment kept";
        EXPECT_EQ(group->members, (Lines{u"alice", u"TESTPC\\bob"})) << "members kept";
        for (int i : c.present) EXPECT_EQ(sim::localGroup(kOlder[i]).has_value(), i != c.renamed);
        EXPECT_EQ(sim::callCount("NetLocalGroupAdd"), 0u);
    }
}

TEST_F(WebAdminGroup, CreatesAnEmptyGroupWhenNoneExists) {
    EXPECT_EQ(CreateWebAdminGroup(session), 0u);
    EXPECT_EQ(sim::logLines(), logged(u"Successfully added web admin group!", 0));
    const auto group = sim::localGroup(kCurrent);
    ASSERT_TRUE(group.has_value());
    EXPECT_EQ(group->comment, u"");
    EXPECT_TRUE(group->members.empty());
}

TEST_F(WebAdminGroup, FailuresAreLoggedAndReturned) {
    struct Case {
        const char* title;
        std::function<void()> arrange;
        DWORD status;
        const char16_t* text;
    };
    const Case cases[] = {
        {"a standard user cannot rename",
         [] {
             sim::addLocalGroup(kOlder[1]);
             sim::denyLocalGroupChanges(true);
         },
         ERROR_ACCESS_DENIED, u"Failed to rename web admin group!"},
        {"a standard user cannot create", [] { sim::denyLocalGroupChanges(true); }, ERROR_ACCESS_DENIED,
         u"Failed to add web admin group!"},
        {"a user account holds the name", [] { sim::addAccount(sim::kThisComputer, kCurrent, SidTypeUser); },
         NERR_UserExists, u"Failed to add web admin group!"},
        {"any failed lookup leads on: the group is then created again",
         [] {
             sim::addLocalGroup(kCurrent);
             sim::failCallWithArg("NetLocalGroupGetInfo", kCurrent, ERROR_ACCESS_DENIED);
         },
         ERROR_ALIAS_EXISTS, u"Failed to add web admin group!"},
        {"no memory for the name", [] { sim::failCall("SysAllocString", 1); }, ERROR_NOT_ENOUGH_MEMORY,
         u"Failed to add web admin group!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        fresh();
        c.arrange();
        EXPECT_EQ(CreateWebAdminGroup(session), c.status);
        EXPECT_EQ(sim::logLines(), logged(c.text, c.status));
    }
    EXPECT_EQ(sim::callCount("NetLocalGroupAdd"), 0u) << "a name that could not be made is never used";

    // A failed rename is not followed by a creation, and the older group stays.
    fresh();
    sim::addLocalGroup(kOlder[0], u"c", {u"alice"});
    sim::failCall("NetLocalGroupSetInfo", NERR_GroupNotFound);
    EXPECT_EQ(CreateWebAdminGroup(session), static_cast<UINT>(NERR_GroupNotFound));
    EXPECT_EQ(sim::callCount("NetLocalGroupAdd"), 0u);
    EXPECT_EQ(sim::localGroupNames(), (Lines{kOlder[0]}));
}

TEST_F(WebAdminGroup, NameThatDoesNotFitIsNeverUsed) {
    struct Case {
        std::size_t productChars;  // and " Web Admins" (11 characters)
        DWORD status;
        const char16_t* text;
    };
    const Case cases[] = {
        {245, 0, u"Successfully added web admin group!"},  // 256 characters: the longest group name there is
        {248, ERROR_INVALID_PARAMETER, u"Failed to add web admin group!"},  // 259: fits, refused by the system
        {249, ERROR_INSTALL_FAILURE, u"Web admin group name is too long!"},  // 260: would be cut
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.productChars);
        fresh();
        const std::u16string product(c.productChars, u'v');
        sim::regSetString(HKEY_LOCAL_MACHINE, kProduct32, u"", product);
        const std::u16string wanted = product + u" Web Admins";
        if (wanted.size() > 259) sim::addLocalGroup(wanted.substr(0, 259));  // what a cut name would find
        EXPECT_EQ(CreateWebAdminGroup(session), c.status);
        EXPECT_EQ(sim::logLines(), logged(c.text, c.status));
        EXPECT_EQ(sim::localGroup(wanted).has_value(), c.status == 0);
    }
    EXPECT_EQ(sim::callCount("NetLocalGroupGetInfo") + sim::callCount("SysAllocString"), 0u)
        << "a name that does not fit is never used";
}
