// The product settings reader: product folders by path id, the user's language.
#include "support/settings_light.h"

#include <functional>

#include "sim/environment.h"
#include "sim/files.h"
#include "test_support.h"

namespace {

const std::u16string kProduct = u"Software\\Marrowdale\\Applications\\Fennicor Veltrane";
// The machine product key as a 32-bit process on 64-bit Windows sees it without a view flag.
const std::u16string kProduct32 = u"Software\\Wow6432Node\\Marrowdale\\Applications\\Fennicor Veltrane";
const std::u16string kUserSettings = kProduct + u"\\Vaults\\_-Global\\Settings";

void machineValue(const std::u16string& key, const char16_t* name, const char16_t* value) {
    sim::regSetString(HKEY_LOCAL_MACHINE, key, name, value);
}

std::optional<std::u16string> userLanguage() { return sim::regString(HKEY_CURRENT_USER, kUserSettings, u"0"); }

}  // namespace

class SettingsLightTest : public SimTest {};

TEST_F(SettingsLightTest, PathIdsFromValuesAndFromFallbacks) {
    // Two layouts of the machine product key: each folder value present in one
    // and missing in the other, so that every id is seen both ways.
    struct Layout {
        std::vector<std::pair<const char16_t*, const char16_t*>> values;
        std::vector<std::pair<int, std::u16string>> answers;
    };
    const Layout layouts[] = {
        {{{u"LanFileDir", u"L:\\Lan"}, {u"LangDir", u"G:\\Languages\\"}, {u"DefaultDataDir", u"H:\\Data"},
          {u"DefConfigDir", u"K:\\Configs"}},
         {{4, u"L:\\Lan\\"},
          {6, u"D:\\Share\\FileFormats\\InsoBin\\"},
          {8, u"G:\\Languages\\de\\"},
          {10, u"H:\\Data\\"},
          {11, u"C:\\Vault64\\Default Cards\\"},
          {12, u"L:\\"},
          {13, u"K:\\Configs\\"},
          {14, u"K:\\Configs\\Mirelloth.ini"}}},
        {{{u"InsoBinDir", u"I:\\Inso"}, {u"DefaultCardDir", u"J:\\Cards\\"}},
         {{4, u"D:\\Share\\LanFiles\\"},
          {6, u"I:\\Inso\\"},
          {8, u"C:\\Vault64\\Lang\\de\\"},
          {10, u"C:\\Vault64\\Default Data\\"},
          {11, u"J:\\Cards\\"},
          {12, u"D:\\Share\\"},
          {13, u"C:\\Vault64\\Default Configurations\\"},
          {14, u"C:\\Vault64\\Default Configurations\\Mirelloth.ini"}}},
    };
    const std::vector<std::pair<int, std::u16string>> common = {
        {0, u"C:\\Vault32\\"},
        {1, u"D:\\Share\\"},
        {2, u"C:\\Vault32\\"},
        {5, u"C:\\Vault32\\"},
        {7, u"C:\\Vault64\\"},
        {15, u"https://help.marrowdale.com/%s/%s/VeltraneVYX/%s/%s"},
        {16, u"C:\\Vault32\\"},
        {17, u""},
        {1000, u""},
        {-1, u""},
    };
    for (const auto& layout : layouts) {
        sim::reset();
        machineValue(kProduct32, u"Location", u"C:\\Vault32");
        machineValue(kProduct32, u"SharedLocation", u"D:\\Share\\");
        machineValue(kProduct, u"Location", u"C:\\Vault64\\");
        sim::regSetString(HKEY_CURRENT_USER, kUserSettings, u"0", u"de");
        for (const auto& [name, value] : layout.values) machineValue(kProduct32, name, value);
        SettingsLight settings;
        auto answers = common;
        answers.insert(answers.end(), layout.answers.begin(), layout.answers.end());
        for (const auto& [id, expected] : answers) EXPECT_EQ(utf8(settings.GetPath(id).str()), utf8(expected)) << id;
    }
}

TEST_F(SettingsLightTest, OutOfRangeIdsTouchNothing) {
    SettingsLight settings;
    for (int id : {17, 1000, -1}) EXPECT_EQ(settings.GetPath(id), WString());
    EXPECT_TRUE(sim::calls().empty());
}

TEST_F(SettingsLightTest, WithoutTheMachineKeyOnlyFallbacksAreLeft) {
    SettingsLight settings;
    const std::pair<int, std::u16string> answers[] = {
        {0, u""},         {1, u""},          {4, u"LanFiles\\"},      {6, u"FileFormats\\InsoBin\\"}, {7, u""},
        {8, u"Lang\\GB\\"}, {10, u"Default Data\\"}, {12, u""}, {14, u"Default Configurations\\Mirelloth.ini"},
        {16, u""},
    };
    for (const auto& [id, expected] : answers) EXPECT_EQ(utf8(settings.GetPath(id).str()), utf8(expected)) << id;
    EXPECT_EQ(settings.GetMachineKey(), nullptr);
}

TEST_F(SettingsLightTest, RegistryViewsOfTheInstallFolder) {
    struct Machine {
        const char* title;
        bool windows64, process32;
        std::u16string id0, id7, id16;
    };
    const Machine machines[] = {
        {"32-bit process on 64-bit Windows", true, true, u"C:\\V32\\", u"C:\\V64\\", u"C:\\V32\\"},
        {"64-bit process", true, false, u"C:\\V64\\", u"C:\\V64\\", u"C:\\V64\\"},
        {"32-bit Windows", false, true, u"C:\\V\\", u"C:\\V\\", u"C:\\V\\"},
    };
    for (const auto& m : machines) {
        SCOPED_TRACE(m.title);
        sim::reset();
        sim::setMachine(m.windows64, m.process32);
        if (m.windows64) {
            machineValue(kProduct32, u"Location", u"C:\\V32");
            machineValue(kProduct, u"Location", u"C:\\V64");
        } else {
            machineValue(kProduct, u"Location", u"C:\\V");
        }
        SettingsLight settings;
        EXPECT_EQ(utf8(settings.GetPath(0).str()), utf8(m.id0));
        EXPECT_EQ(utf8(settings.GetPath(7).str()), utf8(m.id7));
        EXPECT_EQ(utf8(settings.GetPath(16).str()), utf8(m.id16));
    }
}

TEST_F(SettingsLightTest, InstallFoldersAreCachedOnlyOnceKnown) {
    machineValue(kProduct32, u"Location", u"");
    machineValue(kProduct, u"Location", u"C:\\V64");
    SettingsLight settings;
    EXPECT_EQ(settings.GetPath(0), WString()) << "an empty value counts as missing";
    machineValue(kProduct32, u"Location", u"C:\\V32");
    EXPECT_EQ(settings.GetPath(2), WString(u"C:\\V32\\")) << "an empty answer is asked again";
    EXPECT_EQ(settings.GetPath(7), WString(u"C:\\V64\\"));

    machineValue(kProduct32, u"Location", u"C:\\Changed");
    machineValue(kProduct, u"Location", u"C:\\Changed");
    sim::clearCalls();
    EXPECT_EQ(settings.GetPath(5), WString(u"C:\\V32\\"));
    EXPECT_EQ(settings.GetPath(0), WString(u"C:\\V32\\"));
    EXPECT_EQ(settings.GetPath(7), WString(u"C:\\V64\\"));
    EXPECT_TRUE(sim::calls().empty()) << "known folders are answered without asking again";
    EXPECT_EQ(settings.GetPath(16), WString(u"C:\\Changed\\")) << "the 32-bit view has a cache of its own";
}

TEST_F(SettingsLightTest, MachineKeyIsOpenedOnceForReading) {
    sim::regCreateKey(HKEY_LOCAL_MACHINE, kProduct32);
    SettingsLight settings;
    Registry* key = settings.GetMachineKey();
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(settings.GetMachineKey(), key);
    EXPECT_EQ(sim::callCount("RegOpenKeyExW"), 1u);
    EXPECT_FALSE(key->SetString(u"x", u"y")) << "read access only";
}

TEST_F(SettingsLightTest, Language) {
    struct Case {
        const char* title;
        std::function<void()> arrange;
        std::u16string answer;
        std::optional<std::u16string> written;  // then in "0", "Language" and "DefaultLanguage"
    };
    const Case cases[] = {
        {"the user's own language", [] { sim::regSetString(HKEY_CURRENT_USER, kUserSettings, u"0", u"de"); }, u"de",
         std::nullopt},
        {"an empty user's value is an answer",
         [] {
             sim::regSetString(HKEY_CURRENT_USER, kUserSettings, u"0", u"");
             machineValue(kProduct32, u"DefaultLanguage", u"fr");
         },
         u"", std::nullopt},
        {"S in both places means GB",
         [] {
             sim::regSetString(HKEY_CURRENT_USER, kUserSettings, u"0", u"s");
             machineValue(kProduct32, u"DefaultLanguage", u"S");
         },
         u"GB", u"GB"},
        {"the machine's language is taken over", [] { machineValue(kProduct32, u"DefaultLanguage", u"fr"); }, u"fr",
         u"fr"},
        {"no machine key", [] {}, u"GB", std::nullopt},
        {"no machine language", [] { sim::regCreateKey(HKEY_LOCAL_MACHINE, kProduct32); }, u"GB", std::nullopt},
        {"machine key not writable",
         [] {
             machineValue(kProduct32, u"DefaultLanguage", u"fr");
             sim::regDenyAccess(HKEY_LOCAL_MACHINE, kProduct32, KEY_SET_VALUE);
         },
         u"GB", std::nullopt},
        {"machine key opened with the whole read-write mask",
         [] {
             machineValue(kProduct32, u"DefaultLanguage", u"fr");
             sim::regDenyAccess(HKEY_LOCAL_MACHINE, kProduct32, KEY_CREATE_SUB_KEY);
         },
         u"GB", std::nullopt},
        {"no user key",
         [] {
             machineValue(kProduct32, u"DefaultLanguage", u"fr");
             sim::regDenyAccess(HKEY_CURRENT_USER, kProduct, KEY_SET_VALUE);
         },
         u"GB", std::nullopt},
        {"keys that refuse only full access",
         [] {
             machineValue(kProduct32, u"DefaultLanguage", u"S");
             sim::regDenyAccess(HKEY_CURRENT_USER, kProduct, DELETE);
             sim::regDenyAccess(HKEY_CURRENT_USER, kUserSettings, DELETE);
             sim::regDenyAccess(HKEY_LOCAL_MACHINE, kProduct32, DELETE);
         },
         u"GB", u"GB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        sim::reset();
        c.arrange();
        const auto before = sim::regString(HKEY_LOCAL_MACHINE, kProduct32, u"DefaultLanguage");
        const auto userBefore = userLanguage();
        {
            SettingsLight settings;
            EXPECT_EQ(utf8(settings.GetLanguage().str()), utf8(c.answer));
        }
        if (c.written) {
            EXPECT_EQ(userLanguage(), c.written);
            EXPECT_EQ(sim::regString(HKEY_CURRENT_USER, kProduct, u"Language"), c.written);
            EXPECT_EQ(sim::regString(HKEY_LOCAL_MACHINE, kProduct32, u"DefaultLanguage"), c.written);
        } else {
            EXPECT_EQ(userLanguage(), userBefore);
            EXPECT_FALSE(sim::regString(HKEY_CURRENT_USER, kProduct, u"Language"));
            EXPECT_EQ(sim::regString(HKEY_LOCAL_MACHINE, kProduct32, u"DefaultLanguage"), before);
        }
        EXPECT_EQ(sim::openRegHandles(), 0u);
    }
}

TEST_F(SettingsLightTest, LanguageIsNotWrittenWithoutTheUserSettingsKey) {
    machineValue(kProduct32, u"DefaultLanguage", u"S");
    sim::failCallWithArg("RegCreateKeyExW", u"Vaults\\_-Global\\Settings", ERROR_ACCESS_DENIED);
    SettingsLight settings;
    EXPECT_EQ(settings.GetLanguage(), WString(u"GB"));
    EXPECT_EQ(sim::regString(HKEY_LOCAL_MACHINE, kProduct32, u"DefaultLanguage"), u"S");
    EXPECT_FALSE(sim::regString(HKEY_CURRENT_USER, kProduct, u"Language"));
}

TEST_F(SettingsLightTest, UserDataFolder) {
    const std::u16string local = u"C:\\Users\\tester\\AppData\\Local";
    const std::u16string roaming = u"C:\\Users\\tester\\AppData\\Roaming";
    struct Case {
        const char* title;
        std::function<void()> arrange;
        std::u16string answer;
        std::size_t created;  // folders CreateDirectoryW was asked for
        bool made = true;     // and they exist afterwards
    };
    const Case cases[] = {
        {"local application data", [] {}, local + u"\\MARROWDALE\\MARROWDALE VYX\\", 2},
        {"already there", [&] { sim::fsCreateFolder(local + u"\\MARROWDALE\\MARROWDALE VYX"); },
         local + u"\\MARROWDALE\\MARROWDALE VYX\\", 0},
        {"a missing local folder is created, never passed over",
         [] { sim::setFolderPath(CSIDL_LOCAL_APPDATA, u"C:\\Fresh\\Local"); },
         u"C:\\Fresh\\Local\\MARROWDALE\\MARROWDALE VYX\\", 2},
        {"roaming when local is unknown", [] { sim::setFolderResult(CSIDL_LOCAL_APPDATA, E_FAIL); },
         roaming + u"\\MARROWDALE\\MARROWDALE VYX\\", 2},
        {"APPDATA when the shell knows neither",
         [] {
             sim::setFolderResult(CSIDL_LOCAL_APPDATA, E_FAIL);
             sim::setFolderResult(CSIDL_APPDATA, E_FAIL);
             sim::setEnv(u"APPDATA", u"Q:\\Env");
         },
         u"Q:\\Env\\MARROWDALE\\MARROWDALE VYX\\", 2},
        {"nothing known",
         [] {
             sim::setFolderResult(CSIDL_LOCAL_APPDATA, E_FAIL);
             sim::setFolderResult(CSIDL_APPDATA, E_FAIL);
             sim::unsetEnv(u"APPDATA");
         },
         u"", 0},
        {"folders that cannot be made are answered all the same",
         [] { sim::failCall("CreateDirectoryW", ERROR_ACCESS_DENIED); }, local + u"\\MARROWDALE\\MARROWDALE VYX\\", 2,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        sim::reset();
        c.arrange();
        SettingsLight settings;
        EXPECT_EQ(utf8(settings.GetPath(3).str()), utf8(c.answer));
        EXPECT_EQ(sim::callCount("CreateDirectoryW"), c.created);
        if (c.created && c.answer.rfind(u"C:", 0) == 0) {
            EXPECT_EQ(sim::fsIsFolder(c.answer), c.made);
        }
        EXPECT_EQ(sim::liveCrtBlocks(), 0u);
        sim::clearCalls();
        EXPECT_EQ(utf8(settings.GetPath(3).str()), utf8(c.answer));
        EXPECT_EQ(sim::calls().empty(), !c.answer.empty()) << "a known folder is kept";
    }
}

TEST_F(SettingsLightTest, HelpFileFallsBackToTheGbFolder) {
    const std::u16string de = u"C:\\V\\Lang\\de\\Trellisand.chm";
    const std::u16string gb = u"C:\\V\\Lang\\GB\\Trellisand.chm";
    struct Case {
        const char* title;
        std::u16string language;
        std::vector<std::u16string> files;
        std::u16string answer;
        const char16_t* langDir = nullptr;
    };
    const Case cases[] = {
        {"own language", u"de", {de, gb}, de},
        {"GB folder", u"de", {gb}, gb},
        {"neither", u"de", {}, de},
        {"GB itself", u"GB", {}, gb},
        {"gb in small letters", u"gb", {}, u"C:\\V\\Lang\\gb\\Trellisand.chm"},
        {"every folder named by the language, in its own letter case",
         u"de",
         {u"C:\\GB\\DE\\GB\\Trellisand.chm"},
         u"C:\\GB\\DE\\GB\\Trellisand.chm",
         u"C:\\de\\DE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        sim::reset();
        machineValue(kProduct, u"Location", u"C:\\V");
        if (c.langDir) machineValue(kProduct32, u"LangDir", c.langDir);
        sim::regSetString(HKEY_CURRENT_USER, kUserSettings, u"0", c.language);
        for (const auto& f : c.files) sim::fsWriteFile(f, "help");
        SettingsLight settings;
        EXPECT_EQ(utf8(settings.GetPath(9).str()), utf8(c.answer));
    }
}
