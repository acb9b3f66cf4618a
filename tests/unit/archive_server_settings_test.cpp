// The archive server's registry settings and sorted account lists.
#include "archive_server_setup/archive_server_settings.h"

#include "sim/security.h"
#include "test_support.h"

namespace {

// Without a view flag the 32-bit helpers write the 32-bit view of the machine hive.
const std::u16string kProduct = u"Software\\Wow6432Node\\Marrowdale\\Applications\\Fennicor Veltrane";
const std::u16string kServer = kProduct + u"\\ArchiveServer";

using Names = std::vector<std::u16string>;

// The stored bytes of a multi-string value, as the list of its strings.
std::optional<Names> multi(const std::u16string& key, const std::u16string& value) {
    auto v = sim::regValue(HKEY_LOCAL_MACHINE, key, value);
    if (!v) return std::nullopt;
    EXPECT_EQ(v->type, static_cast<DWORD>(REG_MULTI_SZ));
    EXPECT_EQ(v->data.size() % 2, 0u);
    std::u16string chars;
    for (std::size_t i = 0; i + 1 < v->data.size(); i += 2)
        chars.push_back(static_cast<char16_t>(v->data[i] | (v->data[i + 1] << 8)));
    EXPECT_TRUE(chars.size() >= 1 && chars.back() == 0) << "ends in an empty string";
    Names out;
    std::u16string item;
    for (std::size_t i = 0; i + 1 < chars.size(); ++i) {
        if (chars[i] == 0) {
            out.push_back(item);
            item.clear();
        } else {
            item.push_back(chars[i]);
        }
    }
    return out;
}

struct Lists {
    Names users, groups, localGroups;
};

void expectLists(const std::u16string& key, const Lists& want) {
    SCOPED_TRACE(utf8(key));
    EXPECT_EQ(multi(key, u"UsersList"), want.users);
    EXPECT_EQ(multi(key, u"GroupsList"), want.groups);
    EXPECT_EQ(multi(key, u"LocalGroupsList"), want.localGroups);
}

}  // namespace

class ArchiveServerSettings : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        sim::addAccount(sim::kThisComputer, u"alice", SidTypeUser);
        sim::addAccount(sim::kThisComputer, u"Engineers", SidTypeAlias);
        sim::addDomain(u"CORP", u"DC1");
        sim::addAccount(u"CORP", u"bob", SidTypeUser);
        sim::addAccount(u"CORP", u"Staff", SidTypeGroup);
        sim::joinDomain(u"CORP");
    }
};

TEST_F(ArchiveServerSettings, WritesSettingsAndSortedAccountLists) {
    EXPECT_TRUE(WriteArchiveServerSettings(u"D:\\Vault\\", u"de", u"alice;;CORP\\bob;Engineers;Staff;nobody;alice",
                                           u"BUILTIN\\Administrators", u"WinAuto", u"bob"));
    EXPECT_EQ(sim::regString(HKEY_LOCAL_MACHINE, kProduct, u"SharedLocation"), u"D:\\Vault\\");
    EXPECT_EQ(sim::regString(HKEY_LOCAL_MACHINE, kProduct, u"Location"), u"D:\\Vault\\");
    EXPECT_EQ(sim::regString(HKEY_LOCAL_MACHINE, kProduct, u"DefaultLanguage"), u"de");
    EXPECT_EQ(sim::regValue(HKEY_LOCAL_MACHINE, kProduct, u"Location")->type, static_cast<DWORD>(REG_SZ));
    auto connect = sim::regValue(HKEY_LOCAL_MACHINE, kServer, u"DefaultConnectType");
    ASSERT_TRUE(connect);
    EXPECT_EQ(connect->type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(connect->data, (std::vector<BYTE>{41, 0, 0, 0}));

    expectLists(kServer + u"\\CanAttachTo",
                {{u"alice", u"CORP\\bob", u"alice"}, {u"Staff", u"nobody"}, {u"Engineers"}});
    expectLists(kServer + u"\\CanCreate", {{}, {}, {u"BUILTIN\\Administrators"}});
    expectLists(kServer + u"\\WinUsers", {{u"bob"}, {}, {}});
    EXPECT_FALSE(sim::regKeyExists(HKEY_LOCAL_MACHINE, u"Software\\Marrowdale")) << "nothing in the 64-bit view";
}

TEST_F(ArchiveServerSettings, ConnectTypes) {
    const struct {
        const char16_t* text;
        std::optional<DWORD> value;
    } cases[] = {{u"Win", 9}, {u"win", 9}, {u"WINAUTO", 41}, {u"qel", 6}, {u"", std::nullopt},
                 {u"Win ", std::nullopt}, {u"Other", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(utf8(c.text));
        sim::reset();
        EXPECT_TRUE(WriteArchiveServerSettings(u"C:\\A", u"GB", u"", u"", c.text, u""));
        auto v = sim::regValue(HKEY_LOCAL_MACHINE, kServer, u"DefaultConnectType");
        if (c.value) {
            ASSERT_TRUE(v);
            EXPECT_EQ(v->data, (std::vector<BYTE>{static_cast<BYTE>(*c.value), 0, 0, 0}));
        } else {
            EXPECT_FALSE(v);
            EXPECT_FALSE(sim::regKeyExists(HKEY_LOCAL_MACHINE, kServer))
                << "no connect type and no lists create no ArchiveServer key";
        }
    }
}

TEST_F(ArchiveServerSettings, AccountListEdgeCases) {
    // One separator: only an empty piece, yet the key and three empty values are written.
    EXPECT_TRUE(WriteAccountLists(u"Software\\X\\Lists", u";"));
    expectLists(u"Software\\Wow6432Node\\X\\Lists", {{}, {}, {}});
    EXPECT_EQ(sim::regValue(HKEY_LOCAL_MACHINE, u"Software\\Wow6432Node\\X\\Lists", u"UsersList")->data.size(), 2u);

    // A leading blank is looked up and stored as it is; an unknown name is a group.
    EXPECT_TRUE(WriteAccountLists(u"Software\\Y", u" alice;alice "));
    expectLists(u"Software\\Wow6432Node\\Y", {{}, {u" alice", u"alice "}, {}});

    // Each value is replaced whole; other values of the key stay.
    sim::regSetString(HKEY_LOCAL_MACHINE, u"Software\\Wow6432Node\\Y", u"Other", u"kept");
    EXPECT_TRUE(WriteAccountLists(u"Software\\Y", u"Engineers"));
    expectLists(u"Software\\Wow6432Node\\Y", {{}, {}, {u"Engineers"}});
    EXPECT_EQ(sim::regString(HKEY_LOCAL_MACHINE, u"Software\\Wow6432Node\\Y", u"Other"), u"kept");
}

TEST_F(ArchiveServerSettings, EmptyListsLeaveTheirKeysAlone) {
    sim::regSetValue(HKEY_LOCAL_MACHINE, kServer + u"\\CanCreate", u"UsersList", REG_MULTI_SZ,
                     sim::utf16Bytes(std::u16string(u"old\0", 4)));
    EXPECT_TRUE(WriteArchiveServerSettings(u"C:\\A", u"GB", u"alice", u"", u"Qel", u""));
    expectLists(kServer + u"\\CanAttachTo", {{u"alice"}, {}, {}});
    EXPECT_EQ(multi(kServer + u"\\CanCreate", u"UsersList"), (Names{u"old"}));
    EXPECT_FALSE(sim::regKeyExists(HKEY_LOCAL_MACHINE, kServer + u"\\WinUsers"));
}

TEST_F(ArchiveServerSettings, FailuresStopAtTheFirstKeyThatCannotBeWritten) {
    struct Case {
        const char* title;
        std::u16string denied;  // key refused to KEY_ALL_ACCESS
        REGSAM right;           // the right refused
        bool product;           // product values written
        bool connectType;
        bool canCreate;
    };
    // DELETE is refused only to an open that asks for all access.
    const Case cases[] = {
        {"product key", kProduct, KEY_SET_VALUE, false, false, false},
        {"product key without full access", kProduct, DELETE, false, false, false},
        {"ArchiveServer key", kServer, KEY_SET_VALUE, true, false, false},
        {"ArchiveServer key without full access", kServer, DELETE, true, false, false},
        {"first account-list key", kServer + u"\\CanAttachTo", KEY_SET_VALUE, true, true, false},
        {"first account-list key without full access", kServer + u"\\CanAttachTo", DELETE, true, true, false},
        {"last account-list key", kServer + u"\\WinUsers", KEY_SET_VALUE, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        sim::reset();
        sim::regDenyAccess(HKEY_LOCAL_MACHINE, c.denied, c.right);
        EXPECT_FALSE(WriteArchiveServerSettings(u"C:\\A", u"GB", u"x", u"y", u"Win", u"z"));
        EXPECT_EQ(sim::regString(HKEY_LOCAL_MACHINE, kProduct, u"Location").has_value(), c.product);
        EXPECT_EQ(sim::regValue(HKEY_LOCAL_MACHINE, kServer, u"DefaultConnectType").has_value(), c.connectType);
        EXPECT_EQ(sim::regKeyExists(HKEY_LOCAL_MACHINE, kServer + u"\\CanCreate"), c.canCreate);
        EXPECT_EQ(sim::openRegHandles(), 0u);
    }
}

TEST_F(ArchiveServerSettings, FailedValueWritesAndConnectTypeAreNoFailure) {
    // A failed "DefaultConnectType" or multi-string write does not fail the call.
    sim::failCallWithArg("RegSetValueExW", u"DefaultConnectType", ERROR_ACCESS_DENIED);
    sim::failCallWithArg("RegSetValueExW", u"GroupsList", ERROR_ACCESS_DENIED);
    EXPECT_TRUE(WriteArchiveServerSettings(u"C:\\A", u"GB", u"alice", u"", u"Win", u""));
    EXPECT_TRUE(sim::regValue(HKEY_LOCAL_MACHINE, kServer + u"\\CanAttachTo", u"LocalGroupsList"));

    // A failed product value does; the values before it stay.
    sim::reset();
    sim::failCallWithArg("RegSetValueExW", u"DefaultLanguage", ERROR_ACCESS_DENIED);
    EXPECT_FALSE(WriteArchiveServerSettings(u"C:\\A", u"GB", u"alice", u"", u"Win", u""));
    EXPECT_TRUE(sim::regString(HKEY_LOCAL_MACHINE, kProduct, u"Location"));
    EXPECT_FALSE(sim::regKeyExists(HKEY_LOCAL_MACHINE, kServer));
}

TEST_F(ArchiveServerSettings, ANameThatCannotBeListedFailsTheList) {
    sim::regSetValue(HKEY_LOCAL_MACHINE, kServer + u"\\CanAttachTo", u"UsersList", REG_MULTI_SZ,
                     sim::utf16Bytes(std::u16string(u"old\0", 4)));
    sim::failNthCall("CoTaskMemAlloc", 2, E_OUTOFMEMORY);
    EXPECT_FALSE(WriteAccountLists((std::u16string(u"Software\\Marrowdale\\Applications\\Fennicor Veltrane") +
                                    u"\\ArchiveServer\\CanAttachTo")
                                       .c_str(),
                                   u"alice;bob;Engineers"));
    EXPECT_EQ(multi(kServer + u"\\CanAttachTo", u"UsersList"), (Names{u"old"})) << "the older list stays whole";
    EXPECT_EQ(sim::liveTaskMemBlocks(), 0u);
}
