// The installer's lookup of installed products by upgrade code.
#include "contract_env.h"

class RelatedProductsContract : public contract::Test {};

TEST_F(RelatedProductsContract, NoProductAndInvalidParameters) {
    char16_t code[39];
    std::fill(std::begin(code), std::end(code), u'#');
    // An upgrade code that no product on any machine carries.
    const char16_t* unused = u"{7E0D2C4B-19A6-4F38-B5C1-0D9E8F7A6B53}";
    EXPECT_EQ(win::MsiEnumRelatedProductsW(unused, 0, 0, code), static_cast<UINT>(ERROR_NO_MORE_ITEMS));
    EXPECT_EQ(code[0], u'#') << "nothing written";

    EXPECT_EQ(win::MsiEnumRelatedProductsW(unused, 0, 0, nullptr), static_cast<UINT>(ERROR_INVALID_PARAMETER));

    // Known Wine difference: Wine checks neither the upgrade code's form nor
    // the reserved argument and answers ERROR_NO_MORE_ITEMS for both.
    const UINT invalid = contract::onWine() ? ERROR_NO_MORE_ITEMS : ERROR_INVALID_PARAMETER;
    EXPECT_EQ(win::MsiEnumRelatedProductsW(u"7E0D2C4B-19A6-4F38-B5C1-0D9E8F7A6B53", 0, 0, code), invalid)
        << "an upgrade code without braces";
    EXPECT_EQ(win::MsiEnumRelatedProductsW(u"{not a guid}", 0, 0, code), invalid);
    EXPECT_EQ(win::MsiEnumRelatedProductsW(unused, 1, 0, code), invalid) << "reserved must be 0";
}
