// Classifying account names into local and domain users and groups.
#include "archive_server_setup/net_name_info.h"

#include <functional>

#include "sim/security.h"
#include "test_support.h"

namespace {

using Lookups = std::vector<sim::AccountLookup>;

// This computer (TESTPC) has the user alice and the local group Engineers; the
// domain CORP (controller DC1) has the user bob and the group Staff.
void accounts() {
    sim::addAccount(sim::kThisComputer, u"alice", SidTypeUser);
    sim::addAccount(sim::kThisComputer, u"Engineers", SidTypeAlias);
    sim::addDomain(u"CORP", u"DC1");
    sim::addAccount(u"CORP", u"bob", SidTypeUser);
    sim::addAccount(u"CORP", u"Staff", SidTypeGroup);
}

// One resolution case: the expected result, classification, name and domain, plus lookups, the
// account lookups the simulator records in call order as system and account name, where an empty
// system means this computer.
struct Case {
    const char* title;
    std::function<void()> arrange;
    std::u16string input;
    bool resolved;
    std::int32_t kind;
    std::u16string name;
    std::u16string domain;
    Lookups lookups;
};

// Not joined to a domain, and no USERDOMAIN.
void workgroup() { sim::unsetEnv(u"USERDOMAIN"); }
// Joined to CORP, with USERDOMAIN naming it.
void member() {
    sim::joinDomain(u"CORP");
    sim::setEnv(u"USERDOMAIN", u"CORP");
}

}  // namespace

namespace sim {
// Lets googletest print recorded lookups in failure messages; it is found by argument-dependent
// lookup, so it must live in namespace sim.
void PrintTo(const AccountLookup& l, std::ostream* os) { *os << "{" << utf8(l.system) << ", " << utf8(l.account) << "}"; }
}  // namespace sim

class NetNameInfoTest : public SimTest {
protected:
    // Runs after every test in this suite, so each test also proves that any buffer from
    // NetGetDCName was freed.
    void TearDown() override {
        EXPECT_EQ(sim::liveNetBuffers(), 0u) << "domain controller name not given back";
        SimTest::TearDown();
    }
};

// The lookups column shows the order in which systems are asked. This computer is asked first with
// the name as given, except that this computer's own prefix is dropped in any case. Only if that
// finds nothing is a second system asked: the domain named by the prefix, or USERDOMAIN for a bare
// name or one carrying this computer's prefix. For example, "CORP\\Staff" in a workgroup fails
// locally and is then asked of CORP as "Staff".
TEST_F(NetNameInfoTest, Resolve) {
    const Case cases[] = {
        {"builtin alias under its full name", workgroup, u"BUILTIN\\Administrators", true, NetNameInfo::LocalGroup,
         u"Administrators", u"BUILTIN", {{u"", u"BUILTIN\\Administrators"}}},
        {"this computer's prefix in any case is dropped", workgroup, u"testpc\\alice", true, NetNameInfo::LocalUser,
         u"alice", u"TESTPC", {{u"", u"alice"}}},
        {"local group", workgroup, u"Engineers", true, NetNameInfo::LocalGroup, u"Engineers", u"TESTPC",
         {{u"", u"Engineers"}}},
        {"domain user found by the local lookup of a member computer", member, u"bob", true, NetNameInfo::DomainUser,
         u"bob", u"CORP", {{u"", u"bob"}}},
        {"domain group found by the local lookup", member, u"CORP\\Staff", true, NetNameInfo::DomainGroup, u"Staff",
         u"CORP", {{u"", u"CORP\\Staff"}}},
        {"bare name asked of USERDOMAIN", [] { sim::setEnv(u"USERDOMAIN", u"CORP"); }, u"bob", true,
         NetNameInfo::DomainUser, u"bob", u"CORP", {{u"", u"bob"}, {u"CORP", u"bob"}}},
        {"prefixed name asked of its own domain", workgroup, u"CORP\\Staff", true, NetNameInfo::DomainGroup,
         u"Staff", u"CORP", {{u"", u"CORP\\Staff"}, {u"CORP", u"Staff"}}},
        {"well-known group classifies nothing and asks no second system", member, u"Everyone", false,
         NetNameInfo::Unresolved, u"", u"", {{u"", u"Everyone"}}},
        {"a domain is no account", member, u"CORP", false, NetNameInfo::Unresolved, u"", u"", {{u"", u"CORP"}}},
        {"workgroup: USERDOMAIN names this computer again", [] {}, u"nobody", false, NetNameInfo::Unresolved, u"",
         u"", {{u"", u"nobody"}, {u"TESTPC", u"nobody"}}},
        {"USERDOMAIN takes the place of this computer's prefix", [] { sim::setEnv(u"USERDOMAIN", u"CORP"); },
         u"testpc\\bob", true, NetNameInfo::DomainUser, u"bob", u"CORP", {{u"", u"bob"}, {u"CORP", u"bob"}}},
        {"this computer's prefix is never the second system", workgroup, u"TESTPC\\nobody", false,
         NetNameInfo::Unresolved, u"", u"", {{u"", u"nobody"}}},
        {"a name that begins with its only backslash", workgroup, u"\\alice", true, NetNameInfo::LocalUser,
         u"alice", u"TESTPC", {{u"", u"alice"}}},
        {"a domain found by the second system is no account", workgroup, u"CORP\\CORP", false,
         NetNameInfo::Unresolved, u"", u"", {{u"", u"CORP\\CORP"}, {u"CORP", u"CORP"}}},
        {"later backslashes stay in the account", workgroup, u"CORP\\a\\b", false, NetNameInfo::Unresolved, u"",
         u"", {{u"", u"CORP\\a\\b"}, {u"CORP", u"a\\b"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Every case starts from a reset simulator with the same accounts; arrange adjusts only
        // domain membership and the environment.
        sim::reset();
        accounts();
        c.arrange();
        NetNameInfo info;
        EXPECT_EQ(info.Resolve(c.input), c.resolved);
        EXPECT_EQ(info.kind, c.kind);
        EXPECT_EQ(utf8(info.name), utf8(c.name));
        EXPECT_EQ(utf8(info.domain), utf8(c.domain));
        // A SID is held exactly when the name resolved.
        EXPECT_EQ(info.sid != nullptr, c.resolved);
        EXPECT_EQ(sim::accountLookups(), c.lookups);
    }
}

// The fault makes the first LookupAccountNameW call fail and leaves no recorded lookup; with no
// USERDOMAIN, the controller name from NetGetDCName is the system asked, and its buffer is freed
// once.
TEST_F(NetNameInfoTest, DomainControllerIsTheLastResort) {
    accounts();
    sim::joinDomain(u"CORP");
    sim::unsetEnv(u"USERDOMAIN");
    // The local lookup fails (say the computer's trust is broken); the controller answers.
    sim::addFault({"LookupAccountNameW", std::nullopt, 1, ERROR_NONE_MAPPED});
    NetNameInfo info;
    EXPECT_TRUE(info.Resolve(u"bob"));
    EXPECT_EQ(info.kind, NetNameInfo::DomainUser);
    EXPECT_EQ(info.domain, u"\\\\DC1") << "the system asked, as the controller lookup named it";
    EXPECT_EQ(sim::accountLookups(), (Lookups{{u"\\\\DC1", u"bob"}}));
    EXPECT_EQ(sim::callCount("NetApiBufferFree"), 1u);
}

// With neither USERDOMAIN nor a controller, only the local lookup runs, although NetGetDCName is
// still tried once.
TEST_F(NetNameInfoTest, NoSecondSystemWithoutUserDomainOrController) {
    accounts();
    sim::unsetEnv(u"USERDOMAIN");
    NetNameInfo info;
    EXPECT_FALSE(info.Resolve(u"bob"));
    EXPECT_EQ(sim::accountLookups().size(), 1u);
    EXPECT_EQ(sim::callCount("NetGetDCName"), 1u);
    EXPECT_EQ(sim::callCount("NetApiBufferFree"), 1u) << "freed also when the call delivered nothing";

    // A prefixed name goes straight to its domain: neither USERDOMAIN nor the controller is asked.
    sim::clearCalls();
    EXPECT_FALSE(info.Resolve(u"OTHER\\bob"));
    EXPECT_EQ(sim::callCount("GetEnvironmentVariableW"), 0u);
    EXPECT_EQ(sim::callCount("NetGetDCName"), 0u);
}

// Without a readable computer name, TESTPC is not recognized as this computer's prefix, so the
// name is looked up whole and classified by the domain the lookup reports.
TEST_F(NetNameInfoTest, UnreadableComputerNameMakesEveryPrefixADomain) {
    accounts();
    sim::setComputerName(std::nullopt);
    sim::unsetEnv(u"USERDOMAIN");
    NetNameInfo info;
    // Looked up with its prefix; the referenced domain TESTPC differs from the empty name read.
    EXPECT_TRUE(info.Resolve(u"TESTPC\\alice"));
    EXPECT_EQ(info.kind, NetNameInfo::DomainUser);
    EXPECT_EQ(sim::accountLookups(), (Lookups{{u"", u"TESTPC\\alice"}}));
}

// Each successful Resolve replaces the SID held before; a failed Resolve clears kind, name, domain
// and SID together. The SID texts are the ones the simulator assigns.
TEST_F(NetNameInfoTest, KeepsItsOwnCopyOfTheSidAndForgetsAllOnFailure) {
    accounts();
    NetNameInfo info;
    ASSERT_TRUE(info.Resolve(u"BUILTIN\\Administrators"));
    ASSERT_NE(info.sid, nullptr);
    EXPECT_EQ(sim::sidText(info.sid), u"S-1-5-32-544");
    ASSERT_TRUE(info.Resolve(u"alice"));
    EXPECT_EQ(sim::sidText(info.sid), u"S-1-5-21-1111-2222-3333-1002");
    EXPECT_FALSE(info.Resolve(u"Everyone"));
    EXPECT_EQ(info.kind, NetNameInfo::Unresolved);
    EXPECT_EQ(info.name, u"");
    EXPECT_EQ(info.domain, u"");
    EXPECT_EQ(info.sid, nullptr);
}

// Set always takes the new kind, name and domain; whether it then holds a SID depends only on
// whether the copy could be made.
TEST_F(NetNameInfoTest, SetHoldsNoSidWhenItCannotBeCopied) {
    NetNameInfo source;
    ASSERT_TRUE(source.Resolve(u"BUILTIN\\Users"));

    struct SidCase {
        const char* title;
        const char* failing;  // simulated call made to fail, if any
        bool nullSid;
        bool held;
    };
    const SidCase cases[] = {
        {"copied", nullptr, false, true},
        {"no length", "GetLengthSid", false, false},
        {"copy fails", "CopySid", false, false},
        {"null SID releases the old one", nullptr, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        NetNameInfo info;
        // The first Set holds a copy, so each case shows whether the second Set gives it up.
        info.Set(NetNameInfo::LocalUser, u"old", u"OLD", source.sid);
        // The fault is added after the reset, so it hits only the second Set.
        sim::reset();
        if (c.failing) sim::failCall(c.failing, ERROR_INVALID_PARAMETER);
        info.Set(NetNameInfo::DomainGroup, u"n", u"D", c.nullSid ? nullptr : source.sid);
        EXPECT_EQ(info.kind, NetNameInfo::DomainGroup);
        EXPECT_EQ(info.name, u"n");
        EXPECT_EQ(info.domain, u"D");
        EXPECT_EQ(info.sid != nullptr, c.held);
        if (c.held) {
            // The copy is a different block that carries the same SID text.
            EXPECT_NE(info.sid, source.sid);
            EXPECT_EQ(sim::sidText(info.sid), u"S-1-5-32-545");
        }
    }
}
