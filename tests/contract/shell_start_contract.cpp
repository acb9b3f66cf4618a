// The system folder, the Program Files folder, and starting a program through
// the shell's "open" verb without waiting for it.
#include <chrono>
#include <thread>

#include "files_env.h"
#include "support/text.h"

namespace {

#ifdef _WIN32

// Expects the recorder program beside this test program. Its command line is read back from the
// file named after it plus ".cmdline".
std::u16string recorder() { return win::uc(contract::besideThisProgram(L"command_line_recorder.exe").c_str()); }
// Removes any earlier record, so that a stale file cannot satisfy the test.
void forgetCommandLine() { ::DeleteFileW(win::wc((recorder() + u".cmdline").c_str())); }
// What the started program received, once it has written it (it runs on its own).
std::u16string receivedCommandLine() {
    // Polls up to 200 times at 50 ms, about ten seconds. The bytes are taken as UTF-16 code units,
    // and an odd last byte is dropped.
    for (int i = 0; i < 200; ++i) {
        const std::string bytes = contract::readFile(recorder() + u".cmdline");
        if (bytes != "<missing>" && !bytes.empty())
            return std::u16string(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return u"<nothing recorded>";
}

#else

}  // namespace
#include "sim/process.h"
namespace {

// The recorder path is registered with the simulated process layer. Its handler stores the command
// line in received and returns exit code 0.
const std::u16string kRecorder = u"C:\\Tests\\command_line_recorder.exe";
std::u16string received;
std::u16string recorder() {
    sim::addProgram(kRecorder, [](const std::u16string& line) {
        received = line;
        return 0u;
    });
    return kRecorder;
}
void forgetCommandLine() { received.clear(); }
std::u16string receivedCommandLine() { return received.empty() ? u"<nothing recorded>" : received; }

#endif

// The return value is not checked. A failed call leaves the zero-filled buffer and so an empty
// string.
std::u16string systemFolder() {
    char16_t path[MAX_PATH] = {};
    win::GetSystemDirectoryW(path, MAX_PATH);
    return path;
}

// Tests for a suffix. An end longer than text gives false before compare is reached.
bool endsWith(const std::u16string& text, const std::u16string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

class ShellStartContract : public contract::Test {};

TEST_F(ShellStartContract, SystemFolderSizeProtocol) {
    char16_t path[MAX_PATH];
    // The '#' fill makes a missing terminator visible at path[chars].
    std::fill(std::begin(path), std::end(path), u'#');
    const UINT chars = win::GetSystemDirectoryW(path, MAX_PATH);
    ASSERT_GT(chars, 3u);
    ASSERT_LT(chars, static_cast<UINT>(MAX_PATH));
    EXPECT_EQ(path[chars], u'\0') << "the count excludes the terminator";
    const std::u16string text(path);
    EXPECT_EQ(text[1], u':');
    EXPECT_NE(text.back(), u'\\');
    // The last nine characters are compared without regard to ASCII case.
    EXPECT_TRUE(sameIgnoringAsciiCase(text.substr(text.size() - 9), u"\\system32")) << "also for a 32-bit process";
    EXPECT_TRUE(win::GetFileAttributesW(path) & FILE_ATTRIBUTE_DIRECTORY);

    char16_t small[MAX_PATH];
    std::fill(std::begin(small), std::end(small), u'#');
    // A capacity of exactly chars is one short of the terminator and yields chars + 1. With chars
    // + 1 the path fits and chars comes back.
    EXPECT_EQ(win::GetSystemDirectoryW(small, chars), chars + 1) << "too small: the size needed, terminator included";
    EXPECT_EQ(win::GetSystemDirectoryW(small, chars + 1), chars);
    EXPECT_EQ(std::u16string(small), text);
}

TEST_F(ShellStartContract, ProgramFilesFolder) {
    char16_t path[MAX_PATH] = {};
    ASSERT_EQ(win::SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
    const std::u16string text(path);
    ASSERT_GT(text.size(), 3u);
    EXPECT_EQ(text.substr(1, 2), u":\\");
    EXPECT_NE(text.back(), u'\\');
    EXPECT_TRUE(win::GetFileAttributesW(path) & FILE_ATTRIBUTE_DIRECTORY);
    // text has no trailing backslash, so PathAppendW is expected to insert exactly one before the
    // two new elements.
    ASSERT_TRUE(win::PathAppendW(path, u"Marrowdale Corp\\Marrowdale Glimmeron"));
    EXPECT_EQ(std::u16string(path), text + u"\\Marrowdale Corp\\Marrowdale Glimmeron");
}

TEST_F(ShellStartContract, OpenStartsTheProgramWithItsParametersAndDoesNotWait) {
    const std::u16string program = recorder();
    forgetCommandLine();
    const std::u16string folder = systemFolder();
    // The line must end with a space followed by the parameters, whatever form the program path
    // takes before them.
    const std::u16string parameters = u"/x {6B1F2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D} /qb";
    const HINSTANCE started =
        win::ShellExecuteW(nullptr, u"open", program.c_str(), parameters.c_str(), folder.c_str(), SW_SHOWNORMAL);
    // Success is a value above 32. The call does not wait, so the recorded line is polled
    // afterwards.
    EXPECT_GT(reinterpret_cast<INT_PTR>(started), 32);
    const std::u16string line = receivedCommandLine();
    EXPECT_TRUE(endsWith(line, u" " + parameters)) << "received: " << std::string(line.begin(), line.end());

    const std::u16string missing = folder + u"\\VaultContractNoSuchProgram.exe";
    const HINSTANCE notStarted =
        win::ShellExecuteW(nullptr, u"open", missing.c_str(), parameters.c_str(), folder.c_str(), SW_SHOWNORMAL);
    // A program absent from the system folder must give SE_ERR_FNF, which is one of the values of
    // 32 or below.
    EXPECT_LE(reinterpret_cast<INT_PTR>(notStarted), 32);
    EXPECT_EQ(reinterpret_cast<INT_PTR>(notStarted), SE_ERR_FNF);
}
