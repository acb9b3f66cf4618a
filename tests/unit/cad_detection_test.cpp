// Creo Parametric and Pro/ENGINEER Wildfire detection, and the entry point
// that runs them and publishes the vault system's install folder.
#include "ptc_connector/creo.h"
#include "ptc_connector/find_installs.h"
#include "ptc_connector/wildfire.h"

#include "sim/files.h"
#include "test_support.h"

namespace {

using Lines = std::vector<std::u16string>;
using Properties = std::vector<std::pair<std::u16string, std::u16string>>;

// Physical places of the PTC keys: the 64-bit view (the only view of 32-bit
// Windows) and the 32-bit view of 64-bit Windows.
const std::u16string k64 = u"SOFTWARE\\PTC\\";
const std::u16string k32 = u"SOFTWARE\\Wow6432Node\\PTC\\";
const std::u16string kCreoRoot = u"PTC Creo Parametric";
const std::u16string kProeRoot = u"Pro/ENGINEER";
const std::u16string kProduct64 = u"Software\\Marrowdale\\Applications\\Fennicor Veltrane";
const std::u16string kProduct32 = u"Software\\Wow6432Node\\Marrowdale\\Applications\\Fennicor Veltrane";

const std::u16string kFinding = u"FindInstalls: (0) Finding installed software!";
const std::u16string kChecking = u"FindInstalls: (0) Checking for proe2001.bat in PATH";
const std::u16string kFinished = u"FindInstalls: (0) Finished checking for proe2001.bat in PATH";
const std::u16string kNoProe = u"FindInstalls: (0) No Pro/ENGINEER installation found!";
const std::u16string kProeFailed = u"FindInstalls: (1603) Failed to set Pro/Engineer install path!";
const std::u16string kCreoFailed = u"FindInstalls: (1603) Failed to set Creo install path!";
const std::u16string kNoVault = u"FindInstalls: (1603) No MARROWDALE VYX installation found!";
const Lines kPathFallback = {kChecking, kFinished, kNoProe};

enum class Machine { Wow64, Process64, Windows32 };

void useMachine(Machine m) {
    if (m == Machine::Process64) sim::setMachine(true, false);
    if (m == Machine::Windows32) sim::setMachine(false, true);
}

// A complete Creo release: both folders in a subkey of its version key.
void creo(const std::u16string& ptc, const std::u16string& version, const std::u16string& folder,
          const std::u16string& root = kCreoRoot) {
    const std::u16string key = ptc + root + u"\\" + version + u"\\2015110";
    sim::regSetString(HKEY_LOCAL_MACHINE, key, u"InstallDir", folder);
    sim::regSetString(HKEY_LOCAL_MACHINE, key, u"CommonFilesLocation", folder + u"\\Common Files");
}

void wildfire(const std::u16string& ptc, const std::u16string& name, const std::u16string& folder,
              const std::u16string& root = kProeRoot) {
    sim::regSetString(HKEY_LOCAL_MACHINE, ptc + root + u"\\" + name + u"\\2011450", u"InstallDir", folder);
}

// The properties set, in the order they were set, with their final values.
Properties propertiesSet(MSIHANDLE session) {
    Properties set;
    for (const auto& c : sim::calls())
        if (c.fn == "MsiSetPropertyW") set.emplace_back(c.arg, sim::property(session, c.arg).value_or(u"<none>"));
    return set;
}

std::vector<std::u16string> errorMessages() {
    std::vector<std::u16string> texts;
    for (const auto& m : sim::messages())
        if ((m.type & 0xFF000000) == INSTALLMESSAGE_ERROR) texts.push_back(m.fields.at(0));
    return texts;
}

Properties creoProperties(const std::u16string& n, const std::u16string& suffix, const std::u16string& folder) {
    return {{u"INSTALLED_CREO" + n + suffix, folder},
            {u"INSTALLED_CREO" + n + u"_COMMON" + suffix, folder + u"\\Common Files"},
            {u"HIGHEST_CREODIR", folder + u"\\"}};
}

Properties wildfireProperties(const std::u16string& name, const std::u16string& folder) {
    return {{name, folder}, {u"HIGHEST_PROEDIR", folder + u"\\"}};
}

}  // namespace

class CadDetection : public SimTest {
protected:
    void fresh(Machine m = Machine::Wow64) {
        sim::reset();
        useMachine(m);
        session = sim::newSession();
    }
};

TEST_F(CadDetection, CreoVersionNames) {
    struct Case {
        std::u16string name;
        int major, minor;
    } cases[] = {
        {u"2.0", 2, 0},      {u"3.1", 3, 1},         {u"3", 3, 0},        {u"creo 2.0", 0, 0},
        {u".5", 0, 5},       {u"2.", 2, 0},          {u"2.0.1", 2, 0},    {u"", 0, 0},
        {u" 4.\t7x", 4, 7},  {u"-1.+2", -1, 2},      {u"10.20 M010", 10, 20}, {u"4.0a.9", 4, 0},
        {u"99999999999.1", 2147483647, 1},
    };
    for (const auto& c : cases) {
        const CreoVersion v = ParseCreoVersion(c.name);
        EXPECT_EQ(v.major, c.major) << utf8(c.name);
        EXPECT_EQ(v.minor, c.minor) << utf8(c.name);
    }
    EXPECT_TRUE((CreoVersion{1, 3}) > (CreoVersion{9, 2}));
    EXPECT_TRUE((CreoVersion{1, 3}) > (CreoVersion{0, 3}));
    EXPECT_FALSE((CreoVersion{0, 3}) > (CreoVersion{0, 3}));
}

TEST_F(CadDetection, CreoPassesAndPropertyForms) {
    struct Case {
        const char* what;
        Machine machine;
        std::function<void()> setup;
        UINT result;
        Properties set;
    } cases[] = {
        {"WOW64: the 64-bit view is searched when it has a root", Machine::Wow64,
         [] {
             creo(k64, u"2.0", u"C:\\Creo 2");
             creo(k64, u"3.0", u"C:\\Creo 3");
             creo(k32, u"3.1", u"C:\\Creo 3.1 x86");
         },
         0, creoProperties(u"3", u"_64", u"C:\\Creo 3")},
        {"WOW64: release 2 in the 32-bit view takes the 64-bit forms", Machine::Wow64,
         [] { creo(k32, u"2.0", u"C:\\Creo 2"); }, 0, creoProperties(u"2", u"_64", u"C:\\Creo 2")},
        {"WOW64: release 1 in the 32-bit view takes the plain forms", Machine::Wow64,
         [] { creo(k32, u"1.0", u"C:\\Creo 1"); }, 0, creoProperties(u"1", u"", u"C:\\Creo 1")},
        {"WOW64: release 1 in the 64-bit view takes the 64-bit forms", Machine::Wow64,
         [] { creo(k64, u"1.0", u"C:\\Creo 1"); }, 0, creoProperties(u"1", u"_64", u"C:\\Creo 1")},
        {"WOW64: the second root", Machine::Wow64,
         [] { creo(k32, u"3.0", u"C:\\Creo 3", u"Creo Parametric"); }, 0,
         creoProperties(u"3", u"_64", u"C:\\Creo 3")},
        {"64-bit process: its own view, the plain forms", Machine::Process64,
         [] {
             creo(k64, u"3.0", u"C:\\Creo 3");
             creo(k32, u"3.1", u"C:\\Creo 3.1 x86");
         },
         0, creoProperties(u"3", u"", u"C:\\Creo 3")},
        {"32-bit Windows: the plain forms", Machine::Windows32, [] { creo(k64, u"2.0", u"C:\\Creo 2"); }, 0,
         creoProperties(u"2", u"", u"C:\\Creo 2")},
        {"only the first root that opens is searched", Machine::Wow64,
         [] {
             sim::regCreateKey(HKEY_LOCAL_MACHINE, k32 + kCreoRoot);
             creo(k32, u"2.0", u"C:\\Creo 2", u"Creo Parametric");
         },
         ERROR_INSTALL_FAILURE, {}},
        {"no root", Machine::Wow64, [] { sim::regCreateKey(HKEY_LOCAL_MACHINE, k32); }, ERROR_INSTALL_FAILURE, {}},
    };
    for (const auto& c : cases) {
        fresh(c.machine);
        c.setup();
        denyMachineWrites();
        EXPECT_EQ(FindCreoInstall(session), c.result) << c.what;
        EXPECT_EQ(propertiesSet(session), c.set) << c.what;
        EXPECT_TRUE(sim::messages().empty()) << c.what;
        EXPECT_EQ(sim::openRegHandles(), 0u) << c.what;
    }
}

TEST_F(CadDetection, CreoChoosesTheGreatestCompleteRelease) {
    const std::u16string root = k32 + kCreoRoot + u"\\";
    struct Case {
        const char* what;
        std::function<void()> setup;
        Properties set;  // none: 1603
    } cases[] = {
        {"a complete 4.0 hides 3.0 and publishes nothing",
         [] {
             creo(k32, u"3.0", u"C:\\Creo 3");
             creo(k32, u"4.0", u"C:\\Creo 4");
         },
         {}},
        {"of equal versions the first in enumeration order",
         [] {
             creo(k32, u"2.00", u"C:\\Second");
             creo(k32, u"2.0", u"C:\\First");
         },
         creoProperties(u"2", u"_64", u"C:\\First")},
        {"the two values from different subkeys",
         [&] {
             sim::regSetString(HKEY_LOCAL_MACHINE, root + u"2.0\\A", u"InstallDir", u"C:\\A\\");
             sim::regSetString(HKEY_LOCAL_MACHINE, root + u"2.0\\B", u"CommonFilesLocation", u"C:\\B");
         },
         {{u"INSTALLED_CREO2_64", u"C:\\A"}, {u"INSTALLED_CREO2_COMMON_64", u"C:\\B"}, {u"HIGHEST_CREODIR", u"C:\\A\\"}}},
        {"a version key without subkeys, even with both values",
         [&] {
             sim::regSetString(HKEY_LOCAL_MACHINE, root + u"2.0", u"InstallDir", u"C:\\Own");
             sim::regSetString(HKEY_LOCAL_MACHINE, root + u"2.0", u"CommonFilesLocation", u"C:\\Own\\Common Files");
         },
         {}},
        {"the version key's own values come before its subkeys'",
         [&] {
             creo(k32, u"2.0", u"C:\\Sub");
             sim::regSetString(HKEY_LOCAL_MACHINE, root + u"2.0", u"InstallDir", u"C:\\Own");
             sim::regSetString(HKEY_LOCAL_MACHINE, root + u"2.0", u"CommonFilesLocation", u"C:\\Own\\Common Files");
         },
         creoProperties(u"2", u"_64", u"C:\\Own")},
        {"an incomplete 2.1 leaves the complete 2.0",
         [&] {
             creo(k32, u"2.0", u"C:\\Creo 2");
             sim::regSetString(HKEY_LOCAL_MACHINE, root + u"2.1\\X", u"InstallDir", u"C:\\Creo 2.1");
         },
         creoProperties(u"2", u"_64", u"C:\\Creo 2")},
        {"a complete 0.5 has major 0", [] { creo(k32, u"0.5", u"C:\\Creo 0"); }, {}},
        {"a name without a leading number", [] { creo(k32, u"Creo 2.0", u"C:\\Creo 2"); }, {}},
        {"a root without subkeys", [&] { sim::regCreateKey(HKEY_LOCAL_MACHINE, root); }, {}},
        {"a version key that does not open ends the search",
         [&] {
             sim::regCreateKey(HKEY_LOCAL_MACHINE, root + u"1.0\\X");
             sim::regDenyAccess(HKEY_LOCAL_MACHINE, root + u"1.0", KEY_ENUMERATE_SUB_KEYS);
             creo(k32, u"2.0", u"C:\\Creo 2");
         },
         {}},
        {"a version that is not greater is not opened",
         [&] {
             creo(k32, u"3.0", u"C:\\Creo 3");
             sim::regDenyAccess(HKEY_LOCAL_MACHINE, root + u"3.0.1", KEY_ENUMERATE_SUB_KEYS);
         },
         creoProperties(u"3", u"_64", u"C:\\Creo 3")},
    };
    for (const auto& c : cases) {
        fresh();
        c.setup();
        EXPECT_EQ(FindCreoInstall(session), c.set.empty() ? ERROR_INSTALL_FAILURE : ERROR_SUCCESS) << c.what;
        EXPECT_EQ(propertiesSet(session), c.set) << c.what;
        EXPECT_TRUE(sim::messages().empty()) << c.what << ": nothing logged, nothing shown";
        EXPECT_EQ(sim::openRegHandles(), 0u) << c.what;
    }
}

TEST_F(CadDetection, CreoPropertyFailures) {
    struct Case {
        const char* what;
        const char16_t* failing;
        UINT result;
        Properties set;
        Lines lines;
    } cases[] = {
        {"the install-folder property does not decide", u"INSTALLED_CREO2_64", ERROR_SUCCESS,
         {{u"INSTALLED_CREO2_64", u"<none>"},
          {u"INSTALLED_CREO2_COMMON_64", u"C:\\Creo 2\\Common Files"},
          {u"HIGHEST_CREODIR", u"C:\\Creo 2\\"}},
         {}},
        {"the common-files property fails silently", u"INSTALLED_CREO2_COMMON_64", ERROR_INSTALL_FAILURE,
         {{u"INSTALLED_CREO2_64", u"C:\\Creo 2"}, {u"INSTALLED_CREO2_COMMON_64", u"<none>"}}, {}},
        {"HIGHEST_CREODIR fails with the library's error", u"HIGHEST_CREODIR", ERROR_INSTALL_FAILURE,
         {{u"INSTALLED_CREO2_64", u"C:\\Creo 2"},
          {u"INSTALLED_CREO2_COMMON_64", u"C:\\Creo 2\\Common Files"},
          {u"HIGHEST_CREODIR", u"<none>"}},
         {kCreoFailed}},
    };
    for (const auto& c : cases) {
        fresh();
        creo(k32, u"2.0", u"C:\\Creo 2");
        sim::failCallWithArg("MsiSetPropertyW", c.failing, ERROR_FUNCTION_FAILED);
        EXPECT_EQ(FindCreoInstall(session), c.result) << c.what;
        EXPECT_EQ(propertiesSet(session), c.set) << c.what;
        EXPECT_EQ(sim::logLines(), c.lines) << c.what;
        EXPECT_EQ(errorMessages().size(), c.lines.size()) << c.what;
    }
}

TEST_F(CadDetection, WildfirePassesAndPropertyForms) {
    struct Case {
        const char* what;
        Machine machine;
        std::function<void()> setup;
        Properties set;
    } cases[] = {
        {"WOW64: the 64-bit view is searched when it has a root", Machine::Wow64,
         [] {
             wildfire(k64, u"Wildfire 4.0", u"C:\\WF4 x64");
             wildfire(k32, u"Wildfire 5.0", u"C:\\WF5");
         },
         wildfireProperties(u"INSTALLED_WF4_64", u"C:\\WF4 x64")},
        {"WOW64: the 32-bit view", Machine::Wow64, [] { wildfire(k32, u"Wildfire 4.0", u"C:\\WF4"); },
         wildfireProperties(u"INSTALLED_WF4", u"C:\\WF4")},
        {"WOW64: the Student Edition when the first root is missing", Machine::Wow64,
         [] { wildfire(k32, u"Wildfire 5.0", u"C:\\WF5", u"Pro/ENGINEER Student Edition"); },
         wildfireProperties(u"INSTALLED_WF5", u"C:\\WF5")},
        {"64-bit process: its own view", Machine::Process64,
         [] {
             wildfire(k64, u"Wildfire 4.0", u"C:\\WF4");
             wildfire(k32, u"Wildfire 5.0", u"C:\\WF5 x86");
         },
         wildfireProperties(u"INSTALLED_WF4", u"C:\\WF4")},
        {"32-bit Windows", Machine::Windows32, [] { wildfire(k64, u"Wildfire 3.0", u"C:\\WF3"); },
         wildfireProperties(u"INSTALLED_WF3", u"C:\\WF3")},
    };
    for (const auto& c : cases) {
        fresh(c.machine);
        c.setup();
        denyMachineWrites();
        EXPECT_EQ(FindWildfireInstall(session), 0u) << c.what;
        EXPECT_EQ(propertiesSet(session), c.set) << c.what;
        EXPECT_TRUE(sim::messages().empty()) << c.what;
    }
}

TEST_F(CadDetection, WildfireChoosesTheGreatestRelease) {
    const std::u16string root = k32 + kProeRoot + u"\\";
    struct Case {
        const char* what;
        std::function<void()> setup;
        Properties set;  // none: 3
        Lines lines;
    } cases[] = {
        {"5 beats 3",
         [] {
             wildfire(k32, u"Wildfire 5.0", u"C:\\WF5");
             wildfire(k32, u"Wildfire 3.0", u"C:\\WF3");
         },
         wildfireProperties(u"INSTALLED_WF5", u"C:\\WF5"), {}},
        {"of equal versions the first in enumeration order",
         [] {
             wildfire(k32, u"Wildfire 4.0 M060", u"C:\\Second");
             wildfire(k32, u"Wildfire 4.0", u"C:\\First");
         },
         wildfireProperties(u"INSTALLED_WF4", u"C:\\First"), {}},
        {"a subkey name of 255 characters before a release",
         [&] {
             sim::regCreateKey(HKEY_LOCAL_MACHINE, root + u"A" + std::u16string(254, u'n'));
             wildfire(k32, u"Wildfire 4.0", u"C:\\WF4");
         },
         wildfireProperties(u"INSTALLED_WF4", u"C:\\WF4"), {}},
        {"the lowest digit of the name", [] { wildfire(k32, u"WILDFIRE 5 M030", u"C:\\WF"); },
         wildfireProperties(u"INSTALLED_WF3", u"C:\\WF"), {}},
        {"the install folder from the last subkey that has one",
         [&] {
             sim::regSetString(HKEY_LOCAL_MACHINE, root + u"Wildfire 4.0\\A", u"InstallDir", u"C:\\A");
             sim::regSetString(HKEY_LOCAL_MACHINE, root + u"Wildfire 4.0\\B", u"InstallDir", u"C:\\B");
         },
         wildfireProperties(u"INSTALLED_WF4", u"C:\\B"), {}},
        {"a trailing backslash: none on the release, one on the highest",
         [] { wildfire(k32, u"Wildfire 5.0", u"C:\\WF5\\"); }, wildfireProperties(u"INSTALLED_WF5", u"C:\\WF5"), {}},
        {"versions 1 and 2 only: no PATH search",
         [] {
             wildfire(k32, u"Wildfire 1.0", u"C:\\WF1");
             wildfire(k32, u"Wildfire 2.0", u"C:\\WF2");
         },
         {}, {kNoProe}},
        {"names that do not qualify",
         [] {
             wildfire(k32, u"2001", u"C:\\Proe2001");
             wildfire(k32, u"Wildfire", u"C:\\WF");
             sim::regCreateKey(HKEY_LOCAL_MACHINE, k32 + kProeRoot + u"\\Wildfire 5.0");
         },
         {}, kPathFallback},
        {"a root without a qualifying subkey ends the search of roots",
         [] {
             sim::regCreateKey(HKEY_LOCAL_MACHINE, k32 + kProeRoot);
             wildfire(k32, u"Wildfire 5.0", u"C:\\WF5", u"Pro/ENGINEER Student Edition");
         },
         {}, kPathFallback},
        {"a subkey that does not open",
         [&] {
             wildfire(k32, u"Wildfire 5.0", u"C:\\WF5");
             wildfire(k32, u"Wildfire 4.0", u"C:\\WF4");
             sim::regDenyAccess(HKEY_LOCAL_MACHINE, root + u"Wildfire 5.0", KEY_QUERY_VALUE);
         },
         wildfireProperties(u"INSTALLED_WF4", u"C:\\WF4"), {}},
    };
    for (const auto& c : cases) {
        fresh();
        c.setup();
        EXPECT_EQ(FindWildfireInstall(session), c.set.empty() ? 3u : 0u) << c.what;
        EXPECT_EQ(propertiesSet(session), c.set) << c.what;
        EXPECT_EQ(sim::logLines(), c.lines) << c.what;
        EXPECT_EQ(sim::openRegHandles(), 0u) << c.what;
    }
}

TEST_F(CadDetection, WildfirePathFallbackPublishesNothing) {
    std::u16string longPath;
    for (int i = 0; i < 600; ++i) longPath += u"C:\\Program Files\\Tool " + std::u16string(1, u'A' + i % 26) + u";";
    longPath += u"C:\\PTC\\proe\\bin";
    ASSERT_GT(longPath.size(), 8192u);
    struct Case {
        const char* what;
        std::u16string file;  // the start file in C:\PTC\proe\bin
        std::optional<std::u16string> path;
    } cases[] = {
        {"proe.exe on the PATH", u"proe.exe", u"C:\\Windows;C:\\PTC\\proe\\bin\\"},
        {"proe2001.bat on the PATH", u"proe2001.bat", u"C:\\PTC\\proe\\bin"},
        {"a long PATH", u"proe.exe", longPath},
        {"no PATH", u"", std::nullopt},
    };
    for (const auto& c : cases) {
        fresh();
        if (!c.file.empty()) sim::fsWriteFile(u"C:\\PTC\\proe\\bin\\" + c.file, "");
        if (c.path)
            sim::setEnv(u"PATH", *c.path);
        else
            sim::unsetEnv(u"PATH");
        EXPECT_EQ(FindWildfireInstall(session), 3u) << c.what;
        EXPECT_EQ(sim::logLines(), kPathFallback) << c.what;
        EXPECT_TRUE(propertiesSet(session).empty()) << c.what;
        if (c.file.empty()) continue;
        std::u16string lastTested;
        for (const auto& call : sim::calls())
            if (call.fn == "GetFileAttributesW") lastTested = call.arg;
        EXPECT_EQ(lastTested, u"C:\\PTC\\proe\\bin\\" + c.file) << c.what << ": the search ends at the file found";
    }
}

TEST_F(CadDetection, WildfirePropertyFailures) {
    struct Case {
        const char* what;
        const char16_t* failing;
        Properties set;
    } cases[] = {
        {"the release property: the highest is not tried", u"INSTALLED_WF5", {{u"INSTALLED_WF5", u"<none>"}}},
        {"the highest: the release stays set", u"HIGHEST_PROEDIR",
         {{u"INSTALLED_WF5", u"C:\\WF5"}, {u"HIGHEST_PROEDIR", u"<none>"}}},
    };
    for (const auto& c : cases) {
        fresh();
        wildfire(k32, u"Wildfire 5.0", u"C:\\WF5");
        sim::failCallWithArg("MsiSetPropertyW", c.failing, ERROR_FUNCTION_FAILED);
        EXPECT_EQ(FindWildfireInstall(session), ERROR_INSTALL_FAILURE) << c.what;
        EXPECT_EQ(propertiesSet(session), c.set) << c.what;
        EXPECT_EQ(sim::logLines(), Lines{kProeFailed}) << c.what;
        EXPECT_EQ(errorMessages(), Lines{u"Failed to set Pro/Engineer install path!"}) << c.what;
    }
}

TEST_F(CadDetection, ErrorMessageWhenItsCallsFail) {
    struct Case {
        const char* what;
        std::function<void()> fault;
        std::size_t shown;
    } cases[] = {
        {"the user's answer is not used", [] { sim::setMessageReply([](const sim::Message&) { return 2; }); }, 1},
        {"no record", [] { sim::failCall("MsiCreateRecord", ERROR_OUTOFMEMORY); }, 0},
        {"the text cannot be put into the record",
         [] { sim::failCallWithArg("MsiRecordSetStringW", u"Failed to set Creo install path!", ERROR_INVALID_HANDLE); },
         0},
    };
    for (const auto& c : cases) {
        fresh();
        creo(k32, u"2.0", u"C:\\Creo 2");
        sim::failCallWithArg("MsiSetPropertyW", u"HIGHEST_CREODIR", ERROR_FUNCTION_FAILED);
        c.fault();
        EXPECT_EQ(FindCreoInstall(session), ERROR_INSTALL_FAILURE) << c.what;
        EXPECT_EQ(errorMessages().size(), c.shown) << c.what;
        EXPECT_EQ(sim::openMsiHandles(), 0u) << c.what << ": the record is closed";
    }
}

TEST_F(CadDetection, FindInstallsWithCreoSkipsWildfire) {
    creo(k32, u"2.0", u"C:\\Creo 2");
    wildfire(k32, u"Wildfire 5.0", u"C:\\WF5");
    sim::regSetString(HKEY_LOCAL_MACHINE, kProduct32, u"Location", u"C:\\Vault x86\\");
    sim::regSetString(HKEY_LOCAL_MACHINE, kProduct64, u"Location", u"C:\\Vault");
    denyMachineWrites();

    EXPECT_EQ(FindInstalls(session), 0u);
    EXPECT_EQ(sim::logLines(), Lines{kFinding});
    Properties expected = creoProperties(u"2", u"_64", u"C:\\Creo 2");
    expected.push_back({u"ZUVO_INSTALL32", u"C:\\Vault x86"});
    expected.push_back({u"ZUVO_INSTALL", u"C:\\Vault"});
    EXPECT_EQ(propertiesSet(session), expected);
    EXPECT_EQ(callsWith("RegOpenKeyExW", u"SOFTWARE\\PTC\\Pro/ENGINEER"), 0u) << "the Wildfire detection does not run";
}

TEST_F(CadDetection, FindInstallsOutcomes) {
    struct Case {
        const char* what;
        std::function<void()> setup;
        UINT result;
        Lines lines;
        Properties set;
    } cases[] = {
        {"nothing found: no location either", [] {}, 0, {kFinding, kChecking, kFinished, kNoProe}, {}},
        {"Creo 4 and Wildfire 5: Wildfire is published",
         [] {
             creo(k32, u"4.0", u"C:\\Creo 4");
             wildfire(k32, u"Wildfire 5.0", u"C:\\WF5");
         },
         0, {kFinding},
         {{u"INSTALLED_WF5", u"C:\\WF5"}, {u"HIGHEST_PROEDIR", u"C:\\WF5\\"}, {u"ZUVO_INSTALL32", u"C:\\Vault"},
          {u"ZUVO_INSTALL", u"C:\\Vault"}}},
        {"a Wildfire failure stops the entry point",
         [] {
             wildfire(k32, u"Wildfire 5.0", u"C:\\WF5");
             sim::failCallWithArg("MsiSetPropertyW", u"HIGHEST_PROEDIR", ERROR_FUNCTION_FAILED);
         },
         ERROR_INSTALL_FAILURE, {kFinding, kProeFailed},
         {{u"INSTALLED_WF5", u"C:\\WF5"}, {u"HIGHEST_PROEDIR", u"<none>"}}},
        {"Creo's error, then nothing else found",
         [] {
             creo(k32, u"2.0", u"C:\\Creo 2");
             sim::failCallWithArg("MsiSetPropertyW", u"HIGHEST_CREODIR", ERROR_FUNCTION_FAILED);
         },
         0, {kFinding, kCreoFailed, kChecking, kFinished, kNoProe},
         {{u"INSTALLED_CREO2_64", u"C:\\Creo 2"},
          {u"INSTALLED_CREO2_COMMON_64", u"C:\\Creo 2\\Common Files"},
          {u"HIGHEST_CREODIR", u"<none>"}}},
    };
    for (const auto& c : cases) {
        fresh();
        sim::regSetString(HKEY_LOCAL_MACHINE, kProduct32, u"Location", u"C:\\Vault");
        sim::regSetString(HKEY_LOCAL_MACHINE, kProduct64, u"Location", u"C:\\Vault");
        c.setup();
        EXPECT_EQ(FindInstalls(session), c.result) << c.what;
        EXPECT_EQ(sim::logLines(), c.lines) << c.what;
        EXPECT_EQ(propertiesSet(session), c.set) << c.what;
    }
}

TEST_F(CadDetection, FindInstallsReadsTheLocationInBothViews) {
    const std::u16string tooLong(260, u'L');
    struct Case {
        const char* what;
        Machine machine;
        std::optional<std::u16string> location32, location64;  // in the physical 32-bit and 64-bit places
        std::optional<std::u16string> install32, install;      // the properties published
    } cases[] = {
        {"WOW64: each view its own", Machine::Wow64, u"C:\\Vault x86\\", u"C:\\Vault\\", u"C:\\Vault x86",
         u"C:\\Vault"},
        {"WOW64: only the 32-bit view", Machine::Wow64, u"C:\\Vault x86", std::nullopt, u"C:\\Vault x86",
         std::nullopt},
        {"WOW64: only the 64-bit view", Machine::Wow64, std::nullopt, u"C:\\Vault", std::nullopt, u"C:\\Vault"},
        {"WOW64: a location too long to count", Machine::Wow64, tooLong, u"", std::nullopt, std::nullopt},
        {"64-bit process: one view for both", Machine::Process64, u"C:\\Vault x86", u"C:\\Vault\\", u"C:\\Vault",
         u"C:\\Vault"},
        {"32-bit Windows: one view for both", Machine::Windows32, std::nullopt, u"C:\\Vault", u"C:\\Vault",
         u"C:\\Vault"},
    };
    for (const auto& c : cases) {
        fresh(c.machine);
        creo(k32, u"3.0", u"C:\\Creo 3");
        creo(k64, u"3.0", u"C:\\Creo 3");
        if (c.location32) sim::regSetString(HKEY_LOCAL_MACHINE, kProduct32, u"Location", *c.location32);
        if (c.location64) sim::regSetString(HKEY_LOCAL_MACHINE, kProduct64, u"Location", *c.location64);
        EXPECT_EQ(FindInstalls(session), 0u) << c.what;
        EXPECT_EQ(sim::property(session, u"ZUVO_INSTALL32"), c.install32) << c.what;
        EXPECT_EQ(sim::property(session, u"ZUVO_INSTALL"), c.install) << c.what;
        const Lines lines = sim::logLines();
        EXPECT_EQ(lines.back() == kNoVault, !c.install32 || !c.install) << c.what;
        EXPECT_EQ(sim::openRegHandles(), 0u) << c.what;
    }

    fresh();
    creo(k32, u"3.0", u"C:\\Creo 3");
    sim::regSetString(HKEY_LOCAL_MACHINE, kProduct32, u"Location", u"C:\\Vault");
    sim::regSetString(HKEY_LOCAL_MACHINE, kProduct64, u"Location", u"C:\\Vault");
    sim::failCallWithArg("MsiSetPropertyW", u"ZUVO_INSTALL32", ERROR_FUNCTION_FAILED);
    EXPECT_EQ(FindInstalls(session), 0u);
    EXPECT_EQ(sim::property(session, u"ZUVO_INSTALL"), u"C:\\Vault") << "each property is tried on its own";
    EXPECT_EQ(sim::logLines().back(), kNoVault);
}
