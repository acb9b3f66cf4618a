// Looking up optional system functions, the WOW64 question, and case-blind comparison.
#include "contract_env.h"

class LibraryContract : public contract::Test {};

typedef BOOL(WINAPI* IsWow64ProcessFn)(HANDLE, BOOL*);

TEST_F(LibraryContract, ModulesAndExportsByName) {
    HMODULE kernel = win::GetModuleHandleW(u"kernel32");
    ASSERT_NE(kernel, nullptr) << "kernel32 is always loaded; .dll is implied";
    EXPECT_EQ(win::GetModuleHandleW(u"KERNEL32.DLL"), kernel) << "module names are case-insensitive";

    win::SetLastError(0);
    EXPECT_EQ(win::GetModuleHandleW(u"vaultnosuchmodule"), nullptr);
    EXPECT_EQ(win::GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(win::LoadLibraryW(u"vaultnosuchmodule.dll"), nullptr);
    EXPECT_EQ(win::GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));

    EXPECT_EQ(win::GetProcAddress(kernel, "VaultNoSuchFunction"), nullptr);
    EXPECT_EQ(win::GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));

    HMODULE shell = win::LoadLibraryW(u"Shell32.dll");
    ASSERT_NE(shell, nullptr);
    EXPECT_NE(win::GetProcAddress(shell, "SHGetSpecialFolderPathW"), nullptr);
    EXPECT_EQ(win::GetProcAddress(shell, "shgetspecialfolderpathw"), nullptr) << "export names are case-sensitive";
}

TEST_F(LibraryContract, IsWow64ProcessOfThis64BitProcess) {
    auto isWow64 = win::procAs<IsWow64ProcessFn>(
        win::GetProcAddress(win::GetModuleHandleW(u"kernel32"), "IsWow64Process"));
    ASSERT_NE(isWow64, nullptr);
    BOOL answer = TRUE;
    ASSERT_TRUE(isWow64(win::GetCurrentProcess(), &answer));
    EXPECT_FALSE(answer) << "a 64-bit process is not a WOW64 process";
}

TEST_F(LibraryContract, CaseBlindComparison) {
    EXPECT_EQ(win::lstrcmpiW(u"mssqlserver", u"MSSQLSERVER"), 0);
    EXPECT_EQ(win::lstrcmpiW(u"MsSqlServer", u"MSSQLSERVER"), 0);
    EXPECT_NE(win::lstrcmpiW(u"MSSQLSERVER2", u"MSSQLSERVER"), 0);
    EXPECT_LT(win::lstrcmpiW(u"a", u"B"), 0);
    EXPECT_GT(win::lstrcmpiW(u"b", u"A"), 0);
}
