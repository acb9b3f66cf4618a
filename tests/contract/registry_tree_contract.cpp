// Value enumeration and key deletion.
#include <cstring>
#include <vector>

#include "contract_env.h"

using contract::create;
using contract::set;
using contract::testPath;

namespace {

// Opens with read access only to probe. Any failure, not just a missing key, counts as absent, and
// a handle that did open is closed at once.
bool exists(const std::u16string& path) {
    HKEY key = nullptr;
    if (win::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    win::RegCloseKey(key);
    return true;
}

}  // namespace

class RegistryTreeContract : public contract::Test {};

TEST_F(RegistryTreeContract, EnumerateValuesWithSizes) {
    // Four values: the unnamed default, a 3-byte binary, a zero-length binary, and a DWORD whose
    // 300-character name exceeds MAX_PATH (260) and cannot fit the enumeration buffer below.
    HKEY key = create(HKEY_CURRENT_USER, testPath(u"EnumValues"));
    set(key, u"", REG_SZ, {'d', 0, 0, 0});
    set(key, u"Bin", REG_BINARY, {1, 2, 3});
    set(key, u"Empty", REG_BINARY, {});
    const std::u16string longName(300, u'n');
    set(key, longName.c_str(), REG_DWORD, {1, 0, 0, 0});

    struct Seen {
        std::u16string name;
        DWORD type;
        std::vector<BYTE> data;
    };
    std::vector<Seen> seen;
    bool sawLong = false;
    // Enumerates by index until ERROR_NO_MORE_ITEMS. This first call passes no data buffer and
    // learns only the name, the type and the data size.
    for (DWORD i = 0;; ++i) {
        char16_t name[MAX_PATH];
        DWORD nameChars = MAX_PATH, type = 0, size = 0;
        LONG st = win::RegEnumValueW(key, i, name, &nameChars, nullptr, &type, nullptr, &size);
        if (st == ERROR_NO_MORE_ITEMS) break;
        if (st == ERROR_MORE_DATA) {
            // A name that does not fit is not delivered; a larger buffer gets it.
            std::vector<char16_t> big(400);
            // The count is in characters. 400 covers the 300-character name plus its terminator,
            // and on success it comes back as 300.
            nameChars = 400;
            EXPECT_EQ(win::RegEnumValueW(key, i, big.data(), &nameChars, nullptr, &type, nullptr, &size),
                      ERROR_SUCCESS);
            EXPECT_EQ(nameChars, 300u);
            sawLong = true;
            // The long-named value is kept out of seen, which is why exactly three entries are
            // expected after the loop.
            continue;
        }
        ASSERT_EQ(st, ERROR_SUCCESS);
        EXPECT_EQ(nameChars, std::char_traits<char16_t>::length(name)) << "the count excludes the terminator";
        // One spare byte lies past the size. The zero-length Empty value is fetched with a null
        // data pointer, and fetched must stay 0.
        std::vector<BYTE> data(size + 1, 0xCC);
        DWORD fetched = size;
        // The previous call overwrote nameChars with the name length, so it is reset to the
        // capacity before each call.
        nameChars = MAX_PATH;
        ASSERT_EQ(win::RegEnumValueW(key, i, name, &nameChars, nullptr, &type, size ? data.data() : nullptr, &fetched),
                  ERROR_SUCCESS);
        EXPECT_EQ(fetched, size);
        data.resize(size);
        seen.push_back({name, type, data});

        // Only a value of two or more bytes is too big for a one-byte buffer. For Bin, small goes
        // in as 1, comes back as 3, and the call answers ERROR_MORE_DATA.
        if (size > 1) {
            DWORD small = 1;
            BYTE one[1];
            nameChars = MAX_PATH;
            EXPECT_EQ(win::RegEnumValueW(key, i, name, &nameChars, nullptr, &type, one, &small), ERROR_MORE_DATA);
            EXPECT_EQ(small, size) << "a small data buffer learns the size";
        }
    }
    EXPECT_TRUE(sawLong);
    // The three are the default, Bin and Empty. The long name was counted only through sawLong.
    ASSERT_EQ(seen.size(), 3u);
    for (const auto& s : seen) {
        // No enumeration order is assumed, so each entry is matched by its name.
        if (s.name.empty()) {
            EXPECT_EQ(s.data, (std::vector<BYTE>{'d', 0, 0, 0}));
        } else if (s.name == u"Bin") {
            EXPECT_EQ(s.data, (std::vector<BYTE>{1, 2, 3}));
        } else {
            EXPECT_EQ(s.name, u"Empty");
            EXPECT_TRUE(s.data.empty());
        }
    }

    // This second handle has KEY_SET_VALUE alone, and enumerating through it is expected to be
    // refused even though values exist.
    HKEY noQuery = nullptr;
    ASSERT_EQ(win::RegOpenKeyExW(HKEY_CURRENT_USER, testPath(u"EnumValues").c_str(), 0, KEY_SET_VALUE, &noQuery),
              ERROR_SUCCESS);
    char16_t name[MAX_PATH];
    DWORD nameChars = MAX_PATH;
    EXPECT_EQ(win::RegEnumValueW(noQuery, 0, name, &nameChars, nullptr, nullptr, nullptr, nullptr),
              ERROR_ACCESS_DENIED);
    win::RegCloseKey(noQuery);
    win::RegCloseKey(key);
}

TEST_F(RegistryTreeContract, DeleteOneKeyOrAWholeTree) {
    // Del gets a childless Leaf and a Branch whose child Twig holds a value. The Twig handle stays
    // open through the deletions below.
    HKEY parent = create(HKEY_CURRENT_USER, testPath(u"Del"));
    win::RegCloseKey(create(parent, u"Leaf"));
    HKEY branch = create(parent, u"Branch\\Twig");
    set(branch, u"V", REG_DWORD, {1, 0, 0, 0});

    EXPECT_EQ(win::RegDeleteKeyW(parent, u"Branch"), ERROR_ACCESS_DENIED) << "a key with subkeys stays";
    EXPECT_TRUE(exists(testPath(u"Del\\Branch\\Twig")));
    // Lower-case "leaf" removes Leaf, so key names match without regard to case. A second delete
    // then finds nothing.
    EXPECT_EQ(win::RegDeleteKeyW(parent, u"leaf"), ERROR_SUCCESS);
    EXPECT_FALSE(exists(testPath(u"Del\\Leaf")));
    EXPECT_EQ(win::RegDeleteKeyW(parent, u"Leaf"), ERROR_FILE_NOT_FOUND);

    // SHDeleteKeyW removes Branch together with Twig and its value, where RegDeleteKeyW refused. A
    // repeat finds nothing.
    EXPECT_EQ(win::SHDeleteKeyW(parent, u"Branch"), ERROR_SUCCESS);
    EXPECT_FALSE(exists(testPath(u"Del\\Branch")));
    EXPECT_EQ(win::SHDeleteKeyW(parent, u"Branch"), ERROR_FILE_NOT_FOUND);
    // branch still refers to Twig, which is now gone. Writes and reads through it fail, while
    // closing it succeeds.
    const BYTE data[4] = {2, 0, 0, 0};
    EXPECT_EQ(win::RegSetValueExW(branch, u"V", 0, REG_DWORD, data, 4), ERROR_KEY_DELETED)
        << "a handle to a deleted key stays valid but answers ERROR_KEY_DELETED";
    EXPECT_EQ(win::RegQueryValueExW(branch, u"V", nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
    EXPECT_EQ(win::RegCloseKey(branch), ERROR_SUCCESS);

    // A key with values but no subkeys is removed by RegDeleteKeyW.
    HKEY lone = create(parent, u"Lone");
    set(lone, u"W", REG_SZ, {'w', 0, 0, 0});
    win::RegCloseKey(lone);
    EXPECT_EQ(win::RegDeleteKeyW(parent, u"Lone"), ERROR_SUCCESS) << "values go with the key";
    win::RegCloseKey(parent);
}

TEST_F(RegistryTreeContract, SetValueAddsATerminatorTheStringDataLacks) {
    // The written count is `count`; the buffer goes on with `after`. A string
    // whose last character is not 0 gains the terminator when the character
    // just past the data is 0, read from beyond the count.
    const struct {
        // Each case gives the value type, the bytes counted as the value, the bytes placed right
        // after them in the buffer, and the bytes the query must return.
        DWORD type;
        std::vector<BYTE> data;
        std::vector<BYTE> after;
        std::vector<BYTE> stored;
    } cases[] = {
        {REG_SZ, {'a', 0, 'b', 0}, {0, 0}, {'a', 0, 'b', 0, 0, 0}},
        {REG_EXPAND_SZ, {'%', 0}, {0, 0}, {'%', 0, 0, 0}},
        {REG_MULTI_SZ, {'a', 0, 0, 0, 'b', 0}, {0, 0}, {'a', 0, 0, 0, 'b', 0, 0, 0}},
        {REG_SZ, {'a', 0, 'b', 0}, {'x', 0}, {'a', 0, 'b', 0}},
        {REG_SZ, {'a', 0, 'b', 0}, {0, 'x'}, {'a', 0, 'b', 0}},
        {REG_SZ, {'a', 0, 0, 0}, {0, 0}, {'a', 0, 0, 0}},
        {REG_SZ, {'a', 0, 0}, {0, 0}, {'a', 0, 0, 0, 0}},  // odd count: the half character past it is read
        {REG_SZ, {'a', 0, 'b'}, {0, 0}, {'a', 0, 'b'}},
        {REG_BINARY, {'a', 0, 'b', 0}, {0, 0}, {'a', 0, 'b', 0}},
        {REG_NONE, {'a', 0}, {0, 0}, {'a', 0}},
    };
    HKEY key = create(HKEY_CURRENT_USER, testPath(u"Terminator"));
    // Example: 'a','b' with no terminator, followed by 0,0, is stored as six bytes; followed by
    // 'x',0 or 0,'x', only the four written bytes are stored. REG_BINARY and REG_NONE are never
    // extended.
    for (const auto& c : cases) {
        std::vector<BYTE> buffer = c.data;
        buffer.insert(buffer.end(), c.after.begin(), c.after.end());
        ASSERT_EQ(win::RegSetValueExW(key, u"V", 0, c.type, buffer.data(), static_cast<DWORD>(c.data.size())),
                  ERROR_SUCCESS);
        // 16 bytes hold the longest expectation of 8. size goes in as the capacity and comes back
        // as the stored length.
        BYTE stored[16] = {};
        DWORD type = 0, size = sizeof stored;
        ASSERT_EQ(win::RegQueryValueExW(key, u"V", nullptr, &type, stored, &size), ERROR_SUCCESS);
        EXPECT_EQ(std::vector<BYTE>(stored, stored + size), c.stored)
            << "type " << c.type << ", " << c.data.size() << " bytes followed by " << int(c.after[0]) << ","
            << int(c.after[1]);
    }
    win::RegCloseKey(key);
}
