// REG_MULTI_SZ values of the registry key class.
#include "support/registry.h"

#include <functional>

#include "test_support.h"

namespace {

const std::u16string kKey = u"Software\\Multi";

std::vector<BYTE> bytes(const std::u16string& text) { return sim::utf16Bytes(text, false); }

std::vector<std::u16string> texts(const Lst<WString>& list) {
    std::vector<std::u16string> out;
    for (auto* n = list.head; n != nullptr; n = n->next) out.push_back(n->value.str());
    EXPECT_EQ(out.size(), static_cast<std::size_t>(list.count));
    return out;
}

void fill(Lst<WString>& list, const std::vector<std::u16string>& values) {
    for (const auto& v : values) list.AddTail(WString(v));
}

}  // namespace

class MultiString : public SimTest {};

TEST_F(MultiString, GetMultiStringLayouts) {
    using S = std::u16string;
    struct Case {
        const char* what;
        std::vector<BYTE> data;
        std::vector<std::u16string> list;
    } cases[] = {
        {"no bytes", {}, {}},
        {"one terminator", {0, 0}, {}},
        {"three bytes", {'a', 0, 0}, {u"a"}},
        {"two strings", bytes(S(u"a\0b\0\0", 5)), {u"a", u"b"}},
        {"walk ends at the first empty string", bytes(S(u"a\0\0b\0\0", 6)), {u"a"}},
        {"leading empty string", bytes(S(u"\0a\0\0", 4)), {u"", u"a"}},
        {"two terminators", bytes(S(u"\0\0", 2)), {u""}},
        {"no final terminators", bytes(S(u"ab\0cd", 5)), {u"ab", u"cd"}},
        {"odd size", {'a', 0, 'b', 0, 'c'}, {u"abc"}},
        {"long strings", bytes(S(3000, u'x') + S(1, 0) + S(5000, u'y') + S(2, 0)), {S(3000, u'x'), S(5000, u'y')}},
    };
    for (const auto& c : cases) {
        sim::regSetValue(HKEY_CURRENT_USER, kKey, u"V", REG_MULTI_SZ, c.data);
        Registry r;
        ASSERT_TRUE(r.OpenKey(HKEY_CURRENT_USER, kKey.c_str(), KEY_READ, false));
        Lst<WString> list;
        fill(list, {u"old"});
        EXPECT_TRUE(r.GetMultiString(u"V", list)) << c.what;
        EXPECT_EQ(r.lastError, 0) << c.what;
        EXPECT_EQ(texts(list), c.list) << c.what;
    }
}

TEST_F(MultiString, GetMultiStringFailuresLeaveAnEmptyList) {
    struct Case {
        const char* what;
        const char16_t* name;
        std::function<void()> fault;
        LONG lastError;
    } cases[] = {
        {"missing value", u"Missing", [] {}, ERROR_FILE_NOT_FOUND},
        {"REG_SZ value", u"Text", [] {}, ERROR_SUCCESS},
        {"size query fails", u"Multi", [] { sim::failNthCall("RegQueryValueExW", 1, ERROR_ACCESS_DENIED); },
         ERROR_ACCESS_DENIED},
        {"read fails", u"Multi", [] { sim::failNthCall("RegQueryValueExW", 2, ERROR_MORE_DATA); }, ERROR_MORE_DATA},
        {"no node for the second string", u"Multi", [] { sim::failNthCall("CoTaskMemAlloc", 2, E_OUTOFMEMORY); },
         ERROR_SUCCESS},
    };
    for (const auto& c : cases) {
        sim::reset();
        sim::regSetString(HKEY_CURRENT_USER, kKey, u"Text", u"a");
        sim::regSetValue(HKEY_CURRENT_USER, kKey, u"Multi", REG_MULTI_SZ, bytes(std::u16string(u"a\0b\0\0", 5)));
        Registry r;
        ASSERT_TRUE(r.OpenKey(HKEY_CURRENT_USER, kKey.c_str(), KEY_READ, false));
        Lst<WString> list;
        fill(list, {u"old", u"older"});
        c.fault();
        EXPECT_FALSE(r.GetMultiString(c.name, list)) << c.what;
        EXPECT_EQ(r.lastError, c.lastError) << c.what;
        EXPECT_TRUE(texts(list).empty()) << c.what;
        EXPECT_EQ(list.head, nullptr) << c.what;
    }
}

TEST_F(MultiString, SetMultiStringLayouts) {
    struct Case {
        std::vector<std::u16string> list;
        std::vector<BYTE> data;
    } cases[] = {
        {{}, {0, 0}},
        {{u""}, {0, 0, 0, 0}},
        {{u"a", u"b"}, {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}},
        {{u"ab", u"", u"c"}, {'a', 0, 'b', 0, 0, 0, 0, 0, 'c', 0, 0, 0, 0, 0}},
        {{u"\u00e9"}, {0xE9, 0, 0, 0, 0, 0}},
    };
    Registry r;
    ASSERT_TRUE(r.OpenKey(HKEY_CURRENT_USER, kKey.c_str(), KEY_READ | KEY_WRITE, true));
    for (const auto& c : cases) {
        Lst<WString> list;
        fill(list, c.list);
        EXPECT_TRUE(r.SetMultiString(u"V", list));
        EXPECT_EQ(r.lastError, 0);
        auto stored = sim::regValue(HKEY_CURRENT_USER, kKey, u"V");
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->type, static_cast<DWORD>(REG_MULTI_SZ));
        EXPECT_EQ(stored->data, c.data) << c.list.size() << " strings";
        EXPECT_EQ(texts(list), c.list) << "the list is only read";
    }
}

TEST_F(MultiString, SetThenGetGivesTheListBack) {
    Registry r;
    ASSERT_TRUE(r.OpenKey(HKEY_CURRENT_USER, kKey.c_str(), KEY_READ | KEY_WRITE, true));
    Lst<WString> written, read;
    fill(written, {u"DOMAIN\\Users", u"Vault Admins", u"x"});
    ASSERT_TRUE(r.SetMultiString(u"UsersList", written));
    ASSERT_TRUE(r.GetMultiString(u"UsersList", read));
    EXPECT_EQ(texts(read), texts(written));
}

TEST_F(MultiString, SetMultiStringOnAReadOnlyKey) {
    sim::regCreateKey(HKEY_CURRENT_USER, kKey);
    Registry r;
    ASSERT_TRUE(r.OpenKey(HKEY_CURRENT_USER, kKey.c_str(), KEY_READ, false));
    Lst<WString> list;
    fill(list, {u"a"});
    EXPECT_FALSE(r.SetMultiString(u"V", list));
    EXPECT_EQ(r.lastError, ERROR_ACCESS_DENIED);
    EXPECT_FALSE(sim::regValue(HKEY_CURRENT_USER, kKey, u"V"));
}
