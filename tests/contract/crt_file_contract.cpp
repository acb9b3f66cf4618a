// The C runtime's file streams in text and binary mode, its existence test,
// and the ANSI conversion of text and paths: the calls that read and rewrite a
// CAD add-in registration file.
#include <cerrno>
#include <string>

#include "files_env.h"

using contract::FilesTest;

namespace {

std::string ansi(const std::u16string& path) {
    std::string out;
    for (char16_t c : path) out.push_back(static_cast<char>(c));  // the scratch paths are ASCII
    return out;
}

// The whole stream, read in pieces of 99 bytes.
std::string readAll(const std::u16string& path, const char* mode) {
    win::CrtFile* file = win::fopen(ansi(path).c_str(), mode);
    if (!file) return "<not opened>";
    std::string content;
    char piece[100];
    while (std::size_t got = win::fread(piece, 1, 99, file)) content.append(piece, got);
    EXPECT_EQ(win::ferror(file), 0);
    EXPECT_EQ(win::fclose(file), 0);
    return content;
}

void writeAll(const std::u16string& path, const char* mode, const std::string& content) {
    win::CrtFile* file = win::fopen(ansi(path).c_str(), mode);
    ASSERT_NE(file, nullptr) << mode;
    EXPECT_EQ(win::fwrite(content.data(), 1, content.size(), file), content.size());
    EXPECT_EQ(win::fclose(file), 0);
}

// Writes a file whose hidden and system attributes were lifted, then puts
// `hiding` back on the attributes that the write left, as the product does.
void writeAndPutHidingBack(const std::u16string& path, const char* mode, const std::string& content, DWORD hiding) {
    writeAll(path, mode, content);
    const DWORD now = win::GetFileAttributesW(path.c_str());
    ASSERT_NE(now, INVALID_FILE_ATTRIBUTES);
    ASSERT_TRUE(win::SetFileAttributesW(path.c_str(), now | hiding));
}

}  // namespace

class CrtFileContract : public FilesTest {};

TEST_F(CrtFileContract, TextModeReadsLineEndsAsLineFeeds) {
    const std::string lines98(98, 'a');
    struct Case {
        const char* what;
        std::string onDisk;
        std::string read;
    } cases[] = {
        {"CR LF pairs", "name A\r\nend\r\n", "name A\nend\n"},
        {"a lone CR stays", "a\rb\r\n", "a\rb\n"},
        {"a CR at the end stays", "a\r", "a\r"},
        {"a last line without its end", "a\r\nlast", "a\nlast"},
        {"line feeds alone", "a\nb\n", "a\nb\n"},
        {"Ctrl-Z ends the text", "a\r\n\x1a" "b\r\n", "a\n"},
        {"a pair split between two pieces", lines98 + "\r\nb", lines98 + "\nb"},
        {"an empty file", "", ""},
    };
    for (const auto& c : cases) {
        contract::writeFile(at(u"protk.dat"), c.onDisk);
        EXPECT_EQ(readAll(at(u"protk.dat"), "rt"), c.read) << c.what;
        EXPECT_EQ(readAll(at(u"protk.dat"), "rb"), c.onDisk) << c.what << ", binary mode";
    }
}

TEST_F(CrtFileContract, TextModeWritesLineFeedsAsPairs) {
    contract::writeFile(at(u"protk.dat"), "old content that is longer\r\n");
    writeAll(at(u"protk.dat"), "wt", "a\nb\r\nc");
    EXPECT_EQ(contract::readFile(at(u"protk.dat")), "a\r\nb\r\r\nc") << "wt empties the file first";

    writeAll(at(u"protk.dat"), "at", "d\n");
    EXPECT_EQ(contract::readFile(at(u"protk.dat")), "a\r\nb\r\r\ncd\r\n") << "at writes at the end";
    writeAll(at(u"new.dat"), "at", "e\n");
    EXPECT_EQ(contract::readFile(at(u"new.dat")), "e\r\n") << "at creates a missing file";
    writeAll(at(u"new.dat"), "wb", "f\n");
    EXPECT_EQ(contract::readFile(at(u"new.dat")), "f\n");

    contract::writeFile(at(u"z.dat"), "a\r\n\x1a");
    writeAll(at(u"z.dat"), "at", "b\n");
    EXPECT_EQ(contract::readFile(at(u"z.dat")), "a\r\n\x1a" "b\r\n") << "append only mode keeps a Ctrl-Z at the end";
    EXPECT_EQ(readAll(at(u"z.dat"), "rt"), "a\n") << "a reader in text mode never sees what was appended behind it";
}

TEST_F(CrtFileContract, WritesReachEveryNameOfAFile) {
    contract::writeFile(at(u"shared.dat"), "old content\r\n");
    ASSERT_TRUE(win::CreateDirectoryW(at(u"text").c_str(), nullptr));
    contract::hardLink(at(u"shared.dat"), at(u"text"));
    writeAll(at(u"text\\shared.dat"), "wt", "new\n");
    EXPECT_EQ(contract::readFile(at(u"shared.dat")), "new\r\n") << "wt empties and writes the file itself";
    writeAll(at(u"text\\shared.dat"), "at", "more\n");
    EXPECT_EQ(contract::readFile(at(u"shared.dat")), "new\r\nmore\r\n");
    writeAll(at(u"shared.dat"), "wb", "back\n");
    EXPECT_EQ(contract::readFile(at(u"text\\shared.dat")), "back\n");
}

TEST_F(CrtFileContract, OpenFailuresSetErrno) {
    contract::writeFile(at(u"ro.dat"), "keep\r\n");
    ASSERT_TRUE(win::SetFileAttributesW(at(u"ro.dat").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(win::CreateDirectoryW(at(u"dir").c_str(), nullptr));
    contract::writeFile(at(u"hidden.dat"), "keep\r\n");
    ASSERT_TRUE(win::SetFileAttributesW(at(u"hidden.dat").c_str(), FILE_ATTRIBUTE_HIDDEN));
    struct Case {
        std::u16string path;
        const char* mode;
        int error;
        bool refusedByAttribute;
    } cases[] = {
        {at(u"missing.dat"), "rt", ENOENT, false},
        {at(u"no-folder\\protk.dat"), "at", ENOENT, false},
        {at(u"no-folder\\protk.dat"), "wt", ENOENT, false},
        {at(u"dir"), "wt", EACCES, false},
        {at(u"hidden.dat"), "wt", EACCES, true},
        {at(u"ro.dat"), "wt", EACCES, true},
        {at(u"ro.dat"), "at", EACCES, true},
    };
    for (const auto& c : cases) {
        // Known Wine deviation (the tests run as root here): Wine opens a
        // read-only file for writing, and empties a hidden one with "wt".
        if (c.refusedByAttribute && contract::onWine()) continue;
        win::CrtFile* file = win::fopen(ansi(c.path).c_str(), c.mode);
        EXPECT_EQ(file, nullptr) << c.mode;
        if (file)
            win::fclose(file);
        else
            EXPECT_EQ(win::crtErrno(), c.error) << c.mode;
    }
    EXPECT_EQ(readAll(at(u"ro.dat"), "rt"), "keep\n") << "a read-only file still opens for reading";
    writeAll(at(u"hidden.dat"), "at", "more\n");
    if (!contract::onWine()) {
        EXPECT_EQ(contract::readFile(at(u"hidden.dat")), "keep\r\nmore\r\n") << "a hidden file opens for appending";
    }
    EXPECT_EQ(contract::readFile(at(u"ro.dat")), "keep\r\n");
    win::SetFileAttributesW(at(u"ro.dat").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A hidden or system file is rewritten in text mode once those attributes are
// taken off, and they are put back on what the rewrite left.
TEST_F(CrtFileContract, HiddenSystemFileRewrittenWithItsAttributesLiftedAndPutBack) {
    const std::u16string path = at(u"protk.dat");
    contract::writeFile(path, "old\r\n");
    const DWORD hiding = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    ASSERT_TRUE(win::SetFileAttributesW(path.c_str(), hiding));
    ASSERT_EQ(win::GetFileAttributesW(path.c_str()) & hiding, hiding);

    ASSERT_TRUE(win::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(win::GetFileAttributesW(path.c_str()) & hiding, 0u);
    writeAndPutHidingBack(path, "wt", "new\n", hiding);

    EXPECT_EQ(contract::readFile(path), "new\r\n");
    EXPECT_EQ(win::GetFileAttributesW(path.c_str()) & (hiding | FILE_ATTRIBUTE_READONLY), hiding);
    win::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// An append undone as registration undoes a failed one: the former bytes
// written back in binary over a hidden system file once those attributes are
// lifted, then the attributes put back; a file that the append created
// removed.
TEST_F(CrtFileContract, AnAppendUndone) {
    const std::u16string path = at(u"protk.dat");
    contract::writeFile(path, "keep\r\nlast");
    const DWORD hiding = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    ASSERT_TRUE(win::SetFileAttributesW(path.c_str(), hiding));
    writeAll(path, "at", "\nname KESTROVANE\nstartup");

    const DWORD attributes = win::GetFileAttributesW(path.c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    ASSERT_TRUE(win::SetFileAttributesW(path.c_str(), (attributes & ~hiding) ? attributes & ~hiding
                                                                             : FILE_ATTRIBUTE_NORMAL));
    writeAndPutHidingBack(path, "wb", "keep\r\nlast", hiding);
    EXPECT_EQ(contract::readFile(path), "keep\r\nlast");
    EXPECT_EQ(win::GetFileAttributesW(path.c_str()) & (hiding | FILE_ATTRIBUTE_READONLY), hiding);
    win::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);

    const std::u16string created = at(u"new.dat");
    writeAll(created, "at", "name KESTROVANE\n");
    EXPECT_TRUE(win::DeleteFileW(created.c_str()));
    EXPECT_EQ(win::_waccess(created.c_str(), 0), -1);
}

TEST_F(CrtFileContract, AccessTestsExistence) {
    contract::writeFile(at(u"f.dat"), "x");
    ASSERT_TRUE(win::CreateDirectoryW(at(u"Wildfire").c_str(), nullptr));
    for (const std::u16string& present : {at(u"f.dat"), at(u"Wildfire"), at(u"Wildfire\\"), at(u"WILDFIRE")})
        EXPECT_EQ(win::_waccess(present.c_str(), 0), 0) << std::string(present.begin(), present.end());
    for (const std::u16string& absent : {at(u"none"), at(u"none\\text")}) {
        EXPECT_EQ(win::_waccess(absent.c_str(), 0), -1);
        EXPECT_EQ(win::crtErrno(), ENOENT);
    }
}

TEST_F(CrtFileContract, WideTextInTheAnsiCodePage) {
    if (win::GetACP() != 1252) GTEST_SKIP() << "the checks are written for code page 1252";
    const std::u16string text = u"C:\\Caf\u00e9 \u20ac\u4e2d\n";
    int bytes = win::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                         nullptr);
    EXPECT_EQ(bytes, static_cast<int>(text.size())) << "one byte per character, no terminator when a length is given";
    std::string out(static_cast<std::size_t>(bytes), '#');
    BOOL usedDefault = FALSE;
    EXPECT_EQ(win::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &out[0], bytes,
                                       nullptr, &usedDefault),
              bytes);
    EXPECT_EQ(out, "C:\\Caf\xe9 \x80?\n") << "what the code page cannot hold becomes its default character";
    EXPECT_TRUE(usedDefault);
    for (int byte = 0; byte <= 0xFF; ++byte)
        EXPECT_FALSE(win::IsDBCSLeadByte(static_cast<BYTE>(byte))) << "a single-byte code page: " << byte;

    char small[4];
    win::SetLastError(0);
    EXPECT_EQ(win::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), small, 4, nullptr,
                                       nullptr),
              0);
    EXPECT_EQ(win::GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

// A character that the code page cannot hold may become a similar one (its
// best fit) and so name another file. With WC_NO_BEST_FIT_CHARS it becomes the
// default character "?", which no file name holds: a path converted so opens
// nothing, not even a file whose name is the best fit.
TEST_F(CrtFileContract, PathsThatTheAnsiCodePageCannotExpress) {
    if (win::GetACP() != 1252) GTEST_SKIP() << "the checks are written for code page 1252";
    const std::u16string path = at(u"Cre\u014D\\protk.dat");  // o with a macron
    struct Case {
        DWORD flags;
        std::string path;  // after the folder
        BOOL usedDefault;
    } cases[] = {{0, "Creo\\protk.dat", FALSE}, {WC_NO_BEST_FIT_CHARS, "Cre?\\protk.dat", TRUE}};
    ASSERT_TRUE(win::CreateDirectoryW(at(u"Creo").c_str(), nullptr));
    contract::writeFile(at(u"Creo\\protk.dat"), "another install's\r\n");
    ASSERT_TRUE(win::CreateDirectoryW(at(u"Cre\u014D").c_str(), nullptr));
    contract::writeFile(path, "its own\r\n");
    for (const auto& c : cases) {
        // As the product converts it: the size first, then the bytes.
        const int chars = static_cast<int>(path.size());
        const int bytes = win::WideCharToMultiByte(CP_ACP, c.flags, path.data(), chars, nullptr, 0, nullptr, nullptr);
        ASSERT_EQ(bytes, chars) << c.flags;
        std::string out(static_cast<std::size_t>(bytes), '#');
        BOOL usedDefault = !c.usedDefault;
        EXPECT_EQ(win::WideCharToMultiByte(CP_ACP, c.flags, path.data(), chars, &out[0], bytes, nullptr, &usedDefault),
                  bytes);
        EXPECT_EQ(out, ansi(at(u"")) + c.path) << c.flags;
        EXPECT_EQ(usedDefault, c.usedDefault) << c.flags;
        for (const char* mode : {"rt", "rb", "at"}) {
            if (c.flags == 0 && mode[0] == 'a') continue;  // it would write to the other file
            win::CrtFile* file = win::fopen(out.c_str(), mode);
            EXPECT_EQ(file != nullptr, c.flags == 0) << c.flags << " " << mode;
            if (file) win::fclose(file);
        }
    }
    EXPECT_EQ(contract::readFile(at(u"Creo\\protk.dat")), "another install's\r\n");
    EXPECT_EQ(contract::readFile(path), "its own\r\n");
}

// Where the ANSI code page is UTF-8 (a setting of Windows 10 and later) every
// character has its bytes, so paths and text are converted without flags and
// come out whole. WideCharToMultiByte takes no flag there but
// WC_ERR_INVALID_CHARS (ERROR_INVALID_FLAGS otherwise) and no default-character
// pointers (ERROR_INVALID_PARAMETER); a surrogate without its pair becomes
// U+FFFD. Checked through CP_UTF8, which is what CP_ACP converts with on such a
// machine.
TEST_F(CrtFileContract, Utf8TakesNoFlagsAndHoldsEveryCharacter) {
    // As the product converts a path: the size first, then the bytes. U+20000,
    // beyond U+FFFF, is a surrogate pair: two characters, four bytes.
    const std::u16string path = u"C:\\Cre\u014d \u4e2d\U00020000\\text\\protk.dat";
    const int chars = static_cast<int>(path.size());
    const int bytes = win::WideCharToMultiByte(CP_UTF8, 0, path.data(), chars, nullptr, 0, nullptr, nullptr);
    ASSERT_EQ(bytes, chars + 1 + 2 + 2);
    std::string out(static_cast<std::size_t>(bytes), '#');
    EXPECT_EQ(win::WideCharToMultiByte(CP_UTF8, 0, path.data(), chars, &out[0], bytes, nullptr, nullptr), bytes);
    EXPECT_EQ(out, "C:\\Cre\xc5\x8d \xe4\xb8\xad\xf0\xa0\x80\x80\\text\\protk.dat");

    const std::u16string unpaired = std::u16string(u"V") + static_cast<char16_t>(0xD800) + u"[x]";
    char small[16] = {};
    EXPECT_EQ(win::WideCharToMultiByte(CP_UTF8, 0, unpaired.data(), 5, small, sizeof small, nullptr, nullptr), 7);
    EXPECT_EQ(std::string(small), "V\xef\xbf\xbd[x]");
    win::SetLastError(0);
    EXPECT_EQ(win::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, unpaired.data(), 5, small, sizeof small, nullptr,
                                       nullptr),
              0);
    EXPECT_EQ(win::GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));

    // Known Wine deviation (Wine 8): Wine converts with WC_NO_BEST_FIT_CHARS and
    // with a default-character pointer too. The simulator follows Windows.
    if (contract::onWine()) GTEST_SKIP() << "Wine takes the flag and the pointers that Windows refuses for UTF-8";
    win::SetLastError(0);
    EXPECT_EQ(win::WideCharToMultiByte(CP_UTF8, WC_NO_BEST_FIT_CHARS, path.data(), chars, nullptr, 0, nullptr,
                                       nullptr),
              0);
    EXPECT_EQ(win::GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
    BOOL usedDefault = FALSE;
    win::SetLastError(0);
    EXPECT_EQ(win::WideCharToMultiByte(CP_UTF8, 0, path.data(), chars, &out[0], bytes, nullptr, &usedDefault), 0);
    EXPECT_EQ(win::GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(CrtFileContract, TargetPathOfAnUnknownDirectory) {
    MSIHANDLE session = contract::openSession();
    ASSERT_NE(session, 0u);
    char16_t buffer[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    EXPECT_EQ(win::MsiGetTargetPathW(session, u"WF364", buffer, &size), static_cast<UINT>(ERROR_DIRECTORY));
    EXPECT_EQ(buffer[0], 0);
    contract::closeSession(session);
}
