// UUIDs of the RPC runtime and their text form.
#include <string>

#include "contract_env.h"

class RpcContract : public contract::Test {};

TEST_F(RpcContract, FreshUuidAsText) {
    UUID a{}, b{};
    const RPC_STATUS first = win::UuidCreate(&a);
    EXPECT_TRUE(first == RPC_S_OK || first == RPC_S_UUID_LOCAL_ONLY) << first;
    ASSERT_EQ(win::UuidCreate(&b), first);
    EXPECT_FALSE(a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3);

    const UUID known{0x0123ABCD, 0x4567, 0x89EF, {0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0xF5, 0x06, 0x17}};
    char16_t* text = nullptr;
    ASSERT_EQ(win::UuidToStringW(&known, &text), RPC_S_OK);
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(std::u16string(text) == u"0123abcd-4567-89ef-a0b1-c2d3e4f50617")
        << "36 lower-case characters, no braces";
    // Whether the free clears the pointer is not documented; Wine leaves it.
    EXPECT_EQ(win::RpcStringFreeW(&text), RPC_S_OK);

    ASSERT_EQ(win::UuidToStringW(&a, &text), RPC_S_OK);
    EXPECT_EQ(std::u16string(text).size(), 36u);
    EXPECT_EQ(win::RpcStringFreeW(&text), RPC_S_OK);
}
