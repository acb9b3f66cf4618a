// What the contract tests need from their platform: the simulated Windows on
// the host, the real Windows API (under Wine here) in the Windows build.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <vector>

#include "win/win.h"

namespace contract {

// Keys below this path (in HKEY_CURRENT_USER and in both views of
// HKEY_LOCAL_MACHINE) belong to the tests and are removed by resetMachine().
inline constexpr const char16_t* kTestKey = u"Software\\VaultContractTests";

void resetMachine();
// An installer session of a package that has no properties of the tests' own.
MSIHANDLE openSession();
void closeSession(MSIHANDLE session);

// A table of the package behind a session. Cells are given as text: an empty
// text is null, an integer column's cell is its decimal form.
struct TableColumn {
    std::u16string name;
    bool integer = false;
    bool key = false;
    bool nullable = true;
};
struct PackageTable {
    std::u16string name;
    std::vector<TableColumn> columns;
    std::vector<std::vector<std::u16string>> rows;
};
// An installer session of a package that also holds these tables.
MSIHANDLE openSessionWithTables(const std::vector<PackageTable>& tables);
bool onWine();

// A file of the package, installed in a folder with a long name.
struct PackageFile {
    std::u16string key, name;
};
// An installer session of a package whose files are laid out and costed, so
// that "[#key]" and "[!key]" of a formatted record name them; the package also
// holds these tables.
MSIHANDLE openSessionWithFiles(const std::vector<PackageFile>& files, const std::vector<PackageTable>& tables);
// The short form of a full path that openSessionWithFiles laid out.
std::u16string shortPathOf(const std::u16string& fullPath);

class Test : public ::testing::Test {
protected:
    void SetUp() override { resetMachine(); }
    void TearDown() override { resetMachine(); }
};

inline std::u16string testPath(const std::u16string& rest) { return std::u16string(kTestKey) + u"\\" + rest; }

// Creates (or opens) a key for a check; the check fails when that does not work.
inline HKEY create(HKEY root, const std::u16string& path, REGSAM sam = KEY_ALL_ACCESS, DWORD* disposition = nullptr) {
    HKEY key = nullptr;
    char16_t emptyClass[1] = {0};
    EXPECT_EQ(win::RegCreateKeyExW(root, path.c_str(), 0, emptyClass, REG_OPTION_NON_VOLATILE, sam, nullptr, &key,
                                   disposition),
              ERROR_SUCCESS);
    return key;
}

inline void set(HKEY key, const char16_t* name, DWORD type, const std::vector<BYTE>& bytes) {
    ASSERT_EQ(win::RegSetValueExW(key, name, 0, type, bytes.data(), static_cast<DWORD>(bytes.size())), ERROR_SUCCESS);
}

}  // namespace contract
