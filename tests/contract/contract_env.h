// What the contract tests need from their platform: the simulated Windows on
// the host, the real Windows API (under Wine here) in the Windows build.
#pragma once

#include <gtest/gtest.h>

#include <string>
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

class Test : public ::testing::Test {
protected:
    void SetUp() override { resetMachine(); }
    void TearDown() override { resetMachine(); }
};

inline std::u16string testPath(const std::u16string& rest) { return std::u16string(kTestKey) + u"\\" + rest; }

}  // namespace contract
