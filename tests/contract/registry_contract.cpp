// Registry and environment behaviour that the helpers rely on.
#include <cstring>
#include <vector>

#include "contract_env.h"

using contract::create;
using contract::set;
using contract::testPath;

namespace {

std::vector<BYTE> bytesOf(const std::u16string& s, bool terminator) {
    std::vector<BYTE> out(reinterpret_cast<const BYTE*>(s.data()),
                          reinterpret_cast<const BYTE*>(s.data()) + s.size() * 2);
    if (terminator) out.insert(out.end(), {0, 0});
    return out;
}

}  // namespace

class RegistryContract : public contract::Test {};

TEST_F(RegistryContract, QueryValueSizesAndStatuses) {
    HKEY key = create(HKEY_CURRENT_USER, testPath(u"Values"));
    // Windows adds a forgotten terminator when the character after the data
    // happens to be 0; these buffers go on with other characters, so the bytes
    // are stored exactly as given.
    const std::u16string abcd = u"abcd";
    ASSERT_EQ(win::RegSetValueExW(key, u"NoTerminator", 0, REG_SZ, reinterpret_cast<const BYTE*>(abcd.data()), 6),
              ERROR_SUCCESS);
    const BYTE odd[] = {'a', 0, 'b', 'x', 'y', 'z'};
    ASSERT_EQ(win::RegSetValueExW(key, u"Odd", 0, REG_SZ, odd, 3), ERROR_SUCCESS);
    set(key, u"Empty", REG_SZ, {});
    set(key, u"Dword", REG_DWORD, {1, 2, 3, 4});

    DWORD type = 0, size = 0;
    EXPECT_EQ(win::RegQueryValueExW(key, u"NoTerminator", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(size, 6u) << "bytes are kept as written, no terminator added";

    EXPECT_EQ(win::RegQueryValueExW(key, u"Odd", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 3u);
    BYTE buffer[16];
    std::memset(buffer, 0xCC, sizeof buffer);
    size = sizeof buffer;
    EXPECT_EQ(win::RegQueryValueExW(key, u"Odd", nullptr, &type, buffer, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(buffer[0], 'a');
    EXPECT_EQ(buffer[2], 'b');

    EXPECT_EQ(win::RegQueryValueExW(key, u"Empty", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 0u);
    size = sizeof buffer;
    EXPECT_EQ(win::RegQueryValueExW(key, u"Empty", nullptr, &type, buffer, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 0u) << "an empty value read into a buffer";

    // 260 characters and the terminator: 522 bytes, one character more than 520.
    set(key, u"Long", REG_SZ, bytesOf(std::u16string(260, u'v'), true));
    std::vector<BYTE> long520(520);
    size = 520;
    EXPECT_EQ(win::RegQueryValueExW(key, u"Long", nullptr, nullptr, long520.data(), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 522u);
    std::vector<BYTE> long522(522);
    EXPECT_EQ(win::RegQueryValueExW(key, u"Long", nullptr, nullptr, long522.data(), &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 522u);

    size = 2;
    EXPECT_EQ(win::RegQueryValueExW(key, u"Dword", nullptr, &type, buffer, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u) << "a small buffer learns the needed size";
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));

    EXPECT_EQ(win::RegQueryValueExW(key, u"missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(win::RegQueryValueExW(key, u"DWORD", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS)
        << "value names are case-insensitive";
    EXPECT_EQ(win::RegQueryValueExW(nullptr, u"Dword", nullptr, &type, nullptr, &size), ERROR_INVALID_HANDLE);
    win::RegCloseKey(key);
}

TEST_F(RegistryContract, AccessRightsOfAHandle) {
    win::RegCloseKey(create(HKEY_CURRENT_USER, testPath(u"Rights")));
    HKEY readOnly = nullptr;
    ASSERT_EQ(win::RegOpenKeyExW(HKEY_CURRENT_USER, testPath(u"rights").c_str(), 0, KEY_READ, &readOnly),
              ERROR_SUCCESS)
        << "key names are case-insensitive";
    const BYTE data[4] = {1, 0, 0, 0};
    EXPECT_EQ(win::RegSetValueExW(readOnly, u"V", 0, REG_DWORD, data, 4), ERROR_ACCESS_DENIED);

    HKEY writeOnly = nullptr;
    ASSERT_EQ(win::RegOpenKeyExW(HKEY_CURRENT_USER, testPath(u"Rights").c_str(), 0, KEY_SET_VALUE, &writeOnly),
              ERROR_SUCCESS);
    EXPECT_EQ(win::RegSetValueExW(writeOnly, u"V", 0, REG_DWORD, data, 4), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(win::RegQueryValueExW(writeOnly, u"V", nullptr, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
    char16_t name[32];
    DWORD chars = 32;
    EXPECT_EQ(win::RegEnumKeyExW(writeOnly, 0, name, &chars, nullptr, nullptr, nullptr, nullptr),
              ERROR_ACCESS_DENIED);
    win::RegCloseKey(writeOnly);
    win::RegCloseKey(readOnly);
}

TEST_F(RegistryContract, CreateOpenAndSecondHandle) {
    DWORD disposition = 0;
    HKEY first = create(HKEY_CURRENT_USER, testPath(u"A\\B\\C"), KEY_ALL_ACCESS, &disposition);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY)) << "missing keys on the way are created";
    HKEY again = create(HKEY_CURRENT_USER, testPath(u"A\\B\\C"), KEY_ALL_ACCESS, &disposition);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    set(first, u"V", REG_DWORD, {7, 0, 0, 0});

    HKEY same = nullptr;
    ASSERT_EQ(win::RegOpenKeyExW(first, nullptr, 0, KEY_READ, &same), ERROR_SUCCESS);
    EXPECT_NE(same, first) << "a null subkey name gives a new handle to the same key";
    EXPECT_EQ(win::RegQueryValueExW(same, u"V", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    HKEY reopened = nullptr;
    ASSERT_EQ(win::RegCreateKeyExW(first, u"", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr,
                                   &reopened, nullptr),
              ERROR_SUCCESS);
    EXPECT_NE(reopened, first) << "an empty subkey name opens the key once more";
    EXPECT_EQ(win::RegQueryValueExW(reopened, u"V", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    win::RegCloseKey(reopened);
    win::RegCloseKey(first);
    EXPECT_EQ(win::RegQueryValueExW(same, u"V", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS)
        << "the second handle outlives the first";

    HKEY missing = nullptr;
    EXPECT_EQ(win::RegOpenKeyExW(HKEY_CURRENT_USER, testPath(u"A\\Nope").c_str(), 0, KEY_READ, &missing),
              ERROR_FILE_NOT_FOUND);

    // Creating is checked against the parent key's security, not the handle's rights.
    HKEY readOnly = nullptr, created = nullptr;
    ASSERT_EQ(win::RegOpenKeyExW(HKEY_CURRENT_USER, testPath(u"A").c_str(), 0, KEY_READ, &readOnly), ERROR_SUCCESS);
    char16_t emptyClass[1] = {0};
    EXPECT_EQ(win::RegCreateKeyExW(readOnly, u"ByReader", 0, emptyClass, REG_OPTION_NON_VOLATILE, KEY_READ, nullptr,
                                   &created, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    win::RegCloseKey(created);
    win::RegCloseKey(readOnly);
    win::RegCloseKey(same);
    win::RegCloseKey(again);
}

TEST_F(RegistryContract, EnumerateAndCountSubkeys) {
    HKEY parent = create(HKEY_CURRENT_USER, testPath(u"Enum"));
    for (const char16_t* name : {u"b", u"R9.0", u"R24.0", u"a-long-name"}) {
        HKEY child = create(parent, name);
        win::RegCloseKey(child);
    }
    set(parent, u"Value", REG_SZ, bytesOf(u"123456", true));

    DWORD subKeys = 0, maxSubKey = 0, values = 0, maxValueName = 0, maxValue = 0;
    ASSERT_EQ(win::RegQueryInfoKeyW(parent, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr, &values,
                                    &maxValueName, &maxValue, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 4u);
    EXPECT_EQ(maxSubKey, 11u) << "in characters, without the terminator";
    EXPECT_EQ(values, 1u);
    EXPECT_EQ(maxValueName, 5u);
    EXPECT_EQ(maxValue, 14u);

    std::vector<std::u16string> names;
    for (DWORD i = 0;; ++i) {
        char16_t name[1024];
        char16_t cls[1024];
        DWORD chars = 1024, classChars = 1024;
        FILETIME written{};
        LONG st = win::RegEnumKeyExW(parent, i, name, &chars, nullptr, cls, &classChars, &written);
        if (st == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(st, ERROR_SUCCESS);
        EXPECT_EQ(chars, std::char_traits<char16_t>::length(name)) << "the count excludes the terminator";
        EXPECT_EQ(classChars, 0u);
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"a-long-name", u"b", u"R24.0", u"R9.0"}))
        << "subkeys enumerate in the order of their upper-cased names";

    char16_t small[4];
    DWORD chars = 4;
    EXPECT_EQ(win::RegEnumKeyExW(parent, 0, small, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    win::RegCloseKey(parent);
}

TEST_F(RegistryContract, ViewsOfTheMachineSoftwareKey) {
    // This process is 64-bit: without a flag it works in the 64-bit view.
    HKEY in32 = create(HKEY_LOCAL_MACHINE, contract::kTestKey, KEY_ALL_ACCESS | KEY_WOW64_32KEY);
    set(in32, u"View", REG_SZ, bytesOf(u"32", true));
    win::RegCloseKey(in32);

    HKEY physical = nullptr;
    EXPECT_EQ(win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Wow6432Node\\VaultContractTests", 0,
                                 KEY_READ | KEY_WOW64_64KEY, &physical),
              ERROR_SUCCESS)
        << "the 32-bit view of Software is Software\\Wow6432Node";
    win::RegCloseKey(physical);

    HKEY native = nullptr;
    EXPECT_EQ(win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, contract::kTestKey, 0, KEY_READ, &native), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, contract::kTestKey, 0, KEY_READ | KEY_WOW64_64KEY, &native),
              ERROR_FILE_NOT_FOUND);

    HKEY software32 = nullptr;
    ASSERT_EQ(win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, KEY_READ | KEY_WOW64_32KEY, &software32),
              ERROR_SUCCESS);
    HKEY child = nullptr;
    EXPECT_EQ(win::RegOpenKeyExW(software32, u"VaultContractTests", 0, KEY_READ, &child), ERROR_SUCCESS)
        << "a handle to the 32-bit Software key leads into the 32-bit view";
    win::RegCloseKey(child);
    win::RegCloseKey(software32);
}

TEST_F(RegistryContract, CloseKey) {
    EXPECT_EQ(win::RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    HKEY key = create(HKEY_CURRENT_USER, testPath(u"Close"));
    EXPECT_EQ(win::RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(win::RegCloseKey(key), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryContract, ExpandEnvironmentStrings) {
    const char16_t* source = u"%SystemRoot%\\x;%NO_SUCH_VARIABLE_HERE%;100%";
    DWORD needed = win::ExpandEnvironmentStringsW(source, nullptr, 0);
    ASSERT_GT(needed, 0u);
    std::vector<char16_t> buffer(needed);
    EXPECT_EQ(win::ExpandEnvironmentStringsW(source, buffer.data(), needed), needed)
        << "the count includes the terminator";
    std::u16string text(buffer.data());
    EXPECT_EQ(text.size() + 1, needed);
    EXPECT_EQ(text.find(u"%SystemRoot%"), std::u16string::npos);
    EXPECT_NE(text.find(u"\\x;%NO_SUCH_VARIABLE_HERE%;100%"), std::u16string::npos)
        << "unknown names and a lone % stay as they are";
    char16_t small[2];
    EXPECT_EQ(win::ExpandEnvironmentStringsW(source, small, 2), needed) << "a small buffer learns the needed size";
}

TEST_F(RegistryContract, EnumerateSubkeysTheOldWay) {
    HKEY parent = create(HKEY_CURRENT_USER, testPath(u"OldEnum"));
    const std::u16string longest(255, u'n');
    for (const std::u16string& name : {std::u16string(u"Pro/ENGINEER Student Edition"), std::u16string(u"2.0"), longest})
        win::RegCloseKey(create(parent, name));

    std::vector<std::u16string> names;
    char16_t name[260];
    for (DWORD i = 0; win::RegEnumKeyW(parent, i, name, 260) == ERROR_SUCCESS; ++i) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"2.0", longest, u"Pro/ENGINEER Student Edition"}))
        << "the longest name a key can have fits 260 characters; a slash is part of a name";
    EXPECT_EQ(win::RegEnumKeyW(parent, 3, name, 260), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(win::RegEnumKeyW(parent, 0, name, 3), ERROR_MORE_DATA) << "no room for the terminator";
    EXPECT_EQ(win::RegEnumKeyW(parent, 0, name, 4), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name), u"2.0");

    HKEY valuesOnly = nullptr;
    ASSERT_EQ(win::RegOpenKeyExW(parent, nullptr, 0, KEY_QUERY_VALUE, &valuesOnly), ERROR_SUCCESS);
    EXPECT_EQ(win::RegEnumKeyW(valuesOnly, 0, name, 260), ERROR_ACCESS_DENIED);
    win::RegCloseKey(valuesOnly);
    win::RegCloseKey(parent);
}

TEST_F(RegistryContract, EveryOpenChoosesItsOwnView) {
    // The same subtree in both views of HKEY_LOCAL_MACHINE\Software, told apart by a value.
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
        HKEY leaf = create(HKEY_LOCAL_MACHINE, testPath(u"Views\\Sub"), KEY_ALL_ACCESS | view);
        set(leaf, u"View", REG_SZ, bytesOf(view == KEY_WOW64_64KEY ? u"64" : u"32", true));
        win::RegCloseKey(leaf);
    }
    auto viewOf = [](HKEY parent, REGSAM sam) -> std::u16string {
        HKEY key = nullptr;
        if (win::RegOpenKeyExW(parent, u"Sub", 0, sam, &key) != ERROR_SUCCESS) return u"<none>";
        char16_t text[8] = {};
        DWORD size = sizeof text - sizeof(char16_t);
        win::RegQueryValueExW(key, u"View", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
        win::RegCloseKey(key);
        return text;
    };

    // This process is 64-bit: its own view is the 64-bit one, with or without KEY_WOW64_64KEY.
    HKEY parent64 = nullptr;
    ASSERT_EQ(win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, testPath(u"Views").c_str(), 0, KEY_READ, &parent64),
              ERROR_SUCCESS);
    EXPECT_EQ(viewOf(parent64, KEY_READ), u"64");
    EXPECT_EQ(viewOf(parent64, KEY_READ | KEY_WOW64_64KEY), u"64");
    // The flag of the open decides, not the view in which the parent was opened.
    // Known Wine deviation: Wine keeps a relative open in the parent's view.
    EXPECT_EQ(viewOf(parent64, KEY_READ | KEY_WOW64_32KEY), contract::onWine() ? u"64" : u"32");

    HKEY parent32 = nullptr;
    ASSERT_EQ(win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, testPath(u"Views").c_str(), 0, KEY_READ | KEY_WOW64_32KEY,
                                 &parent32),
              ERROR_SUCCESS);
    EXPECT_EQ(viewOf(parent32, KEY_READ), u"32") << "below Wow6432Node a key is in the 32-bit view";
    EXPECT_EQ(viewOf(parent32, KEY_READ | KEY_WOW64_32KEY), u"32");
    win::RegCloseKey(parent32);
    win::RegCloseKey(parent64);
}

TEST_F(RegistryContract, TypeOfAValueWithoutItsData) {
    // A key opened for reading and writing, as a vault key is.
    HKEY key = create(HKEY_CURRENT_USER, testPath(u"Types"), KEY_READ | KEY_WRITE);
    set(key, u"Text", REG_SZ, bytesOf(u"8080", true));
    set(key, u"Number", REG_DWORD, {0x90, 0x1F, 0, 0});
    set(key, u"Expand", REG_EXPAND_SZ, bytesOf(u"%X%", true));
    const struct {
        const char16_t* name;
        LONG status;
        DWORD type;
    } cases[] = {{u"Text", ERROR_SUCCESS, REG_SZ},
                 {u"number", ERROR_SUCCESS, REG_DWORD},
                 {u"Expand", ERROR_SUCCESS, REG_EXPAND_SZ},
                 {u"Missing", ERROR_FILE_NOT_FOUND, REG_NONE}};
    for (const auto& c : cases) {
        DWORD type = REG_NONE;
        EXPECT_EQ(win::RegQueryValueExW(key, c.name, nullptr, &type, nullptr, nullptr), c.status);
        EXPECT_EQ(type, c.type) << "neither a data buffer nor a size is needed to learn the type";
    }
    win::RegCloseKey(key);
}
