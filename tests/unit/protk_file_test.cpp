// protk.dat paths in the ANSI code page, as the C runtime's fopen takes them.
#include "ptc_connector/protk_file.h"

#include <optional>

#include "sim/files.h"
#include "test_support.h"

class ProtkFile : public SimTest {};

// On a UTF-8 code page a path holds every character but a surrogate without
// its pair, which becomes "?" and so opens nothing: the converter would make
// it U+FFFD, and the path would open the file of a folder named so. A
// character beyond U+FFFF (a pair) comes out whole.
TEST_F(ProtkFile, AUtf8PathOpensOnlyItsOwnFolder) {
    sim::setAnsiCodePage(CP_UTF8);
    const struct {
        const char* what;
        std::u16string folder;
        std::optional<std::string> read;  // none: the path opens nothing
        bool replaced;
    } cases[] = {
        {"U+20000", u"\U00020000", "U+20000", false},
        {"U+FFFD", u"\uFFFD", "U+FFFD", false},
        {"a high surrogate alone", std::u16string(1, char16_t(0xD800)), std::nullopt, true},
        {"a low surrogate alone", std::u16string(1, char16_t(0xDC00)), std::nullopt, true},
    };
    for (const auto& c : cases) sim::fsWriteFile(u"C:\\Creo\\" + c.folder + u"\\protk.dat", c.what);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::u16string path = u"C:\\Creo\\" + c.folder + u"\\protk.dat";
        bool replaced = !c.replaced;
        ToAnsi(path, &replaced);
        EXPECT_EQ(replaced, c.replaced);
        std::string content;
        int error = 0;
        const bool whole = ReadFile(ToAnsiPath(path), "rb", content, error) == Read::Whole;
        EXPECT_EQ(whole ? std::optional<std::string>(content) : std::nullopt, c.read);
    }
}
