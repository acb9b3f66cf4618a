// Command-line arguments and starting a program that is waited for.
#include "archive_server_setup/program_start.h"

#include "sim/files.h"
#include "sim/process.h"
#include "test_support.h"
#include "win/win.h"

// Fixture for tests that start programs: after each test, every process and thread handle the test
// opened must be closed again.
class ProgramStart : public SimTest {
protected:
    void TearDown() override {
        // The count is checked before SimTest::TearDown runs its own teardown.
        EXPECT_EQ(sim::openProcessHandles(), 0u) << "process or thread handle left open";
        SimTest::TearDown();
    }
};

// Worked example: "a\"b" has one backslash before a quote, so it becomes three backslashes and an
// escaped quote. The value with "/sqlpwd" keeps its quotes escaped, so it stays one argument and
// cannot add an option.
TEST(QuoteArgument, StandardWindowsQuoting) {
    // Expected texts follow the documented rules of the Windows argument parser:
    // 2n backslashes before a quote give n backslashes and end the quoted part,
    // 2n+1 give n backslashes and a literal quote; other backslashes are literal.
    const struct {
        std::u16string value, quoted;
    } cases[] = {
        {u"", u"\"\""},
        {u"plain", u"\"plain\""},
        {u"C:\\Program Files\\Vault", u"\"C:\\Program Files\\Vault\""},
        {u"\\\\server\\share", u"\"\\\\server\\share\""},
        {u"pa\"ss", u"\"pa\\\"ss\""},
        {u"\"", u"\"\\\"\""},
        {u"D:\\Data\\", u"\"D:\\Data\\\\\""},
        {u"a\\\\", u"\"a\\\\\\\\\""},
        {u"a\\\"b", u"\"a\\\\\\\"b\""},
        {u"x\" /sqlpwd \"y", u"\"x\\\" /sqlpwd \\\"y\""},
    };
    // The text after << names the case that failed.
    for (const auto& c : cases) EXPECT_EQ(utf8(QuoteArgument(c.value)), utf8(c.quoted)) << utf8(c.value);
}

// Full means a letter drive with a separator, or "\\server\share" where the server and the next
// part are both non-empty. So "\\srv\\V.exe" (empty share) and "\\\share" (empty server) are not
// full.
TEST(IsFullPath, OnlyPathsThatNeedNoCurrentDriveOrFolder) {
    const struct {
        std::u16string path;
        bool full;
    } cases[] = {
        {u"C:\\Vault\\Vornacle.exe", true}, {u"c:\\\\Vornacle.exe", true},  {u"\\\\srv\\share\\V.exe", true},
        {u"Vornacle.exe", false},           {u"\\Vornacle.exe", false},     {u"C:Vornacle.exe", false},
        {u"Server\\Vornacle.exe", false},   {u"", false},                   {u"1:\\V.exe", false},
        // Windows takes "/" for "\\" in full paths; a network path names a server and a share.
        {u"D:/Archive\\Vornacle.exe", true}, {u"d:/Vornacle.exe", true},    {u"//srv/share/V.exe", true},
        {u"\\\\srv/share\\V.exe", true},     {u"/Vornacle.exe", false},     {u"\\\\Vornacle.exe", false},
        {u"\\\\srv\\V.exe", true},           {u"\\\\srv\\\\V.exe", false},  {u"\\\\\\share\\V.exe", false},
        {u"C:", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsFullPath(c.path), c.full) << utf8(c.path);
}

// 0xFFFFFFFE is one below the exit code that reads as not started, so it must come back unchanged.
TEST_F(ProgramStart, ExitCodeOfTheProgramWithItsExactCommandLine) {
    const std::u16string program = u"C:\\Vault\\Vornacle.exe";
    for (DWORD code : {0u, 1602u, 3010u, 0xFFFFFFFEu}) {
        // Resets before each code, so launches() holds only this iteration's one start.
        sim::reset();
        std::u16string seen;
        sim::addProgram(program, [&](const std::u16string& line) {
            seen = line;
            return code;
        });
        EXPECT_EQ(static_cast<DWORD>(StartProgramAndWait(program, {u"\"C:\\Vault\\Vornacle.exe\"", u"/setup"})), code);
        // The caller's first argument is already quoted and is passed on as it is.
        EXPECT_EQ(seen, u"\"C:\\Vault\\Vornacle.exe\" /setup") << "joined by single blanks, nothing added";
        ASSERT_EQ(sim::launches().size(), 1u);
        EXPECT_EQ(sim::launches()[0].application, program) << "started by its path, never searched for";
    }
}

TEST_F(ProgramStart, NotStartedAnswersMinusOneWithTheWindowsError) {
    struct Case {
        const char* title;
        std::function<void()> arrange;
        DWORD error;
    };
    const std::u16string program = u"C:\\Vault\\Vornacle.exe";
    const Case cases[] = {
        {"missing program", [] { sim::fsCreateFolder(u"C:\\Vault"); }, ERROR_FILE_NOT_FOUND},
        {"missing folder", [] {}, ERROR_PATH_NOT_FOUND},
        {"no program", [&] { sim::fsWriteFile(program, "text"); }, ERROR_BAD_EXE_FORMAT},
        {"refused", [&] { sim::addUnstartableProgram(program, ERROR_BAD_EXE_FORMAT); }, ERROR_BAD_EXE_FORMAT},
        {"wait fails", [&] {
             sim::addProgram(program, [](const std::u16string&) { return 0u; });
             sim::failCall("WaitForSingleObject", ERROR_ACCESS_DENIED);
         },
         ERROR_ACCESS_DENIED},
        {"exit code unreadable", [&] {
             sim::addProgram(program, [](const std::u16string&) { return 0u; });
             sim::failCall("GetExitCodeProcess", ERROR_ACCESS_DENIED);
         },
         ERROR_ACCESS_DENIED},
        {"exit code -1 reads as not started", [&] {
             sim::addProgram(program, [](const std::u16string&) { return 0xFFFFFFFFu; });
             // An exit code of 0xFFFFFFFF cannot be told apart from kNotStarted. The last error is
             // cleared first, so 0 is expected afterwards.
             win::SetLastError(0);
         },
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        sim::reset();
        c.arrange();
        // The argument list takes a SecretString alongside plain strings.
        EXPECT_EQ(StartProgramAndWait(program, {SecretString(u"\"" + program + u"\""), u"/setup"}), kNotStarted);
        EXPECT_EQ(win::GetLastError(), c.error);
        EXPECT_EQ(sim::openProcessHandles(), 0u);
    }
}
