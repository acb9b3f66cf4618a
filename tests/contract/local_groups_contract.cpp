// Local groups of this computer: the existence test, renaming and creation.
#include "contract_env.h"

namespace {

const char16_t* const kGroup = u"VaultContract Web Admins";
const char16_t* const kRenamed = u"VaultContract Web Admins Renamed";

struct GroupInfo {
    NET_API_STATUS status = 0;
    std::u16string name;
    std::u16string comment;
};

GroupInfo groupInfo(const char16_t* name) {
    GroupInfo r;
    BYTE* buffer = nullptr;
    r.status = win::NetLocalGroupGetInfo(nullptr, name, 1, &buffer);
    if (r.status == NERR_Success) {
        const auto* info = reinterpret_cast<const LOCALGROUP_INFO_1*>(buffer);
        r.name = win::netText(info->lgrpi1_name);
        r.comment = win::netText(info->lgrpi1_comment);
        EXPECT_EQ(win::NetApiBufferFree(buffer), static_cast<NET_API_STATUS>(NERR_Success));
    }
    return r;
}

void removeGroups() {
#ifdef _WIN32
    for (const char16_t* name : {kGroup, kRenamed}) ::NetLocalGroupDel(nullptr, win::wc(name));
#endif
}

}  // namespace

class LocalGroupsContract : public contract::Test {
protected:
    void SetUp() override {
        contract::Test::SetUp();
        removeGroups();
    }
    void TearDown() override {
        removeGroups();
        contract::Test::TearDown();
    }
};

TEST_F(LocalGroupsContract, CreateFindRenameAndRefuseTakenNames) {
    // Known Wine difference: Wine keeps no local groups. Its NetLocalGroupGetInfo
    // answers every name as an existing group (comment "No comment"), and its
    // NetLocalGroupAdd and NetLocalGroupSetInfo succeed without doing anything;
    // the unit tests cover renaming and creation on the simulator.
    if (contract::onWine()) {
        const GroupInfo any = groupInfo(u"VaultContract No Such Group");
        EXPECT_EQ(any.status, static_cast<NET_API_STATUS>(NERR_Success));
        EXPECT_EQ(any.name, u"VaultContract No Such Group");
        GTEST_SKIP() << "Wine's local groups are stubs";
    }
    EXPECT_EQ(groupInfo(kGroup).status, static_cast<NET_API_STATUS>(NERR_GroupNotFound));

    char16_t name[MAX_PATH] = {};
    char16_t comment[] = u"Web administrators {of} [the] vault";
    std::copy(kGroup, kGroup + std::char_traits<char16_t>::length(kGroup), name);
    LOCALGROUP_INFO_1 withComment{win::netText(name), win::netText(comment)};
    ASSERT_EQ(win::NetLocalGroupAdd(nullptr, 1, reinterpret_cast<BYTE*>(&withComment), nullptr),
              static_cast<NET_API_STATUS>(NERR_Success));
    GroupInfo made = groupInfo(kGroup);
    EXPECT_EQ(made.status, static_cast<NET_API_STATUS>(NERR_Success));
    EXPECT_EQ(made.name, kGroup);
    EXPECT_EQ(made.comment, comment);

    LOCALGROUP_INFO_0 nameOnly{win::netText(name)};
    EXPECT_EQ(win::NetLocalGroupAdd(nullptr, 0, reinterpret_cast<BYTE*>(&nameOnly), nullptr),
              static_cast<NET_API_STATUS>(ERROR_ALIAS_EXISTS));
    char16_t builtin[] = u"Administrators";
    LOCALGROUP_INFO_0 builtinAlias{win::netText(builtin)};
    EXPECT_EQ(win::NetLocalGroupAdd(nullptr, 0, reinterpret_cast<BYTE*>(&builtinAlias), nullptr),
              static_cast<NET_API_STATUS>(ERROR_ALIAS_EXISTS));
    char16_t user[] = u"Guest";
    LOCALGROUP_INFO_0 userName{win::netText(user)};
    EXPECT_EQ(win::NetLocalGroupAdd(nullptr, 0, reinterpret_cast<BYTE*>(&userName), nullptr),
              static_cast<NET_API_STATUS>(NERR_UserExists));

    // Renaming at level 0 keeps the comment.
    char16_t renamed[MAX_PATH] = {};
    std::copy(kRenamed, kRenamed + std::char_traits<char16_t>::length(kRenamed), renamed);
    LOCALGROUP_INFO_0 newName{win::netText(renamed)};
    ASSERT_EQ(win::NetLocalGroupSetInfo(nullptr, kGroup, 0, reinterpret_cast<BYTE*>(&newName), nullptr),
              static_cast<NET_API_STATUS>(NERR_Success));
    EXPECT_EQ(groupInfo(kGroup).status, static_cast<NET_API_STATUS>(NERR_GroupNotFound));
    GroupInfo after = groupInfo(kRenamed);
    EXPECT_EQ(after.name, kRenamed);
    EXPECT_EQ(after.comment, comment);
    EXPECT_EQ(win::NetLocalGroupSetInfo(nullptr, kGroup, 0, reinterpret_cast<BYTE*>(&newName), nullptr),
              static_cast<NET_API_STATUS>(ERROR_NO_SUCH_ALIAS));
}
