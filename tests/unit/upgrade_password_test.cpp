// The old scrambled password carried into DBS_PASSWORD, and its removal on commit.
#include <functional>

#include "database_server/password_key_stream.h"
#include "database_server/sorrelane.h"
#include "test_support.h"

namespace {

using Lines = std::vector<std::u16string>;

// The 64-bit registry path. kMail32 below is the same key under Wow6432Node, which is read only
// when the simulated process runs 32-bit under WOW64.
const std::u16string kMail64 = u"Software\\Marrowdale\\Applications\\Fennicor Veltrane\\MailService";
const std::u16string kMail32 = u"Software\\Wow6432Node\\Marrowdale\\Applications\\Fennicor Veltrane\\MailService";
// Any ten characters work here: the second case of UnscramblesTheOldPassword uses "#lead# {x}"
// instead.
const std::u16string kLead = u"0123456789";  // the ten characters before the password
// The only line logged on success; it names the property, never its value.
const Lines kPublished = {u"gbSetProperty: (0) DBS_PASSWORD"};

// The scramble, written from the build's table: character i with entry i mod 18.
std::u16string scramble(const std::u16string& plain) {
    // The entries come from the build's macro. Only the low 16 bits of each entry are XORed with a
    // UTF-16 unit.
    const DWORD table[] = {PASSWORD_KEY_STREAM};
    std::u16string stored;
    for (std::size_t i = 0; i < plain.size(); ++i)
        stored.push_back(static_cast<char16_t>(plain[i] ^ (table[i % 18] & 0xFFFF)));
    // A unit that scrambles to zero would cut the REG_SZ short when stored, so test passwords must
    // avoid one.
    EXPECT_EQ(stored.find(u'\0'), std::u16string::npos) << "the stored form must be a whole REG_SZ";
    return stored;
}

void storeOld(const std::u16string& path, const std::u16string& plain) {
    // The scrambled string is always stored under the value name "Custom".
    sim::regSetString(HKEY_LOCAL_MACHINE, path, u"Custom", scramble(plain));
}

// Writes the four values the commit tests track. The commit removes Custom, Service and RegPath,
// and Password stays.
void oldValues(const std::u16string& path) {
    storeOld(path, kLead + u"old");
    sim::regSetString(HKEY_LOCAL_MACHINE, path, u"Service", u"MailSvc");
    sim::regSetString(HKEY_LOCAL_MACHINE, path, u"RegPath", u"Software\\Old");
    sim::regSetString(HKEY_LOCAL_MACHINE, path, u"Password", u"key-name");
}

}  // namespace

class UpgradePasswordTest : public SimTest {
protected:
    void TearDown() override {
        // Every plaintext password in these tests contains "secret", so any log line that shows a
        // password fails the test.
        for (const auto& line : sim::logLines()) EXPECT_EQ(line.find(u"secret"), std::u16string::npos) << utf8(line);
        SimTest::TearDown();
    }
};

TEST_F(UpgradePasswordTest, KeyStreamWrapsAfterEighteenEntries) {
    const DWORD table[] = {PASSWORD_KEY_STREAM};
    PasswordKeyStream keys;
    // Forty calls to Next pass the end of the 18 entries twice. After that, Wrap returns entry 0
    // and restarts the stream, so the next call to Next gives entry 1.
    ASSERT_EQ(keys.entries.size(), 18u);
    for (std::size_t i = 0; i < 40; ++i) EXPECT_EQ(keys.Next(), table[i % 18]) << i;
    EXPECT_EQ(keys.Wrap(), table[0]);
    EXPECT_EQ(keys.Next(), table[1]);
}

TEST_F(UpgradePasswordTest, UnscramblesTheOldPassword) {
    struct Case {
        std::u16string plain, password;
    } cases[] = {
        {kLead + u"secret", u"secret"},
        {u"#lead# {x}" + std::u16string(u"secret[1]{2} \u00e9\u20ac"), u"secret[1]{2} \u00e9\u20ac"},
        // Past 18 characters the table starts again from its first entry.
        {kLead + u"secret-abcdefghijklmnopqrstuvwxyz", u"secret-abcdefghijklmnopqrstuvwxyz"},
        // A character that unscrambles to NUL ends the password.
        {kLead + u"secret" + std::u16string(1, u'\0') + u"tail", u"secret"},
    };
    for (const auto& c : cases) {
        // Each row gets a fresh machine and a fresh session with "typed" already set, so a row
        // only passes if the old password replaces it.
        SetUp();
        sim::setProperty(session, u"DBS_PASSWORD", u"typed");
        storeOld(kMail64, c.plain);
        // Writes are denied only after storing, which shows that unscrambling needs read access
        // alone.
        denyMachineWrites();
        EXPECT_EQ(UpgradePassword(session), 0u) << utf8(c.password);
        EXPECT_EQ(sim::logLines(), kPublished);
        // The third row checks that the characters after the eighteenth reuse the entries from the
        // first one onwards. The fourth row checks that a character unscrambling to zero ends the
        // password.
        EXPECT_EQ(sim::property(session, u"DBS_PASSWORD"), c.password);
    }
}

TEST_F(UpgradePasswordTest, ShortValues) {
    // Exactly the ten leading characters: the empty password, set (which removes the property).
    sim::setProperty(session, u"DBS_PASSWORD", u"typed");
    storeOld(kMail64, kLead);
    EXPECT_EQ(UpgradePassword(session), 0u);
    EXPECT_EQ(sim::logLines(), kPublished);
    EXPECT_EQ(sim::property(session, u"DBS_PASSWORD"), std::nullopt);

    // Fewer: no value that the old generation wrote; the property keeps what it has.
    SetUp();
    sim::setProperty(session, u"DBS_PASSWORD", u"typed");
    // Nine characters, one fewer than the lead. This is logged with status 13, MsiSetPropertyW is
    // never called, and "typed" stays.
    storeOld(kMail64, u"012345678");
    EXPECT_EQ(UpgradePassword(session), 0u);
    EXPECT_EQ(sim::logLines(), Lines{u"UpgradePassword: (13) The old password value is too short to hold a "
                                     u"password; it is not upgraded."});
    EXPECT_EQ(sim::property(session, u"DBS_PASSWORD"), u"typed");
    EXPECT_EQ(sim::callCount("MsiSetPropertyW"), 0u);
}

TEST_F(UpgradePasswordTest, NoOldPassword) {
    struct Case {
        const char* what;
        std::function<void()> registry;
        DWORD code;
    } cases[] = {
        {"no MailService", [] { sim::regCreateKey(HKEY_LOCAL_MACHINE, u"Software\\Marrowdale"); }, 2},
        {"no Custom", [] { sim::regSetString(HKEY_LOCAL_MACHINE, kMail64, u"Service", u"x"); }, 2},
        {"empty Custom", [] { sim::regSetString(HKEY_LOCAL_MACHINE, kMail64, u"Custom", u""); }, 0},
        {"Custom of another type", [] { sim::regSetDword(HKEY_LOCAL_MACHINE, kMail64, u"Custom", 1); }, 0},
    };
    for (const auto& c : cases) {
        SetUp();
        // The second flag is the same process32 flag ReadBranchViews passes. With it false, only
        // the 64-bit path is read.
        sim::setMachine(true, false);  // one view only
        sim::setProperty(session, u"DBS_PASSWORD", u"typed");
        c.registry();
        EXPECT_EQ(UpgradePassword(session), 0u) << c.what;
        // The expected code is 2 (file not found) when the key or the value is missing, and 0 when
        // Custom exists but is empty or not a string. The one-character conversion only holds for
        // codes 0 to 9.
        EXPECT_EQ(sim::logLines(), Lines{u"UpgradePassword: (" + std::u16string(1, static_cast<char16_t>(u'0' + c.code)) +
                                         u") Could not find any old password to upgrade."})
            << c.what;
        EXPECT_EQ(sim::property(session, u"DBS_PASSWORD"), u"typed") << c.what;
    }
}

// The 64-bit value wins over the 32-bit one. The 32-bit one counts when the 64-bit key is missing
// or its value is empty, and a 64-bit process never reads it. Outside commit mode nothing is
// deleted.
TEST_F(UpgradePasswordTest, ReadBranchViews) {
    struct Case {
        const char* what;
        bool process32;
        std::function<void()> registry;
        std::optional<std::u16string> password;
    } cases[] = {
        {"WOW64: the 64-bit value wins", true,
         [] {
             storeOld(kMail64, kLead + u"secret64");
             storeOld(kMail32, kLead + u"secret32");
         },
         u"secret64"},
        {"WOW64: no 64-bit key, the 32-bit value counts", true, [] { storeOld(kMail32, kLead + u"secret32"); },
         u"secret32"},
        {"WOW64: an empty 64-bit value, the 32-bit one counts", true,
         [] {
             sim::regSetString(HKEY_LOCAL_MACHINE, kMail64, u"Custom", u"");
             storeOld(kMail32, kLead + u"secret32");
         },
         u"secret32"},
        {"64-bit process: its one view", false, [] { storeOld(kMail32, kLead + u"secret32"); }, std::nullopt},
    };
    for (const auto& c : cases) {
        SetUp();
        sim::setMachine(true, c.process32);
        c.registry();
        EXPECT_EQ(UpgradePassword(session), 0u) << c.what;
        EXPECT_EQ(sim::property(session, u"DBS_PASSWORD"), c.password) << c.what;
        EXPECT_EQ(sim::callCount("RegDeleteValueW"), 0u) << c.what;
    }
    // The 32-bit view is not read once the 64-bit one gave a value.
    SetUp();
    storeOld(kMail64, kLead + u"secret64");
    // Reading the 32-bit key would fail. Together with the count of opens below, this shows the
    // key is not even opened.
    sim::regDenyAccess(HKEY_LOCAL_MACHINE, kMail32, KEY_QUERY_VALUE);
    EXPECT_EQ(UpgradePassword(session), 0u);
    std::size_t opens = 0;
    // Both view paths end in "MailService", so this counts opens of either one; exactly one open
    // means the 64-bit key alone was opened.
    for (const auto& call : sim::calls()) opens += call.fn == "RegOpenKeyExW" && call.arg == u"MailService";
    EXPECT_EQ(opens, 1u);
}

TEST_F(UpgradePasswordTest, PropertyThatCannotBeSet) {
    storeOld(kMail64, kLead + u"secret");
    // Only the DBS_PASSWORD set fails. gbSetProperty logs status 6 (ERROR_INVALID_HANDLE), and the
    // action returns 1603, the installer's fatal error code.
    sim::failCallWithArg("MsiSetPropertyW", u"DBS_PASSWORD", ERROR_INVALID_HANDLE);
    EXPECT_EQ(UpgradePassword(session), 1603u);
    EXPECT_EQ(sim::logLines(), (Lines{u"gbSetProperty: (6) DBS_PASSWORD",
                                      u"UpgradePassword: (1603) Could not set the public password property. "
                                      u"Unexpected error, aborting installation."}));
}

// In commit mode nothing is read, published or logged. Custom, Service and RegPath are deleted in
// every view the action may write, and Password stays.
TEST_F(UpgradePasswordTest, CommitRemovesTheOldValues) {
    struct Case {
        const char* what;
        bool process32;
        std::function<void()> setup;
        bool cleans64, cleans32;
    } cases[] = {
        {"WOW64: both views", true, [] {}, true, true},
        {"64-bit process: its one view", false, [] {}, true, false},
        {"WOW64: a view refusing the deletion is skipped", true,
         [] { sim::regDenyAccess(HKEY_LOCAL_MACHINE, kMail64, KEY_SET_VALUE); }, false, true},
    };
    for (const auto& c : cases) {
        SetUp();
        sim::setMachine(true, c.process32);
        sim::setRunMode(session, MSIRUNMODE_COMMIT, true);
        oldValues(kMail64);
        oldValues(kMail32);
        c.setup();
        EXPECT_EQ(UpgradePassword(session), 0u) << c.what;
        EXPECT_EQ(sim::logLines(), Lines{}) << c.what;
        EXPECT_EQ(sim::callCount("MsiSetPropertyW"), 0u) << c.what;
        const Lines untouched{u"Custom", u"Service", u"RegPath", u"Password"};
        EXPECT_EQ(sim::regValueNames(HKEY_LOCAL_MACHINE, kMail64), c.cleans64 ? Lines{u"Password"} : untouched)
            << c.what;
        EXPECT_EQ(sim::regValueNames(HKEY_LOCAL_MACHINE, kMail32), c.cleans32 ? Lines{u"Password"} : untouched)
            << c.what;
    }
}

TEST_F(UpgradePasswordTest, CommitTriesEveryDeletion) {
    sim::setRunMode(session, MSIRUNMODE_COMMIT, true);
    sim::regSetString(HKEY_LOCAL_MACHINE, kMail64, u"Service", u"MailSvc");
    sim::regSetString(HKEY_LOCAL_MACHINE, kMail64, u"RegPath", u"x");
    sim::regSetString(HKEY_LOCAL_MACHINE, kMail32, u"RegPath", u"x");
    // The deletions run Custom, Service, RegPath in the 64-bit view, then the same three in the
    // 32-bit view. The second call, Service in the 64-bit view, is refused.
    sim::failNthCall("RegDeleteValueW", 2, ERROR_ACCESS_DENIED);
    EXPECT_EQ(UpgradePassword(session), 0u);
    Lines deleted;
    for (const auto& call : sim::calls())
        if (call.fn == "RegDeleteValueW") deleted.push_back(call.arg);
    // All six deletions are tried, even for the two Custom values that do not exist and after the
    // refusal.
    EXPECT_EQ(deleted, (Lines{u"Custom", u"Service", u"RegPath", u"Custom", u"Service", u"RegPath"}));
    EXPECT_EQ(sim::regValueNames(HKEY_LOCAL_MACHINE, kMail64), Lines{u"Service"}) << "only the refused one stays";
    EXPECT_EQ(sim::regValueNames(HKEY_LOCAL_MACHINE, kMail32), Lines{});

    // Without MailService in any view: nothing to do, nothing logged.
    SetUp();
    // After a fresh SetUp no MailService key exists in either view, so commit mode deletes nothing
    // and logs nothing.
    sim::setRunMode(session, MSIRUNMODE_COMMIT, true);
    EXPECT_EQ(UpgradePassword(session), 0u);
    EXPECT_EQ(sim::logLines(), Lines{});
    EXPECT_EQ(sim::callCount("RegDeleteValueW"), 0u);
}
