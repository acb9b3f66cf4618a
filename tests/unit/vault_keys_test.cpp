// Vault locations, vault keys, view folders and the identifiers in desktop.ini.
#include <cstring>
#include <functional>

#include "sim/files.h"
#include "support/settings_light.h"
#include "test_support.h"

namespace {

const std::u16string kUser = u"Software\\Marrowdale\\Applications\\Fennicor Veltrane";
// The machine product key as the 32-bit process sees it without a view flag.
const std::u16string kMachine = u"Software\\Wow6432Node\\Marrowdale\\Applications\\Fennicor Veltrane";
const std::u16string kMachineVaults = kMachine + u"\\Databases";
const std::u16string kUserVaults = kUser + u"\\Vaults";
const std::u16string kPolicies = u"Software\\Policies\\MARROWDALE\\Fennicor Veltrane";

constexpr DWORD kRead = SettingsLight::kRead;
constexpr DWORD kWrite = SettingsLight::kWrite;

void vaultKey(const std::u16string& location, const std::u16string& name, const char16_t* shellRoot) {
    const HKEY root = location == kMachineVaults ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    sim::regSetString(root, location + u"\\" + name, u"Where", location == kMachineVaults ? u"machine" : u"user");
    if (shellRoot) sim::regSetString(root, location + u"\\" + name, u"ShellRoot", shellRoot);
}

// The marker value of the key that out holds; "" without a key, "?" when it cannot be read.
std::u16string where(Registry& out) {
    if (out.key == nullptr) return u"";
    WString value;
    return out.GetString(u"Where", value) ? value.str() : u"?";
}

void viewFolder(const std::u16string& folder, const char* viewId, const char* vaultId) {
    std::string ini = "[Vantrel]\r\n";
    if (viewId) ini += std::string("ViewID=") + viewId + "\r\n";
    if (vaultId) ini += std::string("VaultID=") + vaultId + "\r\n";
    sim::fsWriteFile(folder + u"\\desktop.ini", ini);
}

constexpr const char* kViewId = "{6B29FC40-CA47-1067-B31D-00DD010662DA}";
constexpr const char* kVaultId = "{00112233-4455-6677-8899-AABBCCDDEEFF}";

std::vector<std::u16string> names(const Lst<WString>& list) {
    std::vector<std::u16string> out;
    for (auto* node = list.head; node != nullptr; node = node->next) out.push_back(node->value.str());
    return out;
}

}  // namespace

class VaultKeysTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        sim::regCreateKey(HKEY_LOCAL_MACHINE, kMachine);
    }
};

TEST_F(VaultKeysTest, LocationsAndTheirAccessMasks) {
    sim::regSetString(HKEY_LOCAL_MACHINE, kMachineVaults, u"Where", u"machine vaults");
    sim::regSetString(HKEY_CURRENT_USER, kUserVaults, u"Where", u"user vaults");
    sim::regSetString(HKEY_CURRENT_USER, kUser + u"\\Namespace", u"Where", u"namespace");
    sim::regSetString(HKEY_CURRENT_USER, kUser + u"\\ViewSetup", u"Where", u"view setup");
    sim::regSetString(HKEY_CURRENT_USER, kPolicies, u"Where", u"user policies");
    sim::regSetString(HKEY_LOCAL_MACHINE, u"Software\\Wow6432Node\\Policies\\MARROWDALE\\Fennicor Veltrane", u"Where",
                      u"machine policies");
    const struct {
        int location;
        DWORD flags;
        std::u16string where;
        REGSAM access;
    } cases[] = {
        {0, kRead, u"machine vaults", KEY_READ},
        {0, kRead | kWrite, u"machine vaults", KEY_READ | KEY_WRITE},
        {0, kWrite, u"?", KEY_WRITE},
        {0, 0, u"?", 0},
        {0, kRead | SettingsLight::kMachine64, u"machine vaults", KEY_READ | KEY_WOW64_64KEY},
        {0, kRead | 0x0F, u"machine vaults", KEY_READ},
        {1, kRead | SettingsLight::kMachine64, u"user vaults", KEY_READ},
        {1, kWrite, u"?", KEY_WRITE},
        {2, kRead, u"namespace", KEY_READ},
        {3, kRead | kWrite, u"view setup", KEY_READ | KEY_WRITE},
        {4, kRead, u"user policies", KEY_READ},
        {5, kRead | SettingsLight::kMachine64, u"machine policies", KEY_READ},
    };
    SettingsLight settings;
    for (const auto& c : cases) {
        Registry out;
        EXPECT_TRUE(settings.OpenLocation(c.location, out, false, c.flags)) << c.location;
        EXPECT_EQ(sim::regHandleAccess(out.key), c.access) << c.location << " " << std::hex << c.flags;
        EXPECT_EQ(utf8(where(out)), utf8(c.where)) << c.location << " " << std::hex << c.flags;
    }

    for (int location : {6, -1, 1000}) {
        Registry out;
        ASSERT_TRUE(settings.OpenLocation(1, out, false, kRead));
        const HKEY held = out.key;
        EXPECT_FALSE(settings.OpenLocation(location, out, false, kRead)) << location;
        EXPECT_EQ(out.key, held) << "out is left as it was";
    }
}

TEST_F(VaultKeysTest, LocationsAreCreatedOnlyWithTheCreateFlag) {
    SettingsLight settings;
    Registry out;
    EXPECT_FALSE(settings.OpenLocation(4, out, false, kRead));
    EXPECT_EQ(out.lastError, ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(settings.OpenLocation(4, out, true, kRead | kWrite));
    EXPECT_TRUE(sim::regKeyExists(HKEY_CURRENT_USER, kPolicies)) << "every missing key of the policies path";
    EXPECT_TRUE(settings.OpenLocation(0, out, true, kRead | kWrite));
    EXPECT_TRUE(sim::regKeyExists(HKEY_LOCAL_MACHINE, kMachineVaults));
}

TEST_F(VaultKeysTest, WithoutTheMachineProductKeyNothingOpens) {
    sim::reset();
    sim::regCreateKey(HKEY_CURRENT_USER, kUserVaults);
    sim::regCreateKey(HKEY_CURRENT_USER, kPolicies);
    SettingsLight settings;
    for (int location = 0; location <= 5; ++location) {
        Registry out;
        EXPECT_FALSE(settings.OpenLocation(location, out, true, kRead | kWrite)) << location;
        EXPECT_EQ(out.key, nullptr);
    }
    Lst<WString> list;
    list.AddTail(WString(u"kept"));
    EXPECT_TRUE(settings.GetLocalViews(list));
    EXPECT_EQ(names(list), std::vector<std::u16string>{u"kept"});
}

TEST_F(VaultKeysTest, TheUserProductKeyIsCreatedOnTheWay) {
    // Also by a search of the machine location alone, and by an invalid location.
    const std::function<void(SettingsLight&)> calls[] = {
        [](SettingsLight& s) {
            Registry out;
            s.OpenLocation(6, out, false, kRead);
        },
        [](SettingsLight& s) {
            Registry out;
            s.OpenVaultKey(u"Main", out, u"ShellRoot", false, kRead | SettingsLight::kMachineOnly);
        },
        [](SettingsLight& s) { s.GetShellRoot(u"Main"); },
        [](SettingsLight& s) {
            Lst<WString> list;
            s.GetLocalViews(list);
        },
    };
    for (const auto& call : calls) {
        sim::reset();
        sim::regCreateKey(HKEY_LOCAL_MACHINE, kMachine);
        SettingsLight settings;
        call(settings);
        EXPECT_TRUE(sim::regKeyExists(HKEY_CURRENT_USER, kUser));
    }

    sim::reset();
    {
        SettingsLight settings;
        Registry out;
        EXPECT_FALSE(settings.OpenLocation(1, out, false, kRead));
    }
    EXPECT_TRUE(sim::regKeyExists(HKEY_CURRENT_USER, kUser)) << "also without the machine product key";

    sim::reset();
    SettingsLight settings;
    Registry out;
    for (const char16_t* vault : {u"", static_cast<const char16_t*>(nullptr)})
        EXPECT_FALSE(settings.OpenVaultKey(vault, out, nullptr, true, kRead | kWrite | SettingsLight::kMachineFirst));
    EXPECT_FALSE(sim::regKeyExists(HKEY_CURRENT_USER, kUser)) << "a vault without a name opens nothing";
    EXPECT_TRUE(sim::calls().empty());
}

TEST_F(VaultKeysTest, SearchModes) {
    vaultKey(kMachineVaults, u"Shared", u"M:\\Shared");
    vaultKey(kUserVaults, u"Shared", u"U:\\Shared");
    vaultKey(kMachineVaults, u"UserHasRoot", nullptr);
    vaultKey(kUserVaults, u"UserHasRoot", u"U:\\UserHasRoot");
    vaultKey(kMachineVaults, u"MachineHasRoot", u"M:\\MachineHasRoot");
    vaultKey(kUserVaults, u"MachineHasRoot", nullptr);
    vaultKey(kMachineVaults, u"MachineOnly", u"M:\\MachineOnly");
    vaultKey(kUserVaults, u"UserOnly", u"U:\\UserOnly");
    vaultKey(kMachineVaults, u"NoRoot", nullptr);

    const struct {
        const char16_t* vault;
        const char16_t* required;
        DWORD mode;
        bool answer;
        std::u16string where;  // the key out holds afterwards
    } cases[] = {
        {u"Shared", u"ShellRoot", 1, true, u"machine"},
        {u"Shared", u"ShellRoot", 2, true, u"user"},
        {u"Shared", u"ShellRoot", 4, true, u"machine"},
        {u"Shared", u"ShellRoot", 8, true, u"user"},
        {u"UserHasRoot", u"ShellRoot", 1, false, u"machine"},
        {u"UserHasRoot", nullptr, 1, true, u"machine"},
        {u"UserHasRoot", u"", 1, true, u"machine"},
        {u"UserHasRoot", u"ShellRoot", 4, true, u"user"},
        {u"UserHasRoot", u"ShellRoot", 8, true, u"user"},
        {u"MachineHasRoot", u"ShellRoot", 8, true, u"machine"},
        {u"MachineHasRoot", u"ShellRoot", 4, true, u"machine"},
        {u"MachineHasRoot", nullptr, 8, true, u"user"},
        {u"MachineOnly", u"ShellRoot", 2, false, u""},
        {u"MachineOnly", u"ShellRoot", 8, true, u"machine"},
        {u"UserOnly", u"ShellRoot", 1, false, u""},
        {u"UserOnly", u"ShellRoot", 4, true, u"user"},
        {u"NoRoot", u"ShellRoot", 4, false, u""},  // the failed user open closed the machine key
        {u"NoRoot", u"ShellRoot", 8, false, u"machine"},
        {u"Missing", nullptr, 4, false, u""},
        {u"Shared", nullptr, 3, false, u""},
        {u"Shared", nullptr, 0x10, false, u""},
        {u"Shared", nullptr, 0, false, u""},
    };
    for (const auto& c : cases) {
        SettingsLight settings;
        Registry out;
        EXPECT_EQ(settings.OpenVaultKey(c.vault, out, c.required, false, kRead | c.mode), c.answer)
            << utf8(c.vault) << " mode " << c.mode;
        EXPECT_EQ(utf8(where(out)), utf8(c.where)) << utf8(c.vault) << " mode " << c.mode;
    }
}

TEST_F(VaultKeysTest, VaultKeyAccessAndCreation) {
    vaultKey(kMachineVaults, u"Main", u"M:\\Main");
    SettingsLight settings;
    Registry out;
    ASSERT_TRUE(settings.OpenVaultKey(u"Main", out, u"ShellRoot", false,
                                      kRead | kWrite | SettingsLight::kMachine64 | SettingsLight::kMachineOnly));
    EXPECT_EQ(sim::regHandleAccess(out.key), static_cast<REGSAM>(KEY_READ | KEY_WRITE))
        << "the 64-bit flag is for location 0 only, not for vault keys";
    ASSERT_TRUE(settings.OpenVaultKey(u"Main", out, nullptr, false, kWrite | SettingsLight::kMachineOnly));
    EXPECT_EQ(sim::regHandleAccess(out.key), static_cast<REGSAM>(KEY_WRITE));

    EXPECT_TRUE(settings.OpenVaultKey(u"New", out, nullptr, true, kRead | kWrite | SettingsLight::kMachineOnly));
    EXPECT_TRUE(sim::regKeyExists(HKEY_LOCAL_MACHINE, kMachineVaults + u"\\New"));
    EXPECT_FALSE(sim::regKeyExists(HKEY_CURRENT_USER, kUserVaults)) << "the user location was not opened";

    // An invalid mode still opens (here: creates) both locations first.
    EXPECT_FALSE(settings.OpenVaultKey(u"Other", out, nullptr, true, kRead | kWrite | 0x10));
    EXPECT_TRUE(sim::regKeyExists(HKEY_CURRENT_USER, kUserVaults));
    EXPECT_FALSE(sim::regKeyExists(HKEY_LOCAL_MACHINE, kMachineVaults + u"\\Other"));
}

TEST_F(VaultKeysTest, ShellRoot) {
    vaultKey(kMachineVaults, u"Plain", u"M:\\Plain");
    vaultKey(kMachineVaults, u"Slash", u"M:\\Slash\\");
    vaultKey(kMachineVaults, u"Hidden", u"M:\\Hidden");
    vaultKey(kUserVaults, u"Hidden", u"");
    vaultKey(kMachineVaults, u"Mine", u"M:\\Mine");
    vaultKey(kUserVaults, u"Mine", u"U:\\Mine");
    vaultKey(kUserVaults, u"NoRoot", nullptr);
    vaultKey(kMachineVaults, u"NoRoot", u"M:\\NoRoot");
    sim::regSetString(HKEY_LOCAL_MACHINE, kMachineVaults + u"\\Expanded", u"ShellRoot", u"%VIEWS%\\E", REG_EXPAND_SZ);
    sim::setEnv(u"VIEWS", u"E:\\Views");
    const std::pair<const char16_t*, std::u16string> cases[] = {
        {u"Plain", u"M:\\Plain\\"},   {u"Slash", u"M:\\Slash\\"},   {u"Hidden", u""},
        {u"Mine", u"U:\\Mine\\"},     {u"NoRoot", u"M:\\NoRoot\\"}, {u"Expanded", u"E:\\Views\\E\\"},
        {u"Missing", u""},
    };
    SettingsLight settings;
    for (const auto& [vault, root] : cases) EXPECT_EQ(utf8(settings.GetShellRoot(vault).str()), utf8(root)) << utf8(vault);
}

TEST_F(VaultKeysTest, LocalViewsAreJudgedByTheUsersViewFolder) {
    viewFolder(u"C:\\Views\\Both", kViewId, kVaultId);
    viewFolder(u"C:\\Views\\ViewOnly", kViewId, nullptr);
    viewFolder(u"C:\\Views\\VaultOnly", nullptr, kVaultId);
    sim::fsCreateFolder(u"C:\\Views\\Empty");

    vaultKey(kMachineVaults, u"A", u"C:\\Views\\Empty");  // the user's folder of A has both
    vaultKey(kUserVaults, u"A", u"C:\\Views\\Both");
    vaultKey(kMachineVaults, u"B", u"C:\\Views\\Both");
    vaultKey(kMachineVaults, u"C", nullptr);
    vaultKey(kUserVaults, u"C", u"C:\\Views\\Both");  // listed from the user location only
    vaultKey(kMachineVaults, u"D", u"C:\\Views\\ViewOnly");
    vaultKey(kMachineVaults, u"E", u"C:\\Views\\VaultOnly");
    vaultKey(kMachineVaults, u"F", u"C:\\Views\\Both");
    vaultKey(kUserVaults, u"F", u"");  // an empty user's folder hides the machine's
    vaultKey(kMachineVaults, u"G", u"C:\\Views\\Missing");
    vaultKey(kUserVaults, u"H", u"C:\\Views\\Both\\");
    const std::u16string longest(255, u'V');  // the longest name a key can have
    vaultKey(kMachineVaults, longest, u"C:\\Views\\Both");
    // A standard user: the machine's keys can be read, not written.
    for (const std::u16string& key : {kMachine, kMachineVaults, kMachineVaults + u"\\A", kMachineVaults + u"\\B",
                                      kMachineVaults + u"\\" + longest})
        sim::regDenyAccess(HKEY_LOCAL_MACHINE, key, KEY_SET_VALUE | KEY_CREATE_SUB_KEY);

    SettingsLight settings;
    Lst<WString> list;
    list.AddTail(WString(u"earlier"));
    EXPECT_TRUE(settings.GetLocalViews(list));
    const std::vector<std::u16string> expected = {u"earlier", u"A", u"B", longest, u"A", u"C", u"H"};
    EXPECT_EQ(names(list), expected);
}

TEST_F(VaultKeysTest, LocalViewsSkipWhatCannotBeRead) {
    viewFolder(u"C:\\Views\\Both", kViewId, kVaultId);
    vaultKey(kMachineVaults, u"A", u"C:\\Views\\Both");
    vaultKey(kMachineVaults, u"B", u"C:\\Views\\Both");
    vaultKey(kUserVaults, u"C", u"C:\\Views\\Both");
    sim::regDenyAccess(HKEY_LOCAL_MACHINE, kMachineVaults + u"\\A", KEY_QUERY_VALUE);
    sim::failCallWithArg("RegOpenKeyExW", u"Vaults", ERROR_ACCESS_DENIED);
    {
        SettingsLight settings;
        Lst<WString> list;
        EXPECT_TRUE(settings.GetLocalViews(list));
        EXPECT_EQ(names(list), std::vector<std::u16string>{u"B"});
    }

    sim::reset();
    sim::regCreateKey(HKEY_LOCAL_MACHINE, kMachine);
    viewFolder(u"C:\\Views\\Both", kViewId, kVaultId);
    vaultKey(kMachineVaults, u"A", u"C:\\Views\\Both");
    vaultKey(kMachineVaults, u"B", u"C:\\Views\\Both");
    sim::failNthCall("RegEnumKeyExW", 1, ERROR_MORE_DATA);
    SettingsLight settings;
    Lst<WString> list;
    EXPECT_TRUE(settings.GetLocalViews(list));
    EXPECT_EQ(names(list), std::vector<std::u16string>{u"B"}) << "a name that cannot be listed is skipped";
}

TEST_F(VaultKeysTest, IdentifiersOfAViewFolder) {
    const GUID untouched = {0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};
    const GUID parsed = {0x6B29FC40, 0xCA47, 0x1067, {0xB3, 0x1D, 0x00, 0xDD, 0x01, 0x06, 0x62, 0xDA}};
    const struct {
        std::string value;
        bool answer;
    } cases[] = {
        {"{6B29FC40-CA47-1067-B31D-00DD010662DA}", true},
        {"{6b29fc40-ca47-1067-b31d-00dd010662da}", true},
        {"{6B29FC40-CA47-1067-B31D-00DD010662DA", true},
        {"{6B29FC40-CA47-1067-B31D-00DD010662DA}tail", true},
        {"{6B29FC40-CA47-1067-B31D-00DD010662}", false},
        {"6B29FC40-CA47-1067-B31D-00DD010662DA", false},
        {"{6B29FC40-CA47-1067-B31D}", false},
        {"", false},
        // Only 49 characters are read: the digits after the blanks are cut off.
        {"{" + std::string(40, ' ') + "6B29FC40-CA47-1067-B31D-00DD010662DA}", false},
        {"{" + std::string(10, ' ') + "6B29FC40-CA47-1067-B31D-00DD010662DA}", true},
    };
    for (const auto& c : cases) {
        sim::fsWriteFile(u"C:\\Views\\A\\desktop.ini", "[Vantrel]\r\nViewID=" + c.value + "\r\n");
        GUID id = untouched;
        EXPECT_EQ(gbReadIniGuid(u"C:\\Views\\A", kViewIdentifier, id), c.answer) << c.value;
        const GUID& expected = c.answer ? parsed : untouched;
        EXPECT_EQ(std::memcmp(&id, &expected, sizeof id), 0) << c.value;
    }

    sim::fsWriteFile(u"C:\\Views\\A\\desktop.ini", std::string("[Vantrel]\r\nViewID=") + kViewId + "\r\nVaultID=" +
                                                      kVaultId + "\r\n");
    sim::fsWriteFile(u"C:\\desktop.ini", std::string("[Vantrel]\r\nVaultID=") + kViewId + "\r\n");
    const GUID vault = {0x00112233, 0x4455, 0x6677, {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}};
    const struct {
        const char16_t* folder;
        int kind;
        bool answer;
        GUID id;
    } reads[] = {
        {u"C:\\Views\\A", kViewIdentifier, true, parsed},    {u"C:\\Views\\A\\", kViewIdentifier, true, parsed},
        {u"C:\\Views\\A", kVaultIdentifier, true, vault},    {u"C:\\Views\\A", 3, false, untouched},
        {u"C:\\Views\\A", 0, false, untouched},              {u"C:\\Views\\B", kViewIdentifier, false, untouched},
        {u"C:", kVaultIdentifier, true, parsed},
    };
    for (const auto& r : reads) {
        GUID id = untouched;
        EXPECT_EQ(gbReadIniGuid(r.folder, r.kind, id), r.answer) << utf8(r.folder) << " " << r.kind;
        EXPECT_EQ(std::memcmp(&id, &r.id, sizeof id), 0) << utf8(r.folder) << " " << r.kind;
    }
}
