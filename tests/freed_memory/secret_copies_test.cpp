// No copy of a password, plain or scrambled, is left in memory that the
// password actions free: every block is searched as it is freed.
#include <functional>
#include <new>

#include "archive_server_setup/brasktorn.h"
#include "database_server/password_store.h"
#include "database_server/sorrelane.h"
#include "freed_memory.h"
#include "sim/process.h"
#include "test_support.h"

namespace {

const std::u16string kMail64 = u"Software\\Marrowdale\\Applications\\Fennicor Veltrane\\MailService";
const std::u16string kMail32 = u"Software\\Wow6432Node\\Marrowdale\\Applications\\Fennicor Veltrane\\MailService";
const std::u16string kLead = u"0123456789";  // the ten characters before an old password
// One long enough to live on the heap in every string, one short enough to
// live inside a string object.
const std::u16string kPasswords[] = {u"Long-Secret-Password-4711!", u"Sh0rt!"};

std::string utf16Bytes(const std::u16string& text) {
    const std::vector<BYTE> bytes = sim::utf16Bytes(text, false);
    return std::string(bytes.begin(), bytes.end());
}

std::string lowBytes(const std::u16string& text) {
    std::string bytes;
    for (char16_t c : text) bytes.push_back(static_cast<char>(c & 0xFF));
    return bytes;
}

std::vector<freed_memory::Pattern> patternsOf(const std::u16string& password, const std::u16string& scrambled = {}) {
    std::vector<freed_memory::Pattern> patterns{{"the password (UTF-16)", utf16Bytes(password)},
                                                {"the password (8-bit)", lowBytes(password)}};
    if (!scrambled.empty()) patterns.push_back({"the scrambled password", utf16Bytes(scrambled)});
    return patterns;
}

// The action's findings: every freed block that held a pattern.
std::string findingsOf(const std::function<void()>& action, const std::vector<freed_memory::Pattern>& patterns) {
    freed_memory::arm(patterns);
    action();
    std::string text;
    for (const auto& f : freed_memory::disarm())
        text += f.pattern + " in a freed block of " + std::to_string(f.blockBytes) + " bytes; ";
    return text;
}

// The stored form of an old value: character i with table entry i mod 18.
std::u16string scramble(const std::u16string& plain) {
    const DWORD table[] = {PASSWORD_KEY_STREAM};
    std::u16string stored;
    for (std::size_t i = 0; i < plain.size(); ++i)
        stored.push_back(static_cast<char16_t>(plain[i] ^ (table[i % 18] & 0xFFFF)));
    return stored;
}

}  // namespace

class SecretCopiesTest : public SimTest {};

// The watch itself: a copy freed unwiped is found.
TEST_F(SecretCopiesTest, AnUnwipedCopyIsFound) {
    const std::u16string secret = kPasswords[0];
    EXPECT_NE(findingsOf([&] { std::u16string copy = secret + u"."; }, patternsOf(secret)), "");
    EXPECT_NE(findingsOf([&] { std::string copy = lowBytes(secret) + "."; }, patternsOf(secret)), "");
}

TEST_F(SecretCopiesTest, SetPassword) {
    struct Case {
        const char* what;
        std::function<void()> setup;
        UINT status;
    } cases[] = {
        {"first run", [] {}, 0},
        {"existing key name", [] { sim::regSetString(HKEY_LOCAL_MACHINE, kMail64, u"Password", u"Mail-Key"); }, 0},
        {"store refused", [] { sim::failCall("LsaStorePrivateData", STATUS_ACCESS_DENIED); }, 1603},
        {"policy refused", [] { sim::setMayCreateSecrets(false); }, 1603},
        {"no MailService key", [] { sim::failCallWithArg("RegCreateKeyExW", u"MailService", ERROR_ACCESS_DENIED); },
         1603},
        {"an exception in the store",
         [] { sim::addFault({"LsaStorePrivateData", std::nullopt, 0, 0, sim::throwing(std::bad_alloc())}); }, 1603},
    };
    for (const auto& password : kPasswords) {
        for (const auto& c : cases) {
            SetUp();
            const MSIHANDLE deferred = sim::newDeferredSession();
            sim::setProperty(deferred, u"CustomActionData", password);
            c.setup();
            UINT status = 0;
            EXPECT_EQ(findingsOf([&] { status = SetPassword(deferred); }, patternsOf(password)), "")
                << c.what << ", " << utf8(password);
            EXPECT_EQ(status, c.status) << c.what;
        }
    }
    // A password too long for the store is refused: its copies go too.
    const std::u16string tooLong(kLsaMaxChars + 1, u'p');
    const MSIHANDLE deferred = sim::newDeferredSession();
    sim::setProperty(deferred, u"CustomActionData", tooLong);
    EXPECT_EQ(findingsOf([&] { SetPassword(deferred); }, patternsOf(tooLong)), "");
}


TEST_F(SecretCopiesTest, UpgradePassword) {
    struct Case {
        const char* what;
        std::function<void(const std::u16string& stored)> setup;
        UINT status;
    } cases[] = {
        {"value in the 64-bit view",
         [](const std::u16string& stored) { sim::regSetString(HKEY_LOCAL_MACHINE, kMail64, u"Custom", stored); }, 0},
        {"expandable value",
         [](const std::u16string& stored) {
             sim::regSetString(HKEY_LOCAL_MACHINE, kMail64, u"Custom", stored, REG_EXPAND_SZ);
         },
         0},
        {"empty 64-bit value, the 32-bit one read",
         [](const std::u16string& stored) {
             sim::regSetString(HKEY_LOCAL_MACHINE, kMail64, u"Custom", u"");
             sim::regSetString(HKEY_LOCAL_MACHINE, kMail32, u"Custom", stored);
         },
         0},
        {"property cannot be set",
         [](const std::u16string& stored) {
             sim::regSetString(HKEY_LOCAL_MACHINE, kMail64, u"Custom", stored);
             sim::failCallWithArg("MsiSetPropertyW", u"DBS_PASSWORD", ERROR_INVALID_HANDLE);
         },
         1603},
        {"an exception while the property is set",
         [](const std::u16string& stored) {
             sim::regSetString(HKEY_LOCAL_MACHINE, kMail64, u"Custom", stored);
             sim::addFault({"MsiSetPropertyW", u"DBS_PASSWORD", 0, 0, sim::throwing(std::bad_alloc())});
         },
         1603},
    };
    for (const auto& password : kPasswords) {
        for (const auto& c : cases) {
            SetUp();
            const std::u16string stored = scramble(kLead + password);
            c.setup(stored);
            UINT status = 0;
            EXPECT_EQ(findingsOf([&] { status = UpgradePassword(session); }, patternsOf(password, stored.substr(10))),
                      "")
                << c.what << ", " << utf8(password);
            EXPECT_EQ(status, c.status) << c.what;
            if (c.status == 0) {
                EXPECT_EQ(sim::property(session, u"DBS_PASSWORD"), password) << c.what;
            }
        }
    }
}

// The archive-server wizard's passwords travel in CustomActionData, are cut
// into fields and quoted onto the wizard's command line: no step leaves a copy.
TEST_F(SecretCopiesTest, SetupArchiveServerSilent) {
    const std::u16string kProduct32 = u"Software\\Wow6432Node\\Marrowdale\\Applications\\Fennicor Veltrane";
    struct Case {
        const char* what;
        std::function<void()> setup;
        UINT status;
        std::size_t fields = 10;
        std::size_t separators = 9;
    } cases[] = {
        {"the wizard runs", [] { sim::addProgram(u"D:\\Archive\\Vornacle.exe", [](const std::u16string&) { return 0u; }); },
         0},
        {"the wizard cannot be started", [] {}, 1603},
        {"the settings cannot be written",
         [&] { sim::failCallWithArg("RegCreateKeyExW", kProduct32, ERROR_ACCESS_DENIED); }, 1603},
        {"an exception while the wizard is started",
         [] { sim::addFault({"CreateProcessW", std::nullopt, 0, 0, sim::throwing(std::bad_alloc())}); }, 1603},
        {"too few fields", [] {}, 1603, 9},
        {"too many fields", [] {}, 1603, 11},
        // Ten fields but ten separators: the wizard is there, yet not started.
        {"a password that holds the separator, no language",
         [] { sim::addProgram(u"D:\\Archive\\Vornacle.exe", [](const std::u16string&) { return 0u; }); }, 1603, 10,
         10},
    };
    for (const auto& [admin, sql] : {std::pair{kPasswords[0], kPasswords[1]}, std::pair{kPasswords[1], kPasswords[0]}}) {
        for (const auto& c : cases) {
            SetUp();
            const MSIHANDLE deferred = sim::newDeferredSession();
            std::u16string data = u"D:\\Archive\\;$D:\\Data;$" + admin + u";$sa;$" + sql + u";$;$;$Win;$;$de";
            if (c.fields == 9) data.resize(data.size() - 2);  // no language after the last separator
            if (c.fields == 11) data += u";$extra";
            if (c.separators == 10) {  // ";$" inside the admin password, no language after the last separator
                data.insert(data.find(admin) + admin.size(), u";$pw");
                data.resize(data.size() - 2);
            }
            sim::setProperty(deferred, u"CustomActionData", data);
            c.setup();
            UINT status = 0;
            std::vector<freed_memory::Pattern> patterns = patternsOf(admin);
            for (auto& p : patternsOf(sql)) patterns.push_back(p);
            EXPECT_EQ(findingsOf([&] { status = SetupArchiveServerSilent(deferred); }, patterns), "")
                << c.what << ", " << utf8(admin);
            EXPECT_EQ(status, c.status) << c.what;
        }
    }
}
