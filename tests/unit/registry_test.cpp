// The registry key class.
#include "support/registry.h"

#include "test_support.h"
#include "win/win.h"

namespace {
const std::u16string kKey = u"Software\\Test";
}

class RegistryKey : public SimTest {};

TEST_F(RegistryKey, GetStringValueForms) {
    struct Case {
        const char* what;
        DWORD type;
        std::vector<BYTE> bytes;
        bool ok;
        std::u16string out;
    } cases[] = {
        {"terminated", REG_SZ, sim::utf16Bytes(u"abc"), true, u"abc"},
        {"no terminator", REG_SZ, sim::utf16Bytes(u"abc", false), true, u"abc"},
        {"zero bytes", REG_SZ, {}, true, u""},
        {"odd length", REG_SZ, {'a', 0, 'b', 0, 'c'}, true, u"abc"},
        {"inner zero", REG_SZ, sim::utf16Bytes(std::u16string(u"ab\0cd", 5)), true, u"ab"},
        {"sz not expanded", REG_SZ, sim::utf16Bytes(u"%SystemRoot%\\x"), true, u"%SystemRoot%\\x"},
        {"expand_sz", REG_EXPAND_SZ, sim::utf16Bytes(u"%SystemRoot%\\x"), true, u"C:\\Windows\\x"},
        {"expand_sz unknown", REG_EXPAND_SZ, sim::utf16Bytes(u"%NOPE%\\x"), true, u"%NOPE%\\x"},
        {"dword", REG_DWORD, {1, 0, 0, 0}, false, u"unchanged"},
        {"multi_sz", REG_MULTI_SZ, sim::utf16Bytes(std::u16string(u"a\0", 2)), false, u"unchanged"},
    };
    for (const auto& c : cases) {
        sim::regSetValue(HKEY_CURRENT_USER, kKey, u"V", c.type, c.bytes);
        Registry r;
        ASSERT_TRUE(r.OpenKey(HKEY_CURRENT_USER, kKey.c_str(), KEY_READ, false));
        WString out(u"unchanged");
        EXPECT_EQ(r.GetString(u"V", out), c.ok ? TRUE : FALSE) << c.what;
        EXPECT_EQ(out.str(), c.out) << c.what;
        EXPECT_EQ(r.lastError, 0) << c.what;
    }
}

TEST_F(RegistryKey, GetStringFailures) {
    sim::regCreateKey(HKEY_CURRENT_USER, kKey);
    sim::regSetString(HKEY_CURRENT_USER, kKey, u"E", u"%SystemRoot%", REG_EXPAND_SZ);
    Registry r;
    ASSERT_TRUE(r.OpenKey(HKEY_CURRENT_USER, kKey.c_str(), KEY_READ, false));
    WString out(u"unchanged");
    EXPECT_FALSE(r.GetString(u"missing", out));
    EXPECT_EQ(r.lastError, ERROR_FILE_NOT_FOUND);

    sim::failCall("ExpandEnvironmentStringsW", 1);
    EXPECT_FALSE(r.GetString(u"E", out));
    EXPECT_EQ(r.lastError, 0);
    EXPECT_EQ(out.str(), u"unchanged");

    sim::failNthCall("RegQueryValueExW", 2, ERROR_MORE_DATA);  // the value grew after the size query
    EXPECT_FALSE(r.GetString(u"E", out));
    EXPECT_EQ(r.lastError, ERROR_MORE_DATA) << "the read's status";
    EXPECT_EQ(out.str(), u"unchanged");

    Registry closed;
    EXPECT_FALSE(closed.GetString(u"E", out));
    EXPECT_EQ(closed.lastError, ERROR_INVALID_HANDLE);
}

TEST_F(RegistryKey, WritersStoreExactBytes) {
    Registry r;
    ASSERT_TRUE(r.OpenKey(HKEY_CURRENT_USER, kKey.c_str(), KEY_READ | KEY_WRITE, true));
    EXPECT_TRUE(r.SetString(u"Empty", u""));
    EXPECT_TRUE(r.SetString(u"Text", u"ab"));
    EXPECT_TRUE(r.SetDword(u"Port", 0x01020304));
    EXPECT_EQ(sim::regValue(HKEY_CURRENT_USER, kKey, u"Empty")->data, (std::vector<BYTE>{0, 0}));
    EXPECT_EQ(sim::regValue(HKEY_CURRENT_USER, kKey, u"Text")->data, (std::vector<BYTE>{'a', 0, 'b', 0, 0, 0}));
    EXPECT_EQ(sim::regValue(HKEY_CURRENT_USER, kKey, u"Text")->type, static_cast<DWORD>(REG_SZ));
    auto port = sim::regValue(HKEY_CURRENT_USER, kKey, u"Port");
    EXPECT_EQ(port->type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(port->data, (std::vector<BYTE>{4, 3, 2, 1}));
}

TEST_F(RegistryKey, ReadOnlyKeyRefusesWrites) {
    sim::regCreateKey(HKEY_CURRENT_USER, kKey);
    Registry r;
    ASSERT_TRUE(r.OpenKey(HKEY_CURRENT_USER, kKey.c_str(), KEY_READ, false));
    EXPECT_FALSE(r.SetString(u"V", u"x"));
    EXPECT_EQ(r.lastError, ERROR_ACCESS_DENIED);
    EXPECT_FALSE(r.SetDword(u"D", 1));
    EXPECT_EQ(r.lastError, ERROR_ACCESS_DENIED);
    EXPECT_TRUE(sim::regValueNames(HKEY_CURRENT_USER, kKey).empty());
}

TEST_F(RegistryKey, OpenAndCreate) {
    Registry r;
    EXPECT_FALSE(r.Open(u"Marrowdale", u"Nothing", KEY_READ, false));
    EXPECT_EQ(r.lastError, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(r.key, nullptr);

    EXPECT_TRUE(r.Open(u"Marrowdale", u"Product", KEY_READ | KEY_WRITE, true));
    EXPECT_TRUE(sim::regKeyExists(HKEY_LOCAL_MACHINE, u"Software\\Wow6432Node\\Marrowdale\\Product"))
        << "a 32-bit process creates in the 32-bit view";

    sim::regDenyAccess(HKEY_LOCAL_MACHINE, u"Software\\Denied", KEY_READ);
    EXPECT_FALSE(r.OpenKey(HKEY_LOCAL_MACHINE, u"Software\\Denied", KEY_READ | KEY_WOW64_64KEY, false));
    EXPECT_EQ(r.lastError, ERROR_ACCESS_DENIED);
    EXPECT_EQ(r.key, nullptr) << "a failed open leaves the object closed";
}

TEST_F(RegistryKey, ViewsOfTheMachineSoftwareKey) {
    sim::regSetString(HKEY_LOCAL_MACHINE, u"Software\\Vendor", u"V", u"64-bit");
    sim::regSetString(HKEY_LOCAL_MACHINE, u"Software\\Wow6432Node\\Vendor", u"V", u"32-bit");
    struct Case {
        bool windows64, process32;
        REGSAM flag;
        std::u16string seen;
    } cases[] = {
        {true, true, 0, u"32-bit"},
        {true, true, KEY_WOW64_64KEY, u"64-bit"},
        {true, true, KEY_WOW64_32KEY, u"32-bit"},
        {true, false, 0, u"64-bit"},
        {true, false, KEY_WOW64_32KEY, u"32-bit"},
        {false, true, KEY_WOW64_64KEY, u"64-bit"},  // one view only: the flag is ignored
        {false, true, KEY_WOW64_32KEY, u"64-bit"},
    };
    for (const auto& c : cases) {
        sim::setMachine(c.windows64, c.process32);
        Registry r;
        ASSERT_TRUE(r.Open(u"Vendor", u"", KEY_READ | c.flag, false) ||
                    r.OpenKey(HKEY_LOCAL_MACHINE, u"Software\\Vendor", KEY_READ | c.flag, false));
        WString out;
        ASSERT_TRUE(r.GetString(u"V", out));
        EXPECT_EQ(out.str(), c.seen) << c.windows64 << c.process32 << " flag " << c.flag;
    }
}

TEST_F(RegistryKey, OpenSubKeyReplacesOnlyOnSuccess) {
    sim::regSetString(HKEY_CURRENT_USER, kKey, u"Top", u"top");
    sim::regSetString(HKEY_CURRENT_USER, kKey + u"\\Sub", u"Inner", u"inner");
    Registry r;
    ASSERT_TRUE(r.OpenKey(HKEY_CURRENT_USER, kKey.c_str(), KEY_READ, false));
    EXPECT_FALSE(r.OpenSubKey(u"Missing", KEY_READ, false));
    EXPECT_EQ(r.lastError, ERROR_FILE_NOT_FOUND);
    WString out;
    EXPECT_TRUE(r.GetString(u"Top", out)) << "the previous key stays usable";

    EXPECT_TRUE(r.OpenSubKey(u"Sub", KEY_READ, false));
    EXPECT_EQ(sim::openRegHandles(), 1u) << "only the subkey is held";
    EXPECT_TRUE(r.GetString(u"Inner", out));
    EXPECT_EQ(out.str(), u"inner");

    sim::regDenyAccess(HKEY_CURRENT_USER, kKey + u"\\Sub", KEY_CREATE_SUB_KEY);
    EXPECT_FALSE(r.OpenSubKey(u"New", KEY_READ | KEY_WRITE, true));
    EXPECT_EQ(r.lastError, ERROR_ACCESS_DENIED) << "the key's own rights refuse new subkeys";
    EXPECT_FALSE(sim::regKeyExists(HKEY_CURRENT_USER, kKey + u"\\Sub\\New")) << "a refused create creates nothing";
    EXPECT_TRUE(r.GetString(u"Inner", out)) << "the subkey stays held";

    // Creation is checked against the key's rights, not the handle's: a read handle creates.
    ASSERT_TRUE(r.OpenKey(HKEY_CURRENT_USER, kKey.c_str(), KEY_READ, false));
    EXPECT_TRUE(r.OpenSubKey(u"New\\Deeper", KEY_READ | KEY_WRITE, true));
    EXPECT_TRUE(sim::regKeyExists(HKEY_CURRENT_USER, kKey + u"\\New\\Deeper"));
    EXPECT_TRUE(r.SetString(u"V", u"x")) << "the object holds the created subkey with the asked rights";
}

TEST_F(RegistryKey, ValueExistsKeepsLastError) {
    sim::regSetString(HKEY_CURRENT_USER, kKey, u"V", u"x");
    Registry r;
    ASSERT_TRUE(r.OpenKey(HKEY_CURRENT_USER, kKey.c_str(), KEY_READ, false));
    WString out;
    r.GetString(u"missing", out);
    EXPECT_TRUE(r.ValueExists(u"V"));
    EXPECT_FALSE(r.ValueExists(u"missing"));
    EXPECT_EQ(r.lastError, ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryKey, NullNameOpensTheParentAgain) {
    sim::regSetString(HKEY_CURRENT_USER, kKey, u"V", u"x");
    HKEY parent = nullptr;
    ASSERT_EQ(win::RegOpenKeyExW(HKEY_CURRENT_USER, kKey.c_str(), 0, KEY_READ, &parent), ERROR_SUCCESS);
    {
        Registry r;
        ASSERT_TRUE(r.OpenKey(parent, nullptr, KEY_READ, true));
        WString out;
        EXPECT_TRUE(r.GetString(u"V", out));
    }
    win::RegCloseKey(parent);
}

TEST_F(RegistryKey, UnopenedObjectMakesNoRegistryCall) {
    { Registry r; }
    EXPECT_TRUE(sim::calls().empty());
}
