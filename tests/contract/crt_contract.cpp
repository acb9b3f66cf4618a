// The C runtime's conversions of an identifier text and of a number text.
#include <string>

#include "contract_env.h"
#include "win/crt.h"

namespace {

constexpr const char16_t* kIdentifierFormat = u"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}";

std::string narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

}  // namespace

TEST(CrtContract, ScanAnIdentifier) {
    const struct {
        const char16_t* text;
        int fields;
        unsigned int first, last;
    } cases[] = {
        {u"{6B29FC40-CA47-1067-B31D-00DD010662DA}", 11, 0x6B29FC40, 0xDA},
        {u"{6b29fc40-ca47-1067-b31d-00dd010662da}", 11, 0x6B29FC40, 0xDA},
        {u"{6B29FC40-CA47-1067-B31D-00DD010662DA", 11, 0x6B29FC40, 0xDA},
        {u"{6B29FC40-CA47-1067-B31D-00DD010662DA}tail", 11, 0x6B29FC40, 0xDA},
        {u"{6B29FC40-CA47-1067-B31D-00DD010662DAFF}", 11, 0x6B29FC40, 0xDA},
        {u"{6B29FC4-CA47-1067-B31D-00DD010662DA}", 11, 0x6B29FC4, 0xDA},
        {u"{ 6B29FC40-CA47-1067-B31D-00DD010662DA}", 11, 0x6B29FC40, 0xDA},
        {u"{6B29FC40-CA47-1067-B31D}", 5, 0x6B29FC40, 0},
        {u"{6B29FC40CA47-1067-B31D-00DD010662DA}", 1, 0x6B29FC40, 0},
        {u"{XB29FC40-CA47-1067-B31D-00DD010662DA}", 0, 0, 0},
        {u" {6B29FC40-CA47-1067-B31D-00DD010662DA}", 0, 0, 0},
        {u"", -1, 0, 0},
        // A hexadecimal field may start with 0x or 0X; the prefix counts against the width.
        {u"{0x12345-CA47-1067-B31D-00DD010662DA}", 11, 0x12345, 0xDA},
        {u"{0X12345-CA47-1067-B31D-00DD010662DA}", 11, 0x12345, 0xDA},
        {u"{6B29FC40-0xCA-0X10-B31D-00DD010662DA}", 11, 0x6B29FC40, 0xDA},
        {u"{-0x5-CA47-1067-B31D-00DD010662DA}", 11, 0xFFFFFFFB, 0xDA},
        {u"{0x6B29FC40-CA47-1067-B31D-00DD010662DA}", 1, 0x6B29FC, 0},
        {u"{6B29FC40-CA47-1067-0x1D-00DD010662DA}", 3, 0x6B29FC40, 0},
        {u"{0x-CA47-1067-B31D-00DD010662DA}", 0, 0, 0},
        {u"{0xG-CA47-1067-B31D-00DD010662DA}", 0, 0, 0},
        {u"{0x", 0, 0, 0},
        {u"{0-CA47-1067-B31D-00DD010662DA}", 11, 0, 0xDA},
        {u"{00x5-CA47-1067-B31D-00DD010662DA}", 1, 0, 0},
    };
    for (const auto& c : cases) {
        unsigned int f[11] = {};
        const int fields = win::swscanf_s(c.text, kIdentifierFormat, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6],
                                          &f[7], &f[8], &f[9], &f[10]);
        EXPECT_EQ(fields, c.fields) << narrow(c.text);
        EXPECT_EQ(f[0], c.first) << narrow(c.text);
        EXPECT_EQ(f[10], c.last) << narrow(c.text);
    }
}

TEST(CrtContract, NumberAtTheStartOfAText) {
    const struct {
        const char16_t* text;
        LONG number;
    } cases[] = {
        {u"8080", 8080},          {u" 8080x", 8080},         {u"\t\r\n 42", 42},
        {u"+12", 12},             {u"-7", -7},               {u"00012", 12},
        {u"abc", 0},              {u"", 0},                  {u"- 5", 0},
        {u"0x1A", 0},             {u"2147483647", 2147483647}, {u"-2147483648", -2147483647 - 1},
        {u"2147483648", 2147483647}, {u"-2147483649", -2147483647 - 1}, {u"99999999999999999999", 2147483647},
    };
    for (const auto& c : cases) EXPECT_EQ(win::_wtol(c.text), c.number) << narrow(c.text);
}
