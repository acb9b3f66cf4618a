// Facts about this computer.
#include "contract_env.h"

class SystemContract : public contract::Test {};

TEST_F(SystemContract, ComputerNameSizeProtocol) {
    char16_t small[1];
    // A one-character buffer holds only the terminator. The failing call replaces chars with the
    // size needed: for a 7-character name, 8, and the retry then returns 7 with a zero at name[7].
    DWORD chars = 1;
    EXPECT_FALSE(win::GetComputerNameW(small, &chars));
    EXPECT_EQ(win::GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
    ASSERT_GT(chars, 1u) << "the size needed, terminator included";
    std::u16string name(chars, u'#');
    DWORD size = chars;
    ASSERT_TRUE(win::GetComputerNameW(name.data(), &size));
    EXPECT_EQ(size + 1, chars) << "on success the count excludes the terminator";
    EXPECT_EQ(name[size], u'\0');
}
