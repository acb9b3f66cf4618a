// The mail service's password in the LSA's private data store.
#include <functional>

#include "database_server/password_store.h"
#include "database_server/sorrelane.h"
#include "test_support.h"

namespace {

using Lines = std::vector<std::u16string>;

const std::u16string kMail64 = u"Software\\Marrowdale\\Applications\\Fennicor Veltrane\\MailService";
const std::u16string kMail32 = u"Software\\Wow6432Node\\Marrowdale\\Applications\\Fennicor Veltrane\\MailService";
const UUID kGuid{0x1A2B3C4D, 0x5E6F, 0x4A0B, {0x8C, 0x9D, 0xAE, 0xBF, 0xC0, 0xD1, 0xE2, 0xF3}};
const std::u16string kGuidText = u"1a2b3c4d-5e6f-4a0b-8c9d-aebfc0d1e2f3";
const std::u16string kGenerating = u"SetPassword: (0) Generating a new password GUID...";
const std::u16string kPassword = u"p[a]s{s} w\u00f6rd;$";

bool isLowerGuidText(const std::u16string& s) {
    if (s.size() != 36) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen != (s[i] == u'-')) return false;
        if (!hyphen && !((s[i] >= u'0' && s[i] <= u'9') || (s[i] >= u'a' && s[i] <= u'f'))) return false;
    }
    return true;
}

}  // namespace

class SetPasswordTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        session = sim::newDeferredSession();
        sim::setProperty(session, u"CustomActionData", kPassword);
    }
    void TearDown() override {
        for (const auto& line : sim::logLines())
            EXPECT_EQ(line.find(u"w\u00f6rd"), std::u16string::npos) << "the password reached the log";
        SimTest::TearDown();
    }
    std::optional<std::u16string> keyName(const std::u16string& path = kMail64) {
        return sim::regString(HKEY_LOCAL_MACHINE, path, u"Password");
    }
};

TEST_F(SetPasswordTest, RollbackDoesNothing) {
    sim::setRunMode(session, MSIRUNMODE_ROLLBACK, true);
    EXPECT_EQ(SetPassword(session), 0u);
    EXPECT_EQ(sim::logLines(), Lines{});
    ASSERT_EQ(sim::calls().size(), 1u);
    EXPECT_EQ(sim::calls()[0].fn, "MsiGetMode") << "nothing is read, written or stored";
    EXPECT_EQ(sim::lsaSecretCount(), 0u);
}

TEST_F(SetPasswordTest, FirstRunMakesTheKeyNameLaterRunsReuseIt) {
    EXPECT_EQ(SetPassword(session), 0u);
    EXPECT_EQ(sim::logLines(), Lines{kGenerating});
    const auto name = keyName();
    ASSERT_TRUE(name);
    EXPECT_TRUE(isLowerGuidText(*name)) << utf8(*name);
    EXPECT_EQ(sim::regValue(HKEY_LOCAL_MACHINE, kMail64, u"Password")->type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(sim::regValue(HKEY_LOCAL_MACHINE, kMail64, u"Password")->data.size(), (36u + 1) * 2);
    EXPECT_EQ(sim::lsaSecret(*name), kPassword);
    EXPECT_EQ(sim::lsaSecretCount(), 1u);
    EXPECT_FALSE(sim::regKeyExists(HKEY_LOCAL_MACHINE, kMail32)) << "a 32-bit process under WOW64 uses the 64-bit view";

    sim::clearCalls();
    const MSIHANDLE second = sim::newDeferredSession();
    sim::setProperty(second, u"CustomActionData", u"changed");
    EXPECT_EQ(SetPassword(second), 0u);
    EXPECT_EQ(sim::logLines(), Lines{kGenerating}) << "no new line on the second run";
    EXPECT_EQ(sim::callCount("UuidCreate"), 0u);
    EXPECT_EQ(keyName(), name);
    EXPECT_EQ(sim::lsaSecret(*name), u"changed") << "the secret is replaced in place";
    EXPECT_EQ(sim::lsaSecretCount(), 1u);
}

TEST_F(SetPasswordTest, KeyNameFromUuidCreate) {
    for (RPC_STATUS answer : {RPC_S_OK, RPC_S_UUID_LOCAL_ONLY}) {
        SetUp();
        sim::setUuidAnswer(answer, kGuid);
        EXPECT_EQ(SetPassword(session), 0u) << answer;
        EXPECT_EQ(keyName(), kGuidText) << answer;
        EXPECT_EQ(sim::lsaSecret(kGuidText), kPassword) << answer;
        EXPECT_EQ(sim::liveRpcStrings(), 0u);
    }
}

TEST_F(SetPasswordTest, PasswordIsStoredExactly) {
    for (const std::u16string& password :
         {std::u16string(), std::u16string(u"  padded ;$ "), std::u16string(kLsaMaxChars, u'x')}) {
        SetUp();
        sim::setUuidAnswer(RPC_S_OK, kGuid);
        sim::setProperty(session, u"CustomActionData", password);
        EXPECT_EQ(SetPassword(session), 0u) << password.size();
        ASSERT_TRUE(sim::lsaSecret(kGuidText)) << "an empty password is stored as an empty secret, not deleted";
        EXPECT_EQ(*sim::lsaSecret(kGuidText), password) << password.size();
    }
}

TEST_F(SetPasswordTest, ExistingPasswordValue) {
    struct Case {
        const char* what;
        std::function<void()> value;
        std::u16string name;  // the key name used and kept
        bool generates;
    } cases[] = {
        {"a key name of the own", [] { sim::regSetString(HKEY_LOCAL_MACHINE, kMail64, u"Password", u"Mail{Key}"); },
         u"Mail{Key}", false},
        {"expandable text", [] {
             sim::regSetString(HKEY_LOCAL_MACHINE, kMail64, u"Password", u"%USERNAME%-key", REG_EXPAND_SZ);
         },
         u"tester-key", false},
        {"another type is no name", [] { sim::regSetDword(HKEY_LOCAL_MACHINE, kMail64, u"Password", 7); }, kGuidText,
         true},
        {"only in the 32-bit view", [] { sim::regSetString(HKEY_LOCAL_MACHINE, kMail32, u"Password", u"old"); },
         kGuidText, true},
        // The store refuses an empty name: an empty value names nothing.
        {"an empty value", [] { sim::regSetValue(HKEY_LOCAL_MACHINE, kMail64, u"Password", REG_SZ, {}); }, kGuidText,
         true},
        {"only a terminator", [] { sim::regSetString(HKEY_LOCAL_MACHINE, kMail64, u"Password", u""); }, kGuidText,
         true},
        {"empty expandable text", [] {
             sim::regSetString(HKEY_LOCAL_MACHINE, kMail64, u"Password", u"", REG_EXPAND_SZ);
         },
         kGuidText, true},
    };
    for (const auto& c : cases) {
        SetUp();
        sim::setUuidAnswer(RPC_S_OK, kGuid);
        c.value();
        EXPECT_EQ(SetPassword(session), 0u) << c.what;
        EXPECT_EQ(sim::logLines(), c.generates ? Lines{kGenerating} : Lines{}) << c.what;
        EXPECT_EQ(sim::lsaSecret(c.name), kPassword) << c.what;
        if (c.generates) {
            EXPECT_EQ(sim::regValue(HKEY_LOCAL_MACHINE, kMail64, u"Password")->type, static_cast<DWORD>(REG_SZ))
                << c.what;
            EXPECT_EQ(keyName(), kGuidText) << c.what;
        }
    }
}

TEST_F(SetPasswordTest, Failures) {
    struct Case {
        const char* what;
        std::function<void()> fault;
        UINT status;
        Lines lines;
        bool keyNameWritten;
    } cases[] = {
        {"CustomActionData unreadable",
         [] { sim::failCallWithArg("MsiGetPropertyW", u"CustomActionData", ERROR_INVALID_HANDLE); }, 6,
         {u"SetPassword: (6) Could not retrieve CustomActionData property!"}, false},
        {"product key cannot be created",
         [] { sim::regDenyAccess(HKEY_LOCAL_MACHINE, u"Software\\Marrowdale\\Applications", KEY_CREATE_SUB_KEY); },
         1603, {u"SetPassword: (5) Could not create MailService registry key."}, false},
        {"product key cannot be written",
         [] {
             sim::regDenyAccess(HKEY_LOCAL_MACHINE, u"Software\\Marrowdale\\Applications\\Fennicor Veltrane",
                                KEY_SET_VALUE);
         },
         1603, {u"SetPassword: (5) Could not create MailService registry key."}, false},
        {"MailService cannot be created",
         [] { sim::failCallWithArg("RegCreateKeyExW", u"MailService", ERROR_ACCESS_DENIED); }, 1603,
         {u"SetPassword: (5) Could not create MailService registry key."}, false},
        {"no GUID without a network address",
         [] {
             sim::setUuidAnswer(RPC_S_UUID_NO_ADDRESS, kGuid);
             sim::setLastError(1739);
         },
         1603, {u"SetPassword: (1739) Generating a new password GUID...",
                u"SetPassword: (1739) Could not generate a new GUID to use in the LSA!"},
         false},
        {"GUID without its text",
         [] { sim::failCall("UuidToStringW", RPC_S_OUT_OF_MEMORY); }, 1603,
         {kGenerating, u"SetPassword: (0) Could not generate a new GUID to use in the LSA!"}, false},
        {"Password cannot be written",
         [] { sim::failCallWithArg("RegSetValueExW", u"Password", ERROR_ACCESS_DENIED); }, 1603,
         {kGenerating, u"SetPassword: (5) Could not write to the MailService registry key!"}, false},
        {"caller without the right to create secrets", [] { sim::setMayCreateSecrets(false); }, 1603,
         {kGenerating, u"SetPassword: (2147942405) Could not set private data in the LSA!"}, true},
        {"policy cannot be opened", [] { sim::failCall("LsaOpenPolicy", STATUS_NO_MEMORY); }, 1603,
         {kGenerating, u"SetPassword: (2147942408) Could not set private data in the LSA!"}, true},
        {"store fails", [] { sim::failCall("LsaStorePrivateData", STATUS_ACCESS_DENIED); }, 1603,
         {kGenerating, u"SetPassword: (2147942405) Could not set private data in the LSA!"}, true},
    };
    for (const auto& c : cases) {
        SetUp();
        sim::setUuidAnswer(RPC_S_OK, kGuid);
        c.fault();
        EXPECT_EQ(SetPassword(session), c.status) << c.what;
        EXPECT_EQ(sim::logLines(), c.lines) << c.what;
        EXPECT_EQ(sim::lsaSecretCount(), 0u) << c.what;
        EXPECT_EQ(keyName().has_value(), c.keyNameWritten) << c.what << ": a written key name stays";
        EXPECT_EQ(sim::openRegHandles(), 0u) << c.what;
        EXPECT_EQ(sim::openLsaHandles(), 0u) << c.what;
        EXPECT_EQ(sim::liveRpcStrings(), 0u) << c.what;
    }
}

// A text longer than the LSA's 16-bit lengths can describe is never stored
// cut or with a wrapped length.
TEST_F(SetPasswordTest, TextsTooLongForTheLsa) {
    sim::setProperty(session, u"CustomActionData", std::u16string(kLsaMaxChars + 1, u'x'));
    EXPECT_EQ(SetPassword(session), 1603u);
    EXPECT_EQ(sim::logLines(),
              Lines{u"SetPassword: (1603) The password is longer than the LSA can store; nothing was stored."});
    EXPECT_FALSE(sim::regKeyExists(HKEY_LOCAL_MACHINE, kMail64)) << "nothing is written for it";

    SetUp();
    sim::regSetString(HKEY_LOCAL_MACHINE, kMail64, u"Password", std::u16string(kLsaMaxChars + 1, u'k'));
    EXPECT_EQ(SetPassword(session), 1603u);
    EXPECT_EQ(sim::logLines(), Lines{u"SetPassword: (1603) The LSA key name in the MailService registry key is too "
                                     u"long; nothing was stored."});
    EXPECT_EQ(sim::callCount("LsaOpenPolicy"), 0u);

    for (const auto& [name, data] : {std::pair{std::u16string(kLsaMaxChars + 1, u'k'), std::u16string(u"x")},
                                     std::pair{std::u16string(u"k"), std::u16string(65536 + 2, u'x')}}) {
        SetUp();
        try {
            StoreLsaPrivateData(name, SecretText(data.c_str(), data.size()));
            ADD_FAILURE() << "stored a text of " << data.size() << " characters";
        } catch (const ComError& error) {
            EXPECT_EQ(static_cast<DWORD>(error.Error()), 0x80070057u);
        }
        EXPECT_EQ(sim::callCount("LsaOpenPolicy"), 0u);
        EXPECT_EQ(sim::lsaSecretCount(), 0u);
    }
}

TEST_F(SetPasswordTest, CountedStringsAreWipedAfterTheStore) {
    for (bool storeFails : {false, true}) {
        SetUp();
        if (storeFails) sim::failCall("LsaStorePrivateData", STATUS_ACCESS_DENIED);
        SetPassword(session);
        ASSERT_EQ(sim::lsaStores().size(), 1u);
        const auto& store = sim::lsaStores()[0];
        EXPECT_EQ(store.keyName.length, 72u);
        EXPECT_EQ(store.keyName.maximumLength, 74u);
        EXPECT_EQ(store.data.length, kPassword.size() * 2);
        EXPECT_EQ(store.data.maximumLength, kPassword.size() * 2 + 2);
        EXPECT_TRUE(store.data.terminated && store.keyName.terminated);
        for (const auto* text : {&store.keyName, &store.data}) {
            bool wiped = false;
            for (const auto& block : sim::wipedBlocks())
                wiped = wiped || (block.start == text->buffer && block.bytes == text->maximumLength);
            EXPECT_TRUE(wiped) << "a buffer handed to the LSA was freed unwiped, store fails: " << storeFails;
        }
    }
}

TEST_F(SetPasswordTest, RegistryViews) {
    struct Case {
        const char* what;
        bool windows64, process32;
        std::u16string used, untouched;
    } cases[] = {
        {"32-bit process under WOW64", true, true, kMail64, kMail32},
        {"64-bit process", true, false, kMail64, kMail32},
        {"32-bit Windows", false, true, kMail64, kMail32},
    };
    for (const auto& c : cases) {
        SetUp();
        sim::setMachine(c.windows64, c.process32);
        sim::regSetString(HKEY_LOCAL_MACHINE, c.untouched, u"Password", u"other view");
        sim::setUuidAnswer(RPC_S_OK, kGuid);
        EXPECT_EQ(SetPassword(session), 0u) << c.what;
        EXPECT_EQ(keyName(c.used), kGuidText) << c.what;
        EXPECT_EQ(keyName(c.untouched), u"other view") << c.what;
    }
}
