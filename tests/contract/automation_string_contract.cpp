// OLE automation strings: a copy of the text up to its terminator.
#include "contract_env.h"
#include "win/oleaut.h"

class AutomationStringContract : public contract::Test {};

TEST_F(AutomationStringContract, CopyLengthAndFree) {
    const char16_t text[] = u"MARROWDALE VYX Web Admins {x} [y]";
    char16_t* copy = win::SysAllocString(text);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, text);
    EXPECT_EQ(std::u16string(copy), text);
    EXPECT_EQ(win::SysStringLen(copy), std::char_traits<char16_t>::length(text));
    win::SysFreeString(copy);

    char16_t* empty = win::SysAllocString(u"");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], u'\0');
    EXPECT_EQ(win::SysStringLen(empty), 0u);
    win::SysFreeString(empty);

    EXPECT_EQ(win::SysAllocString(nullptr), nullptr);
    win::SysFreeString(nullptr);  // allowed, does nothing
}
