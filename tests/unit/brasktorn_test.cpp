// The archive-server setup entry points: settings, wizard command lines, exit codes.
#include "archive_server_setup/brasktorn.h"

#include <functional>

#include "sim/security.h"
#include "sim/files.h"
#include "sim/process.h"
#include "test_support.h"

namespace {

using Lines = std::vector<std::u16string>;

const std::u16string kProduct = u"Software\\Marrowdale\\Applications\\Fennicor Veltrane";
const std::u16string kProduct32 = u"Software\\Wow6432Node\\Marrowdale\\Applications\\Fennicor Veltrane";
const std::u16string kServer32 = kProduct32 + u"\\ArchiveServer";

std::u16string data(const std::vector<std::u16string>& fields) {
    std::u16string out;
    for (std::size_t i = 0; i < fields.size(); ++i) out += (i ? u";$" : u"") + fields[i];
    return out;
}

// The bytes of a value of the machine hive, none when it is missing.
std::optional<std::vector<BYTE>> storedBytes(const std::u16string& key, const std::u16string& name) {
    const auto value = sim::regValue(HKEY_LOCAL_MACHINE, key, name);
    if (!value) return std::nullopt;
    return value->data;
}

}  // namespace

class ArchiveServerSetup : public SimTest {
protected:
    void TearDown() override {
        EXPECT_EQ(sim::openProcessHandles(), 0u);
        SimTest::TearDown();
    }

public:
    // The wizard at `path`: records its command line and ends with `code`.
    void wizard(const std::u16string& path, DWORD code = 0) {
        sim::addProgram(path, [this, code](const std::u16string& line) {
            received.push_back(line);
            return code;
        });
    }
    std::vector<std::u16string> received;
};

TEST_F(ArchiveServerSetup, InteractiveWizardFromTheInstallFolderOfThe64BitView) {
    sim::regSetString(HKEY_LOCAL_MACHINE, kProduct, u"Location", u"C:\\Program Files\\Vault");
    sim::regSetString(HKEY_LOCAL_MACHINE, kProduct32, u"Location", u"C:\\Program Files (x86)\\Vault");
    // Any exit code but -1 is the wizard's own, a crash's 0xC0000005 included.
    for (DWORD code : {0u, 1602u, 3010u, 0xC0000005u, 0x80000000u}) {
        received.clear();
        wizard(u"C:\\Program Files\\Vault\\Vornacle.exe", code);
        EXPECT_EQ(SetupArchiveServer(session), code);
        EXPECT_EQ(received, (std::vector<std::u16string>{u"\"C:\\Program Files\\Vault\\Vornacle.exe\" /setup"}));
        EXPECT_TRUE(sim::logLines().empty()) << "a run that started the wizard logs nothing";
    }
}

TEST_F(ArchiveServerSetup, InteractiveWizardThatCannotRun) {
    struct Case {
        const char* title;
        std::function<void(ArchiveServerSetup&)> arrange;
        Lines log;
    };
    const std::u16string folder = u"C:\\Vault\\";
    const Case cases[] = {
        {"missing wizard", [](ArchiveServerSetup&) { sim::fsCreateFolder(u"C:\\Vault"); },
         {u"SetupArchiveServer: (2) Could not spawn 'C:\\Vault\\Vornacle.exe' to start the archive server "
          u"configuration wizard."}},
        {"exit code -1 counts as a failed start",
         [](ArchiveServerSetup& t) { t.wizard(u"C:\\Vault\\Vornacle.exe", 0xFFFFFFFF); },
         {u"SetupArchiveServer: (0) Could not spawn 'C:\\Vault\\Vornacle.exe' to start the archive server "
          u"configuration wizard."}},
        {"install folder unknown: nothing is started from the current folder",
         [](ArchiveServerSetup&) { sim::regDenyAccess(HKEY_LOCAL_MACHINE, kProduct, KEY_QUERY_VALUE); },
         {u"SetupArchiveServer: (1603) The archive server configuration wizard 'Vornacle.exe' has no full path "
          u"(the install folder of the product is not known); it is not started."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        sim::reset();
        session = sim::newSession();
        sim::regSetString(HKEY_LOCAL_MACHINE, kProduct, u"Location", folder);
        c.arrange(*this);
        EXPECT_EQ(SetupArchiveServer(session), 1603u);
        EXPECT_EQ(sim::logLines(), c.log);
    }
    EXPECT_EQ(sim::callCount("CreateProcessW"), 0u) << "the last case starts nothing";
}

class ArchiveServerSetupSilent : public ArchiveServerSetup {
protected:
    void SetUp() override {
        ArchiveServerSetup::SetUp();
        session = sim::newDeferredSession();  // a deferred action reads only "CustomActionData"
        sim::addAccount(sim::kThisComputer, u"alice", SidTypeUser);
        sim::addAccount(sim::kThisComputer, u"Engineers", SidTypeAlias);
    }
    UINT run(const std::u16string& customActionData) {
        sim::setProperty(session, u"CustomActionData", customActionData);
        return SetupArchiveServerSilent(session);
    }
};

TEST_F(ArchiveServerSetupSilent, WritesTheSettingsAndRunsTheWizardSilently) {
    wizard(u"D:\\Archive\\Vornacle.exe", 0);
    EXPECT_EQ(run(data({u"D:\\Archive\\", u"D:\\Archive\\Data", u"admin pw", u"sa", u"sql pw", u"alice;Engineers",
                        u"BUILTIN\\Administrators", u"Win", u"nobody", u"de"})),
              0u);
    EXPECT_EQ(received, (std::vector<std::u16string>{
                            u"\"D:\\Archive\\Vornacle.exe\" /setupsilent /data \"D:\\Archive\\Data\" /adminpwd "
                            u"\"admin pw\" /sqllogin \"sa\" /sqlpwd \"sql pw\""}));
    EXPECT_EQ(sim::regString(HKEY_LOCAL_MACHINE, kProduct32, u"Location"), u"D:\\Archive\\") << "unchanged";
    EXPECT_EQ(sim::regString(HKEY_LOCAL_MACHINE, kProduct32, u"SharedLocation"), u"D:\\Archive\\");
    EXPECT_EQ(sim::regString(HKEY_LOCAL_MACHINE, kProduct32, u"DefaultLanguage"), u"de");
    EXPECT_EQ(storedBytes(kServer32, u"DefaultConnectType"), (std::vector<BYTE>{9, 0, 0, 0}));
    EXPECT_EQ(storedBytes(kServer32 + u"\\CanAttachTo", u"UsersList"),
              sim::utf16Bytes(std::u16string(u"alice\0", 6)));
    EXPECT_EQ(storedBytes(kServer32 + u"\\CanCreate", u"LocalGroupsList"),
              sim::utf16Bytes(std::u16string(u"BUILTIN\\Administrators\0", 23)));
    EXPECT_EQ(storedBytes(kServer32 + u"\\WinUsers", u"GroupsList"), sim::utf16Bytes(std::u16string(u"nobody\0", 7)));
    EXPECT_TRUE(sim::logLines().empty());
}

TEST_F(ArchiveServerSetupSilent, WizardPathAndQuotedValues) {
    struct Case {
        const char* title;
        std::vector<std::u16string> fields;
        std::u16string wizard;
        std::u16string commandLine;
    };
    const Case cases[] = {
        {"folder without trailing backslash",
         {u"D:\\Archive", u"x", u"p", u"sa", u"q", u"", u"", u"", u"", u"GB"},
         u"D:\\Archive\\Vornacle.exe",
         u"\"D:\\Archive\\Vornacle.exe\" /setupsilent /data \"x\" /adminpwd \"p\" /sqllogin \"sa\" /sqlpwd \"q\""},
        {"drive root keeps its backslash",
         {u"D:\\", u"x", u"p", u"sa", u"q", u"", u"", u"", u"", u"GB"},
         u"D:\\\\Vornacle.exe",
         u"\"D:\\\\Vornacle.exe\" /setupsilent /data \"x\" /adminpwd \"p\" /sqllogin \"sa\" /sqlpwd \"q\""},
        {"folder written with forward slashes",
         {u"D:/Archive", u"x", u"p", u"sa", u"q", u"", u"", u"", u"", u"GB"},
         u"D:/Archive\\Vornacle.exe",
         u"\"D:/Archive\\Vornacle.exe\" /setupsilent /data \"x\" /adminpwd \"p\" /sqllogin \"sa\" /sqlpwd \"q\""},
        {"a lone ';' or '$' in a value is no separator",
         {u"D:\\A", u"x;", u"$p", u"s;a$", u"q", u"", u"", u"", u"", u"GB"},
         u"D:\\A\\Vornacle.exe",
         u"\"D:\\A\\Vornacle.exe\" /setupsilent /data \"x;\" /adminpwd \"$p\" /sqllogin \"s;a$\" /sqlpwd \"q\""},
        {"empty fields are passed as empty arguments",
         {u"D:\\A", u"", u"", u"", u"", u"", u"", u"", u"", u"GB"},
         u"D:\\A\\Vornacle.exe",
         u"\"D:\\A\\Vornacle.exe\" /setupsilent /data \"\" /adminpwd \"\" /sqllogin \"\" /sqlpwd \"\""},
        {"quotes and trailing backslashes cannot inject switches",
         {u"D:\\A", u"E:\\Data\\", u"p\" /sqlpwd \"x", u"s\\\"a", u"\\", u"", u"", u"", u"", u"GB"},
         u"D:\\A\\Vornacle.exe",
         u"\"D:\\A\\Vornacle.exe\" /setupsilent /data \"E:\\Data\\\\\" /adminpwd \"p\\\" /sqlpwd \\\"x\" /sqllogin "
         u"\"s\\\\\\\"a\" /sqlpwd \"\\\\\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        sim::reset();
        session = sim::newDeferredSession();
        received.clear();
        wizard(c.wizard, 7);
        EXPECT_EQ(run(data(c.fields)), 7u);
        EXPECT_EQ(received, std::vector<std::u16string>{c.commandLine});
        EXPECT_EQ(sim::regString(HKEY_LOCAL_MACHINE, kProduct32, u"Location"), c.fields[0]);
    }
}

TEST_F(ArchiveServerSetupSilent, RefusesBeforeWritingAnything) {
    struct Case {
        const char* title;
        std::optional<std::u16string> customActionData;
        std::u16string log;
    };
    const std::u16string tooFew = u"SetupArchiveServerSilent: (1603) CustomActionData holds ";
    const std::u16string tooFewEnd =
        u" of the 10 fields that the archive server setup needs. Nothing is written and the configuration wizard "
        u"is not started.";
    const std::u16string tooManyEnd =
        u" fields, more than the 10 that the archive server setup takes: a value holds their separator. Nothing is "
        u"written and the configuration wizard is not started.";
    const std::u16string tenSeparatorsEnd =
        u"10 fields and 10 separators, more than the 9 between the 10 fields that the archive server setup takes: a "
        u"value holds their separator. Nothing is written and the configuration wizard is not started.";
    const Case cases[] = {
        {"no property", std::nullopt, tooFew + u"0" + tooFewEnd},
        {"nine fields: an empty language after the last separator",
         data({u"D:\\A", u"x", u"secret", u"sa", u"secret2", u"", u"", u"", u"", u""}), tooFew + u"9" + tooFewEnd},
        {"one field", u"D:\\A", tooFew + u"1" + tooFewEnd},
        // Every field after a password that holds the separator moves: the SQL
        // password would become an account name, the language the account list.
        {"a password that holds the separator",
         data({u"D:\\A", u"x", u"adm;$pw", u"sa", u"secret2", u"alice", u"", u"Win", u"", u"GB"}),
         tooFew + u"11" + tooManyEnd},
        // With the language empty its piece is dropped, and a separator in a
        // value brings the count back to ten: only the separators tell.
        {"a password that holds the separator, no language",
         data({u"D:\\A", u"x", u"adm;$pw", u"sa", u"secret2", u"alice", u"", u"Win", u"", u""}),
         tooFew + tenSeparatorsEnd},
        // The WinUsers field set: the tenth piece is not empty, yet the data
        // ends in the separator.
        {"a password that holds the separator, no language, WinUsers set",
         data({u"D:\\A", u"x", u"adm;$pw", u"sa", u"secret2", u"alice", u"", u"Win", u"nobody", u""}),
         tooFew + tenSeparatorsEnd},
        {"a login that holds the separator, no language",
         data({u"D:\\A", u"x", u"secret", u"s;$a", u"secret2", u"", u"", u"", u"", u""}), tooFew + tenSeparatorsEnd},
        {"a separator after a trailing one",
         data({u"D:\\A", u"x", u"secret", u"sa", u"secret2", u"", u"", u"", u"", u"GB", u""}) + u";$",
         tooFew + u"11" + tooManyEnd},
        {"relative folder", data({u"Archive", u"x", u"secret", u"sa", u"secret2", u"", u"", u"", u"", u"GB"}),
         u"SetupArchiveServerSilent: (1603) The archive server configuration wizard 'Archive\\Vornacle.exe' has no "
         u"full path (the folder of CustomActionData is no full path; nothing is written); it is not started."},
        {"the current drive's root is no network path",
         data({u"\\", u"x", u"secret", u"sa", u"secret2", u"", u"", u"", u"", u"GB"}),
         u"SetupArchiveServerSilent: (1603) The archive server configuration wizard '\\\\Vornacle.exe' has no "
         u"full path (the folder of CustomActionData is no full path; nothing is written); it is not started."},
        {"empty folder", data({u"", u"x", u"secret", u"sa", u"secret2", u"", u"", u"", u"", u"GB"}),
         u"SetupArchiveServerSilent: (1603) The archive server configuration wizard '\\Vornacle.exe' has no full "
         u"path (the folder of CustomActionData is no full path; nothing is written); it is not started."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        sim::reset();
        session = sim::newDeferredSession();
        if (c.customActionData) sim::setProperty(session, u"CustomActionData", *c.customActionData);
        EXPECT_EQ(SetupArchiveServerSilent(session), 1603u);
        EXPECT_EQ(sim::logLines(), Lines{c.log});
        EXPECT_FALSE(sim::regKeyExists(HKEY_LOCAL_MACHINE, u"Software\\Wow6432Node\\Marrowdale"));
        EXPECT_EQ(sim::callCount("CreateProcessW"), 0u);
    }
}

TEST_F(ArchiveServerSetupSilent, FailuresAreLoggedWithoutSecrets) {
    const std::u16string fields = data({u"D:\\A", u"x", u"admin-secret", u"sa", u"sql-secret", u"alice", u"", u"",
                                        u"", u"GB"});
    // The settings cannot be written: no wizard.
    sim::regDenyAccess(HKEY_LOCAL_MACHINE, kProduct32, KEY_SET_VALUE);
    wizard(u"D:\\A\\Vornacle.exe");
    sim::setLastError(5);
    EXPECT_EQ(run(fields), 1603u);
    EXPECT_EQ(sim::logLines(), Lines{u"SetupArchiveServerSilent: (5) Failed to write registry information for "
                                     u"archive server!"});
    EXPECT_TRUE(received.empty());

    // The wizard cannot be started: the settings stay written.
    sim::reset();
    session = sim::newDeferredSession();
    sim::fsCreateFolder(u"D:\\A");
    EXPECT_EQ(run(fields), 1603u);
    EXPECT_EQ(sim::logLines(), Lines{u"SetupArchiveServerSilent: (2) Could not spawn 'D:\\A\\Vornacle.exe' to start "
                                     u"the archive server configuration wizard."});
    EXPECT_TRUE(sim::regValue(HKEY_LOCAL_MACHINE, kServer32 + u"\\CanAttachTo", u"UsersList"));

    for (const auto& line : sim::logLines()) EXPECT_EQ(line.find(u"secret"), std::u16string::npos);
}
