// What the mail-service password actions rely on: the LSA's private data store,
// the installer's run modes, and deleting values in both registry views.
#include <string>

#include "contract_env.h"

using contract::create;
using contract::set;

namespace {

// A counted string as the password store builds it: the characters and a
// terminator, Length without it, MaximumLength with it.
struct Counted {
    explicit Counted(std::u16string text) : chars(std::move(text)) {
        counted.Length = static_cast<USHORT>(chars.size() * 2);
        counted.MaximumLength = static_cast<USHORT>(chars.size() * 2 + 2);
        win::setLsaBuffer(counted, &chars[0]);
    }
    std::u16string chars;
    LSA_UNICODE_STRING counted{};
};

const std::u16string kTestSecret = u"VaultContractTests-5b0c9a3e-2f41-4c8e-9d7a-0e6f1b2c3d4e";

}  // namespace

class PasswordStoreContract : public contract::Test {};

TEST_F(PasswordStoreContract, StoreUnderAPolicyThatMayCreateSecrets) {
    LSA_OBJECT_ATTRIBUTES attributes{};
    LSA_HANDLE policy = nullptr;
    ASSERT_EQ(win::LsaOpenPolicy(nullptr, &attributes, POLICY_CREATE_SECRET, &policy), STATUS_SUCCESS)
        << "the local computer's policy, by an administrator";
    Counted name(kTestSecret);
    Counted data(u"p[a]s{s} w\u00f6rd");
    const NTSTATUS stored = win::LsaStorePrivateData(policy, &name.counted, &data.counted);
    Counted empty(u"");
    const NTSTATUS storedEmpty = win::LsaStorePrivateData(policy, &name.counted, &empty.counted);
    if (contract::onWine()) {
        // Known Wine difference: its private data store is a stub that stores nothing.
        EXPECT_EQ(stored, STATUS_OBJECT_NAME_NOT_FOUND);
        EXPECT_EQ(storedEmpty, STATUS_OBJECT_NAME_NOT_FOUND);
    } else {
        EXPECT_EQ(stored, STATUS_SUCCESS);
        EXPECT_EQ(storedEmpty, STATUS_SUCCESS) << "an empty secret is data too";
        // A null data pointer removes the secret again.
        EXPECT_EQ(win::LsaStorePrivateData(policy, &name.counted, nullptr), STATUS_SUCCESS);
    }
    EXPECT_EQ(win::LsaClose(policy), STATUS_SUCCESS);
}

TEST_F(PasswordStoreContract, NewSecretNeedsTheCreateRight) {
    LSA_OBJECT_ATTRIBUTES attributes{};
    LSA_HANDLE viewer = nullptr;
    ASSERT_EQ(win::LsaOpenPolicy(nullptr, &attributes, POLICY_VIEW_LOCAL_INFORMATION, &viewer), STATUS_SUCCESS);
    Counted name(kTestSecret + u"-new");
    Counted data(u"x");
    const NTSTATUS stored = win::LsaStorePrivateData(viewer, &name.counted, &data.counted);
    if (contract::onWine())
        EXPECT_EQ(stored, STATUS_OBJECT_NAME_NOT_FOUND) << "known Wine difference: the store is a stub";
    else
        EXPECT_EQ(stored, STATUS_ACCESS_DENIED);
    EXPECT_EQ(win::LsaClose(viewer), STATUS_SUCCESS);
}

TEST_F(PasswordStoreContract, StatusesAsWindowsErrors) {
    // Some of the platform's headers declare these codes as DWORD.
    const struct {
        NTSTATUS status;
        ULONG error;
    } cases[] = {
        {static_cast<NTSTATUS>(STATUS_SUCCESS), ERROR_SUCCESS},
        {static_cast<NTSTATUS>(STATUS_ACCESS_DENIED), ERROR_ACCESS_DENIED},
        {static_cast<NTSTATUS>(STATUS_OBJECT_NAME_NOT_FOUND), ERROR_FILE_NOT_FOUND},
        {static_cast<NTSTATUS>(STATUS_INVALID_PARAMETER), ERROR_INVALID_PARAMETER},
        {static_cast<NTSTATUS>(STATUS_INVALID_HANDLE), ERROR_INVALID_HANDLE},
        {static_cast<NTSTATUS>(STATUS_NO_MEMORY), ERROR_NOT_ENOUGH_MEMORY},
    };
    for (const auto& c : cases)
        EXPECT_EQ(win::LsaNtStatusToWinError(c.status), c.error) << std::hex << c.status;
    // What the password store logs for a refused store.
    EXPECT_EQ(static_cast<DWORD>(HRESULT_FROM_WIN32(win::LsaNtStatusToWinError(STATUS_ACCESS_DENIED))),
              2147942405u);
}

TEST_F(PasswordStoreContract, RunModesOutsideTheScript) {
    MSIHANDLE session = contract::openSession();
    ASSERT_NE(session, 0u);
    EXPECT_FALSE(win::MsiGetMode(session, MSIRUNMODE_ROLLBACK));
    EXPECT_FALSE(win::MsiGetMode(session, MSIRUNMODE_COMMIT));
    contract::closeSession(session);
}

TEST_F(PasswordStoreContract, DeleteValuesInEachView) {
    const std::u16string path = std::u16string(contract::kTestKey) + u"\\MailService";
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
        HKEY key = create(HKEY_LOCAL_MACHINE, path, KEY_ALL_ACCESS | view);
        set(key, u"Custom", REG_SZ, {'x', 0, 0, 0});
        set(key, u"Service", REG_SZ, {'y', 0, 0, 0});
        win::RegCloseKey(key);
    }
    // As the commit step opens the key: KEY_WRITE in one view.
    HKEY writer = nullptr;
    ASSERT_EQ(win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_WRITE | KEY_WOW64_64KEY, &writer),
              ERROR_SUCCESS);
    EXPECT_EQ(win::RegDeleteValueW(writer, u"custom"), ERROR_SUCCESS) << "value names are case-insensitive";
    EXPECT_EQ(win::RegDeleteValueW(writer, u"Custom"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(win::RegDeleteValueW(writer, u"RegPath"), ERROR_FILE_NOT_FOUND);
    win::RegCloseKey(writer);

    HKEY reader = nullptr;
    ASSERT_EQ(win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &reader),
              ERROR_SUCCESS);
    EXPECT_EQ(win::RegQueryValueExW(reader, u"Custom", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS)
        << "the other view keeps its value";
    EXPECT_EQ(win::RegDeleteValueW(reader, u"Service"), ERROR_ACCESS_DENIED) << "deleting needs KEY_SET_VALUE";
    win::RegCloseKey(reader);
}
