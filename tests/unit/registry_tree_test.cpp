// Registry tree snapshot and copy with merge.
#include "upgrade/registry_tree.h"

#include <functional>

#include "test_support.h"
#include "win/win.h"

namespace {

const std::u16string kOld = u"Software\\Old\\Tree";
const std::u16string kNew = u"Software\\New\\Tree";

std::vector<BYTE> bytes(std::initializer_list<int> list) {
    std::vector<BYTE> out;
    for (int b : list) out.push_back(static_cast<BYTE>(b));
    return out;
}

LONG copy(const std::u16string& from = kOld, const std::u16string& to = kNew) {
    return CopyKeyTree(HKEY_CURRENT_USER, from.c_str(), to.c_str());
}

// The registry calls of one kind with their names, in order.
std::vector<std::string> callsOf(std::initializer_list<const char*> fns) {
    std::vector<std::string> out;
    for (const auto& c : sim::calls())
        for (const char* fn : fns)
            if (c.fn == fn) out.push_back(c.fn.substr(3, 6) + " " + utf8(c.arg));
    return out;
}

}  // namespace

class RegistryTreeCopy : public SimTest {};

TEST_F(RegistryTreeCopy, MergeKeepsCurrentValuesAndCopiesTheRestByteForByte) {
    struct Value {
        std::u16string name;
        DWORD type;
        std::vector<BYTE> data;
    } olderValues[] = {
        {u"", REG_SZ, sim::utf16Bytes(u"older default")},
        {u"Text", REG_SZ, sim::utf16Bytes(u"abc", false)},  // no terminator
        {u"Odd", REG_SZ, bytes({'a', 0, 'b'})},
        {u"Expand", REG_EXPAND_SZ, sim::utf16Bytes(u"%SystemRoot%\\x")},
        {u"Multi", REG_MULTI_SZ, sim::utf16Bytes(std::u16string(u"a\0bc\0", 5))},
        {u"Binary", REG_BINARY, bytes({0, 0xFF, 0, 7})},
        {u"Dword", REG_DWORD, bytes({1, 2, 3, 4})},
        {u"Qword", REG_QWORD, bytes({1, 2, 3, 4, 5, 6, 7, 8})},
        {u"None", REG_NONE, {}},
        {u"Odd type", 0x12345678, bytes({9})},
        {std::u16string(259, u'n'), REG_DWORD, bytes({5, 0, 0, 0})},
    };
    for (const auto& v : olderValues) sim::regSetValue(HKEY_CURRENT_USER, kOld, v.name, v.type, v.data);
    sim::regSetString(HKEY_CURRENT_USER, kOld, u"Shared", u"older");
    sim::regSetString(HKEY_CURRENT_USER, kOld + u"\\Sub\\Deep", u"Shared", u"older deep");
    sim::regSetString(HKEY_CURRENT_USER, kOld + u"\\Sub\\Deep", u"Only old", u"o");
    sim::regSetString(HKEY_CURRENT_USER, kOld + u"\\Sub\\Deep", u"", u"older deep default");

    sim::regSetDword(HKEY_CURRENT_USER, kNew, u"SHARED", 42);  // another type, other letter case
    sim::regSetString(HKEY_CURRENT_USER, kNew, u"", u"current default");
    sim::regSetString(HKEY_CURRENT_USER, kNew, u"Only new", u"n");
    sim::regSetString(HKEY_CURRENT_USER, kNew + u"\\Sub\\Deep", u"Shared", u"current deep");
    sim::regSetString(HKEY_CURRENT_USER, kNew + u"\\Sub\\Mine", u"M", u"m");

    ASSERT_EQ(copy(), ERROR_SUCCESS);

    for (const auto& v : olderValues) {
        if (v.name.empty()) continue;
        auto got = sim::regValue(HKEY_CURRENT_USER, kNew, v.name);
        ASSERT_TRUE(got) << utf8(v.name);
        EXPECT_EQ(got->type, v.type) << utf8(v.name);
        EXPECT_EQ(got->data, v.data) << utf8(v.name);
    }
    EXPECT_EQ(sim::regString(HKEY_CURRENT_USER, kNew, u""), u"current default");
    auto shared = sim::regValue(HKEY_CURRENT_USER, kNew, u"Shared");
    EXPECT_EQ(shared->type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(shared->data, bytes({42, 0, 0, 0}));
    EXPECT_EQ(sim::regString(HKEY_CURRENT_USER, kNew, u"Only new"), u"n");
    EXPECT_EQ(sim::regString(HKEY_CURRENT_USER, kNew + u"\\Sub\\Deep", u"Shared"), u"current deep");
    EXPECT_EQ(sim::regString(HKEY_CURRENT_USER, kNew + u"\\Sub\\Deep", u"Only old"), u"o");
    EXPECT_EQ(sim::regString(HKEY_CURRENT_USER, kNew + u"\\Sub\\Deep", u""), u"older deep default")
        << "a default value that only the older key has is copied";
    EXPECT_EQ(sim::regString(HKEY_CURRENT_USER, kNew + u"\\Sub\\Mine", u"M"), u"m");
    EXPECT_TRUE(sim::regKeyExists(HKEY_CURRENT_USER, kOld)) << "the copy deletes nothing";
}

TEST_F(RegistryTreeCopy, WritesValuesThenSubkeysInCodeUnitOrderDepthFirst) {
    for (const char16_t* name : {u"beta", u"_under", u"Alpha", u"alpha2"})
        sim::regSetString(HKEY_CURRENT_USER, kOld, name, u"x");
    sim::regSetString(HKEY_CURRENT_USER, kOld + u"\\zeta", u"z", u"x");
    sim::regSetString(HKEY_CURRENT_USER, kOld + u"\\Zeta2\\c", u"c", u"x");
    sim::regSetString(HKEY_CURRENT_USER, kOld + u"\\Zeta2", u"y", u"x");
    sim::clearCalls();

    ASSERT_EQ(copy(kOld, u"Software\\New"), ERROR_SUCCESS);
    EXPECT_EQ(callsOf({"RegCreateKeyExW", "RegSetValueExW"}),
              (std::vector<std::string>{"Create Software", "Create New", "SetVal Alpha", "SetVal _under",
                                        "SetVal alpha2", "SetVal beta", "Create Zeta2", "SetVal y", "Create c",
                                        "SetVal c", "Create zeta", "SetVal z"}));
}

TEST_F(RegistryTreeCopy, NewPathPieces) {
    struct Case {
        const char16_t* newPath;
        std::u16string created;
    } cases[] = {
        {u"Software\\New\\Tree", u"Software\\New\\Tree"},
        {u"Software\\New\\Tree\\", u"Software\\New\\Tree"},
        {u"Software\\\\New\\Tree", u"Software\\New\\Tree"},
    };
    for (const auto& c : cases) {
        sim::reset();
        sim::regCreateKey(HKEY_CURRENT_USER, kOld);  // no values, no subkeys
        EXPECT_EQ(CopyKeyTree(HKEY_CURRENT_USER, kOld.c_str(), c.newPath), ERROR_SUCCESS) << utf8(c.newPath);
        EXPECT_TRUE(sim::regKeyExists(HKEY_CURRENT_USER, c.created)) << utf8(c.newPath);
        EXPECT_TRUE(sim::regSubKeyNames(HKEY_CURRENT_USER, c.created).empty());
        EXPECT_EQ(sim::openRegHandles(), 0u) << utf8(c.newPath);
    }
}

TEST_F(RegistryTreeCopy, MissingOldKeyCreatesNothing) {
    EXPECT_EQ(copy(), ERROR_SUCCESS);
    EXPECT_FALSE(sim::regKeyExists(HKEY_CURRENT_USER, u"Software\\New"));
    EXPECT_EQ(sim::callCount("RegCreateKeyExW"), 0u);
}

TEST_F(RegistryTreeCopy, WorksInTheProcesssDefaultView) {
    sim::regSetString(HKEY_LOCAL_MACHINE, u"Software\\Wow6432Node\\Old", u"V", u"32");
    sim::regSetString(HKEY_LOCAL_MACHINE, u"Software\\Old", u"W", u"64");
    EXPECT_EQ(CopyKeyTree(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Old", u"SOFTWARE\\New"), ERROR_SUCCESS);
    EXPECT_EQ(sim::regString(HKEY_LOCAL_MACHINE, u"Software\\Wow6432Node\\New", u"V"), u"32");
    EXPECT_FALSE(sim::regValue(HKEY_LOCAL_MACHINE, u"Software\\Wow6432Node\\New", u"W"));
    EXPECT_FALSE(sim::regKeyExists(HKEY_LOCAL_MACHINE, u"Software\\New"));
}

TEST_F(RegistryTreeCopy, FailuresEndTheCopyWithTheirStatus) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        LONG status;
        bool newKeyCreated;
        bool secondValueWritten = false;
    } cases[] = {
        {"old key not readable", [] { sim::regDenyAccess(HKEY_CURRENT_USER, kOld, KEY_QUERY_VALUE); },
         ERROR_ACCESS_DENIED, false},
        {"value name of 260 characters",
         [] { sim::regSetDword(HKEY_CURRENT_USER, kOld, std::u16string(260, u'n'), 1); }, ERROR_MORE_DATA, false},
        {"value grows before the fetch", [] { sim::failNthCall("RegEnumValueW", 2, ERROR_MORE_DATA); },
         ERROR_MORE_DATA, false},
        {"subkey not readable",
         [] { sim::regDenyAccess(HKEY_CURRENT_USER, kOld + u"\\Sub", KEY_ENUMERATE_SUB_KEYS); },
         ERROR_ACCESS_DENIED, false},
        {"subkey name not readable", [] { sim::failCall("RegEnumKeyExW", ERROR_KEY_DELETED); }, ERROR_KEY_DELETED,
         false},
        {"new path not creatable",
         [] { sim::regDenyAccess(HKEY_CURRENT_USER, u"Software\\New", KEY_CREATE_SUB_KEY); }, ERROR_ACCESS_DENIED,
         false},
        {"value not writable", [] { sim::failCallWithArg("RegSetValueExW", u"V2", ERROR_ACCESS_DENIED); },
         ERROR_ACCESS_DENIED, true},
        {"subkey below the new key not creatable",
         [] { sim::failCallWithArg("RegCreateKeyExW", u"Sub", ERROR_ACCESS_DENIED); }, ERROR_ACCESS_DENIED, true,
         true},
        // A value whose presence cannot be told is never replaced by the older one.
        {"existence test fails", [] { sim::failCallWithArg("RegQueryValueExW", u"V2", ERROR_NOT_ENOUGH_MEMORY); },
         ERROR_NOT_ENOUGH_MEMORY, true},
        // Not failures: an answer of "more data" means the value is there.
        {"existence test answers more data", [] { sim::failCallWithArg("RegQueryValueExW", u"V2", ERROR_MORE_DATA); },
         ERROR_SUCCESS, true},
        // The older tree is only read.
        {"older tree read-only",
         [] {
             for (const auto& path : {kOld, kOld + u"\\Sub"})
                 sim::regDenyAccess(HKEY_CURRENT_USER, path, KEY_SET_VALUE | KEY_CREATE_SUB_KEY | DELETE);
         },
         ERROR_SUCCESS, true, true},
    };
    for (const auto& c : cases) {
        sim::reset();
        sim::regSetString(HKEY_CURRENT_USER, kOld, u"V1", u"one");
        sim::regSetString(HKEY_CURRENT_USER, kOld, u"V2", u"two");
        sim::regSetString(HKEY_CURRENT_USER, kOld + u"\\Sub", u"S", u"s");
        sim::regCreateKey(HKEY_CURRENT_USER, u"Software\\New");
        c.arrange();
        EXPECT_EQ(copy(), c.status) << c.what;
        EXPECT_EQ(sim::regKeyExists(HKEY_CURRENT_USER, kNew), c.newKeyCreated) << c.what;
        if (c.newKeyCreated) {
            EXPECT_EQ(sim::regString(HKEY_CURRENT_USER, kNew, u"V1"), u"one") << "written before the failure stays";
            EXPECT_EQ(sim::regValue(HKEY_CURRENT_USER, kNew, u"V2").has_value(), c.secondValueWritten) << c.what;
        }
        EXPECT_EQ(sim::openRegHandles(), 0u) << c.what;
    }
}
