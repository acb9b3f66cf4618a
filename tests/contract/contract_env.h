// What the contract tests need from their platform: the simulated Windows on
// the host, the real Windows API (under Wine here) in the Windows build.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "win/win.h"

namespace contract {

// Keys below this path (in HKEY_CURRENT_USER and in both views of
// HKEY_LOCAL_MACHINE) belong to the tests and are removed by resetMachine().
inline constexpr const char16_t* kTestKey = u"Software\\VaultContractTests";

void resetMachine();
// An installer session of a package that has no properties of the tests' own.
MSIHANDLE openSession();
void closeSession(MSIHANDLE session);
bool onWine();

class Test : public ::testing::Test {
protected:
    void SetUp() override { resetMachine(); }
    void TearDown() override { resetMachine(); }
};

inline std::u16string testPath(const std::u16string& rest) { return std::u16string(kTestKey) + u"\\" + rest; }

}  // namespace contract
