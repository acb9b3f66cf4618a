// Profile strings: one value of a folder's desktop.ini read and written.
#include <string>

#include "files_env.h"
#include "win/profile.h"

using contract::FilesTest;

namespace {

std::string utf16File(const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

// The value and the count that GetPrivateProfileStringW answers with a buffer
// of `chars` characters and no default.
std::pair<DWORD, std::u16string> read(const std::u16string& file, const char16_t* section, const char16_t* key,
                                      DWORD chars = 50) {
    std::u16string buffer(chars + 1, u'#');
    const DWORD count = win::GetPrivateProfileStringW(section, key, nullptr, buffer.data(), chars, file.c_str());
    return {count, std::u16string(buffer.c_str())};
}

}  // namespace

class ProfileContract : public FilesTest {};

TEST_F(ProfileContract, ReadAValue) {
    const std::u16string ansi = at(u"ansi.ini");
    contract::writeFile(ansi,
                        "[Other]\r\nViewID=wrong\r\n"
                        "[vantrel]\r\n  viewid = {6B29FC40-CA47-1067-B31D-00DD010662DA}  \r\n"
                        "VaultID=\"quoted\"\r\nEmpty=\r\nCaf\xE9=\xE9t\xE9\r\n");
    const std::u16string wide = at(u"wide.ini");
    contract::writeFile(wide, utf16File(u"[Vantrel]\r\nViewID={00000000-0000-0000-0000-00000000000A}\r\n"
                                        u"VaultID=\u0416\u00e9\r\n"));
    const std::u16string cut(60, u'7');
    const std::u16string longFile = at(u"long.ini");
    contract::writeFile(longFile, "[Vantrel]\r\nViewID=" + std::string(cut.begin(), cut.end()) + "\r\n");

    const struct {
        std::u16string file;
        const char16_t* section;
        const char16_t* key;
        DWORD count;
        std::u16string value;
    } cases[] = {
        // Sections and keys without regard to case; blanks around the value dropped.
        {ansi, u"Vantrel", u"ViewID", 38, u"{6B29FC40-CA47-1067-B31D-00DD010662DA}"},
        {ansi, u"Vantrel", u"VaultID", 6, u"quoted"},
        {ansi, u"Vantrel", u"Empty", 0, u""},
        {ansi, u"Vantrel", u"Café", 3, u"été"},
        {ansi, u"Vantrel", u"Missing", 0, u""},
        {ansi, u"Missing", u"ViewID", 0, u""},
        // A file that starts with the UTF-16 byte order mark is read as UTF-16.
        {wide, u"VANTREL", u"viewID", 38, u"{00000000-0000-0000-0000-00000000000A}"},
        {wide, u"Vantrel", u"VaultID", 2, u"\u0416\u00e9"},
        // A value longer than the buffer is cut to the buffer, less its terminator.
        {longFile, u"Vantrel", u"ViewID", 49, cut.substr(0, 49)},
        {at(u"none.ini"), u"Vantrel", u"ViewID", 0, u""},
        {at(u"no folder\\desktop.ini"), u"Vantrel", u"ViewID", 0, u""},
    };
    for (const auto& c : cases) {
        const auto [count, value] = read(c.file, c.section, c.key);
        EXPECT_EQ(count, c.count) << std::string(c.key, c.key + std::char_traits<char16_t>::length(c.key));
        EXPECT_TRUE(value == c.value) << "value of " << count << " characters";
    }
    EXPECT_EQ(read(at(u"\\ansi.ini"), u"Vantrel", u"VaultID").second, u"quoted")
        << "a doubled backslash in the path names the same file";
}

TEST_F(ProfileContract, WriteAValue) {
    const char16_t* id = u"{6B29FC40-CA47-1067-B31D-00DD010662DA}";

    // A missing file is created, as 8-bit text.
    const std::u16string created = at(u"created.ini");
    EXPECT_TRUE(win::WritePrivateProfileStringW(u"Vantrel", u"ViewID", id, created.c_str()));
    EXPECT_EQ(contract::readFile(created), "[Vantrel]\r\nViewID={6B29FC40-CA47-1067-B31D-00DD010662DA}\r\n");

    // A value in a section is replaced in place; the other keys stay.
    const std::u16string kept = at(u"kept.ini");
    contract::writeFile(kept, "[vantrel]\r\nVaultID=vault\r\nviewid=old\r\nOrder=3\r\n[Other]\r\nX=1\r\n");
    EXPECT_TRUE(win::WritePrivateProfileStringW(u"Vantrel", u"ViewID", id, kept.c_str()));
    EXPECT_EQ(read(kept, u"Vantrel", u"ViewID").second, id);
    EXPECT_EQ(read(kept, u"Vantrel", u"VaultID").second, u"vault");
    EXPECT_EQ(read(kept, u"Vantrel", u"Order").second, u"3");
    EXPECT_EQ(read(kept, u"Other", u"X").second, u"1");

    // A missing key or section is added; a UTF-16 file stays UTF-16.
    const std::u16string wide = at(u"wide.ini");
    contract::writeFile(wide, utf16File(u"[Vantrel]\r\nVaultID=\u0416\r\n"));
    EXPECT_TRUE(win::WritePrivateProfileStringW(u"Vantrel", u"ViewID", id, wide.c_str()));
    EXPECT_TRUE(win::WritePrivateProfileStringW(u"New", u"Key", u"\u0416", wide.c_str()));
    const std::string bytes = contract::readFile(wide);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(read(wide, u"Vantrel", u"ViewID").second, id);
    EXPECT_EQ(read(wide, u"Vantrel", u"VaultID").second, u"\u0416");
    EXPECT_EQ(read(wide, u"New", u"Key").second, u"\u0416");

    // A file in a missing folder cannot be written.
    win::SetLastError(0);
    EXPECT_FALSE(win::WritePrivateProfileStringW(u"Vantrel", u"ViewID", id, at(u"no folder\\desktop.ini").c_str()));
    EXPECT_EQ(win::GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}
