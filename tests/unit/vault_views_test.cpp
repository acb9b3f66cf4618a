// The vault view upgrade: server port as a number, a view identifier for each
// view folder, and the question asked when either cannot be written.
#include "upgrade/vault_views.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "sim/files.h"
#include "support/settings_light.h"
#include "test_support.h"

namespace {

const std::u16string kUser = u"Software\\Marrowdale\\Applications\\Fennicor Veltrane";
const std::u16string kMachineVaults =
    u"Software\\Wow6432Node\\Marrowdale\\Applications\\Fennicor Veltrane\\Databases";
const std::u16string kUserVaults = kUser + u"\\Vaults";

constexpr const char* kViewId = "{6B29FC40-CA47-1067-B31D-00DD010662DA}";
constexpr const char* kVaultId = "{00112233-4455-6677-8899-AABBCCDDEEFF}";
const GUID kNewId = {0x0A1B2C3D, 0x4E5F, 0x0617, {0x28, 0x39, 0x4A, 0x5B, 0x6C, 0x7D, 0x8E, 0x9F}};
constexpr const char* kNewIdText = "{0A1B2C3D-4E5F-0617-2839-4A5B6C7D8E9F}";

std::string ini(const char* viewId, const char* vaultId = kVaultId) {
    std::string text = "[Vantrel]\r\n";
    if (viewId) text += std::string("ViewID=") + viewId + "\r\n";
    if (vaultId) text += std::string("VaultID=") + vaultId + "\r\n";
    return text;
}

// A machine vault view: its key with "ShellRoot" (and a text or number port),
// and a user vault key of the same name whose folder has both identifiers, so
// that the view is listed whatever its own folder holds.
struct View {
    std::u16string name;
    std::u16string folder;
    std::optional<std::u16string> portText;
    std::optional<DWORD> portNumber;
    std::optional<std::string> desktopIni;
};

void install(const View& v) {
    const std::u16string key = kMachineVaults + u"\\" + v.name;
    sim::regSetString(HKEY_LOCAL_MACHINE, key, u"ShellRoot", v.folder);
    if (v.portText) sim::regSetString(HKEY_LOCAL_MACHINE, key, u"ServerPort", *v.portText);
    if (v.portNumber) sim::regSetDword(HKEY_LOCAL_MACHINE, key, u"ServerPort", *v.portNumber);
    if (v.desktopIni) sim::fsWriteFile(v.folder + u"\\desktop.ini", *v.desktopIni);
    sim::regSetString(HKEY_CURRENT_USER, kUserVaults + u"\\" + v.name, u"ShellRoot", u"C:\\Listed");
    sim::fsWriteFile(u"C:\\Listed\\desktop.ini", ini(kViewId));
}

std::optional<DWORD> port(const std::u16string& name) {
    auto value = sim::regValue(HKEY_LOCAL_MACHINE, kMachineVaults + u"\\" + name, u"ServerPort");
    if (!value || value->type != REG_DWORD || value->data.size() != 4) return std::nullopt;
    DWORD number;
    std::memcpy(&number, value->data.data(), 4);
    return number;
}

std::string question(const std::u16string& view) {
    return "Could not upgrade vault: " + utf8(view) + "\nContinue installation anyway?";
}

}  // namespace

class VaultViewsTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        sim::regCreateKey(HKEY_LOCAL_MACHINE, kMachineVaults);
        sim::setUuidAnswer(RPC_S_OK, kNewId);
        recordQuestions();
    }
    // Questions are kept in `asked` and answered with `answer`.
    void recordQuestions() {
        sim::setMessageReply([this](const sim::Message& m) {
            if (m.type == INSTALLMESSAGE_INFO) return 0;
            asked.push_back({m.type, utf8(m.logText)});
            return answer;
        });
    }
    std::vector<std::string> log() const {
        std::vector<std::string> lines;
        for (const auto& line : sim::logLines()) lines.push_back(utf8(line));
        return lines;
    }
    struct Asked {
        INSTALLMESSAGE type;
        std::string text;  // as the installer shows it
    };
    std::vector<Asked> asked;
    int answer = IDYES;
};

TEST_F(VaultViewsTest, NothingToDo) {
    EXPECT_EQ(Heliomark(session), 0u);
    EXPECT_EQ(log(), std::vector<std::string>{"Heliomark: (0) No local shared views found."});

    install({u"Done", u"C:\\Views\\Done", std::nullopt, 8080, ini(kViewId)});
    install({u"NoPort", u"C:\\Views\\NoPort", std::nullopt, std::nullopt, ini(kViewId)});
    sim::regSetString(HKEY_LOCAL_MACHINE, kMachineVaults + u"\\Expand", u"ServerPort", u"80", REG_EXPAND_SZ);
    install({u"Expand", u"C:\\Views\\Expand", std::nullopt, std::nullopt, ini(kViewId)});
    // The user's own vault key is not the upgrade's, even with a port as text.
    sim::regSetString(HKEY_CURRENT_USER, kUserVaults + u"\\UserOnly", u"ShellRoot", u"C:\\Listed");
    sim::regSetString(HKEY_CURRENT_USER, kUserVaults + u"\\UserOnly", u"ServerPort", u"8080");
    sim::clearCalls();
    EXPECT_EQ(Heliomark(session), 0u);
    const std::vector<std::string> expected = {
        "Heliomark: (0) No local shared views found.",
        "Heliomark: (0) Checking file vault view 'Done'...",
        "Heliomark: (0) Checking file vault view 'Expand'...",
        "Heliomark: (0) Checking file vault view 'NoPort'...",
        "Heliomark: (0) Checking file vault view 'Done'...",
        "Heliomark: (0) Checking file vault view 'Expand'...",
        "Heliomark: (0) Checking file vault view 'NoPort'...",
        "Heliomark: (0) Checking file vault view 'UserOnly'...",
        "Heliomark: (0) All done.",
    };
    EXPECT_EQ(log(), expected) << "views of both locations are handled; the user's only view has no machine key";
    EXPECT_EQ(sim::callCount("RegSetValueExW"), 0u);
    EXPECT_EQ(sim::callCount("WritePrivateProfileStringW"), 0u);
    EXPECT_EQ(sim::callCount("UuidCreate"), 0u);
    EXPECT_EQ(port(u"Done"), 8080u);
    EXPECT_EQ(sim::regValue(HKEY_LOCAL_MACHINE, kMachineVaults + u"\\Expand", u"ServerPort")->type,
              static_cast<DWORD>(REG_EXPAND_SZ));
    EXPECT_EQ(sim::regValue(HKEY_CURRENT_USER, kUserVaults + u"\\UserOnly", u"ServerPort")->type,
              static_cast<DWORD>(REG_SZ));
    EXPECT_TRUE(asked.empty());
}

// A text whose leading number is a port becomes that number; any other text
// stays as it is, and the view still gets its view identifier.
TEST_F(VaultViewsTest, PortTextBecomesANumberWhenItIsAPort) {
    const std::pair<std::u16string, std::optional<DWORD>> cases[] = {
        {u"8080", 8080},          {u" 8080x", 8080},        {u"\t+12", 12},          {u"1", 1},
        {u"65535", 65535},        {u"0", std::nullopt},     {u"65536", std::nullopt}, {u"-7", std::nullopt},
        {u"abc", std::nullopt},   {u"", std::nullopt},      {u"99999999999", std::nullopt},
        {u"-99999999999", std::nullopt},
    };
    // The name is logged as it is, brackets and braces too.
    const std::u16string view = u"Old [ProductName] {x}";
    const std::string checking = "Heliomark: (0) Checking file vault view '" + utf8(view) + "'...";
    const std::string converting = "Heliomark: (0) Converting ServerPort value to DWORD...";
    const std::string noPort = "Heliomark: (0) The ServerPort value of file vault view '" + utf8(view) +
                               "' holds no port number; it is left as it is.";
    for (const auto& [text, number] : cases) {
        SCOPED_TRACE(utf8(text));
        sim::reset();
        session = sim::newSession();
        sim::setProperty(session, u"ProductName", u"Vault system");
        sim::setUuidAnswer(RPC_S_OK, kNewId);
        install({view, u"C:\\Views\\Old", text, std::nullopt, ini(nullptr)});
        EXPECT_EQ(Heliomark(session), 0u);
        EXPECT_EQ(port(view), number);
        std::vector<std::string> expected;
        if (number) {
            expected = {checking, converting, "Heliomark: (0) Creating new View ID value...", checking,
                        "Heliomark: (0) All done."};
        } else {
            expected = {checking, converting, noPort, "Heliomark: (0) Creating new View ID value...",
                        checking, converting, noPort, "Heliomark: (0) All done."};
            EXPECT_EQ(sim::regString(HKEY_LOCAL_MACHINE, kMachineVaults + u"\\" + view, u"ServerPort"), text);
        }
        EXPECT_EQ(log(), expected) << "listed twice; the second pass changes nothing";
        GUID id{};
        EXPECT_TRUE(gbReadIniGuid(u"C:\\Views\\Old", kViewIdentifier, id)) << "the view's other steps are done";
        EXPECT_TRUE(asked.empty());
    }
}

TEST_F(VaultViewsTest, NewViewIdentifier) {
    const struct {
        const char* title;
        std::u16string folder;
        std::string before;
        RPC_STATUS uuid;
    } cases[] = {
        {"no ViewID", u"C:\\Views\\A", ini(nullptr), RPC_S_OK},
        {"a ViewID that does not read", u"C:\\Views\\A", ini("{6B29FC40-CA47}"), RPC_S_OK},
        {"a folder with a trailing backslash", u"C:\\Views\\A\\", ini(nullptr), RPC_S_OK},
        {"an identifier unique to this computer", u"C:\\Views\\A", ini(nullptr), RPC_S_UUID_LOCAL_ONLY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        sim::reset();
        session = sim::newSession();
        sim::setUuidAnswer(c.uuid, kNewId);
        install({u"A", c.folder, u"8080", std::nullopt, c.before});
        EXPECT_EQ(Heliomark(session), 0u);
        EXPECT_EQ(port(u"A"), 8080u);
        const std::vector<std::string> expected = {
            "Heliomark: (0) Checking file vault view 'A'...",
            "Heliomark: (0) Converting ServerPort value to DWORD...",
            "Heliomark: (0) Creating new View ID value...",
            "Heliomark: (0) Checking file vault view 'A'...",
            "Heliomark: (0) All done.",
        };
        EXPECT_EQ(log(), expected);
        GUID id{};
        EXPECT_TRUE(gbReadIniGuid(u"C:\\Views\\A", kViewIdentifier, id));
        EXPECT_EQ(std::memcmp(&id, &kNewId, sizeof id), 0);
        const auto content = sim::fsReadFile(u"C:\\Views\\A\\desktop.ini");
        ASSERT_TRUE(content);
        EXPECT_NE(content->find(std::string("ViewID=") + kNewIdText), std::string::npos) << *content;
        EXPECT_NE(content->find(std::string("VaultID=") + kVaultId), std::string::npos) << *content;
    }
}

TEST_F(VaultViewsTest, FailuresAskWhetherToGoOn) {
    struct Case {
        const char* title;
        std::function<void()> arrange;
        std::string code;  // the line's beginning, when it is known
        std::string failure;
    };
    const Case cases[] = {
        {"the port text cannot be read",
         [] { sim::addFault({"RegQueryValueExW", std::u16string(u"ServerPort"), 2, ERROR_ACCESS_DENIED}); },
         "Heliomark: (5)", " Could not correct the ServerPort registry value."},
        {"the port number cannot be written",
         [] { sim::failCallWithArg("RegSetValueExW", u"ServerPort", ERROR_ACCESS_DENIED); },
         "Heliomark: (5)", " Could not correct the ServerPort registry value."},
        {"no identifier can be made",
         [] { sim::setUuidAnswer(RPC_S_UUID_NO_ADDRESS, kNewId); },
         "", " Could not write new ViewID value to 'C:\\Views\\A\\desktop.ini'."},
        {"the identifier cannot be written",
         [] { sim::fsWriteFile(u"C:\\Views\\A\\desktop.ini", ini(nullptr), FILE_ATTRIBUTE_READONLY); },
         "Heliomark: (5)", " Could not write new ViewID value to 'C:\\Views\\A\\desktop.ini'."},
    };
    for (const auto& c : cases) {
        for (int reply : {IDYES, IDNO, 0, -1}) {
            SCOPED_TRACE(std::string(c.title) + ", answer " + std::to_string(reply));
            sim::reset();
            session = sim::newSession();
            sim::setUuidAnswer(RPC_S_OK, kNewId);
            asked.clear();
            answer = reply;
            recordQuestions();
            install({u"A", u"C:\\Views\\A", u"8080", std::nullopt, ini(nullptr)});
            install({u"B", u"C:\\Views\\B", u"9090", std::nullopt, ini(nullptr)});
            c.arrange();
            const bool stop = reply == IDNO;
            EXPECT_EQ(Heliomark(session), stop ? 1603u : 0u);

            ASSERT_FALSE(asked.empty());
            EXPECT_EQ(asked[0].type, INSTALLMESSAGE(INSTALLMESSAGE_WARNING | MB_YESNO));
            EXPECT_EQ(asked[0].text, question(u"A"));
            const auto lines = log();
            const auto failed = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
                return line.size() >= c.failure.size() &&
                       line.compare(line.size() - c.failure.size(), c.failure.size(), c.failure) == 0;
            });
            ASSERT_NE(failed, lines.end()) << c.failure;
            if (!c.code.empty()) {
                EXPECT_EQ(*failed, c.code + c.failure);
            }
            if (stop) {
                EXPECT_EQ(failed + 1, lines.end()) << "nothing follows the answer No, not even \"All done.\"";
                EXPECT_EQ(port(u"B"), std::nullopt) << "later views keep their old values";
                EXPECT_EQ(sim::fsReadFile(u"C:\\Views\\B\\desktop.ini"), ini(nullptr));
            } else {
                ASSERT_NE(failed + 1, lines.end());
                EXPECT_EQ(failed[1], "Heliomark: (0) Checking file vault view 'B'...")
                    << "the failed view is done: after a port failure its folder is not looked at";
                EXPECT_EQ(lines.back(), "Heliomark: (0) All done.");
            }
        }
    }
}

TEST_F(VaultViewsTest, QuestionShowsTheViewNameAsItIs) {
    install({u"[ProductName] {x}", u"C:\\Views\\A", u"8080", std::nullopt, ini(nullptr)});
    sim::failCallWithArg("RegSetValueExW", u"ServerPort", ERROR_ACCESS_DENIED);
    sim::setProperty(session, u"ProductName", u"Vault system");
    answer = IDNO;
    EXPECT_EQ(Heliomark(session), 1603u);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, question(u"[ProductName] {x}"));
}

TEST_F(VaultViewsTest, QuestionThatCannotBeBuiltLetsTheUpgradeGoOn) {
    install({u"A", u"C:\\Views\\A", u"8080", std::nullopt, ini(nullptr)});
    sim::failCallWithArg("RegSetValueExW", u"ServerPort", ERROR_ACCESS_DENIED);
    sim::addFault({"MsiRecordSetStringW", std::u16string(u"Could not upgrade vault: A\nContinue installation anyway?"),
                   0, ERROR_INVALID_HANDLE});
    answer = IDNO;
    EXPECT_EQ(Heliomark(session), 0u);
    EXPECT_TRUE(asked.empty());
}

// A vault key without a view folder: its port is converted, and the drive's
// root is never taken for the folder.
TEST_F(VaultViewsTest, VaultKeyWithoutAFolderGetsOnlyItsPort) {
    install({u"A", u"", u"8080", std::nullopt, std::nullopt});
    sim::fsWriteFile(u"C:\\desktop.ini", "[Other]\r\n");
    EXPECT_EQ(Heliomark(session), 0u);
    EXPECT_EQ(port(u"A"), 8080u);
    const std::vector<std::string> expected = {
        "Heliomark: (0) Checking file vault view 'A'...",
        "Heliomark: (0) Converting ServerPort value to DWORD...",
        "Heliomark: (0) Checking file vault view 'A'...",
        "Heliomark: (0) All done.",
    };
    EXPECT_EQ(log(), expected);
    EXPECT_EQ(sim::callCount("WritePrivateProfileStringW"), 0u);
    EXPECT_EQ(sim::callCount("UuidCreate"), 0u);
    EXPECT_EQ(sim::fsReadFile(u"C:\\desktop.ini"), std::string("[Other]\r\n"));
}

TEST(FormatGuid, BracedUpperCaseText) {
    const std::pair<GUID, std::u16string> cases[] = {
        {{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}}, u"{00000000-0000-0000-0000-000000000000}"},
        {{0xabcdef01, 0x2345, 0xcdef, {0xab, 0xcd, 0xef, 0x01, 0x23, 0x45, 0x67, 0x89}},
         u"{ABCDEF01-2345-CDEF-ABCD-EF0123456789}"},
        {{0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
         u"{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}"},
        {{0x00000001, 0x0002, 0x0003, {0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b}},
         u"{00000001-0002-0003-0405-060708090A0B}"},
    };
    for (const auto& [guid, text] : cases) {
        WString out(u"old");
        EXPECT_EQ(&FormatGuid(out, guid), &out);
        EXPECT_EQ(utf8(out.str()), utf8(text));
    }
}
