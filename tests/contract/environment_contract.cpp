// Environment variables through the Windows API and the C runtime.
#include <cerrno>

#include "contract_env.h"

#ifdef _WIN32
namespace {
// Through the C runtime, which keeps its own copy of the environment and passes
// every change on to the process environment.
void setVariable(const char16_t* name, const char16_t* value) {
    // Pins down how GetEnvironmentVariableW and _wdupenv_s answer, with variables written on
    // Windows through the C runtime's _wputenv and elsewhere through the simulator's environment.
    // Each test writes a variable with setVariable and reads it back through the win:: calls;
    // TearDown unsets VAULT_CONTRACT_VARIABLE so no test sees another's value. On Windows a null
    // value becomes "NAME=", which _wputenv takes as removal.
    std::u16string assignment = std::u16string(name) + u"=" + (value ? value : u"");
    ::_wputenv(win::wc(assignment.c_str()));
}
}  // namespace
#else
#include "sim/environment.h"
#include "sim/sim.h"
namespace {
void setVariable(const char16_t* name, const char16_t* value) {
    if (value)
        sim::setEnv(name, value);
    else
        sim::unsetEnv(name);
}
}  // namespace
#endif

namespace {
constexpr const char16_t* kName = u"VAULT_CONTRACT_VARIABLE";
}

class EnvironmentContract : public contract::Test {
protected:
    void TearDown() override {
        setVariable(kName, nullptr);
        contract::Test::TearDown();
    }
};

TEST_F(EnvironmentContract, GetEnvironmentVariableSizeProtocol) {
    setVariable(kName, u"CORP");
    char16_t small[4] = {u'#', u'#', u'#', u'#'};
    // "CORP" needs five characters with its terminator, one more than the buffer of four.
    EXPECT_EQ(win::GetEnvironmentVariableW(kName, small, 4), 5u) << "the size needed, terminator included";
    char16_t buffer[260] = {};
    EXPECT_EQ(win::GetEnvironmentVariableW(u"vault_contract_variable", buffer, 260), 4u)
        << "names are case-insensitive; on success the count excludes the terminator";
    EXPECT_EQ(std::u16string(buffer), u"CORP");

    setVariable(kName, nullptr);
    // The last error is zeroed first so the check proves this call set it.
    win::SetLastError(0);
    buffer[0] = u'#';
    EXPECT_EQ(win::GetEnvironmentVariableW(kName, buffer, 260), 0u);
    EXPECT_EQ(win::GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
}

TEST_F(EnvironmentContract, DupenvCopiesIntoTheRuntimeHeap) {
    setVariable(kName, u"C:\\Users\\x\\AppData");
    char16_t* copy = nullptr;
    std::size_t chars = 0;
    ASSERT_EQ(win::_wdupenv_s(&copy, &chars, kName), 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::u16string(copy), u"C:\\Users\\x\\AppData");
    // Eighteen characters plus the terminator.
    EXPECT_EQ(chars, 19u) << "terminator included";
    win::free(copy);

    setVariable(kName, nullptr);
    // copy and chars start non-null and non-zero so the checks below prove the call resets them.
    copy = reinterpret_cast<char16_t*>(&chars);
    chars = 7;
    EXPECT_EQ(win::_wdupenv_s(&copy, &chars, kName), 0) << "a missing variable is no error";
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(chars, 0u);
#ifndef _WIN32
    // The simulator's count of live runtime heap blocks; zero shows the copy was freed and the
    // missing case allocated nothing.
    EXPECT_EQ(sim::liveCrtBlocks(), 0u);
#endif
}

TEST_F(EnvironmentContract, LongPathIntoTheLargestBuffer) {
    std::vector<char16_t> saved(32767, 0);
    const DWORD savedChars = win::GetEnvironmentVariableW(u"PATH", saved.data(), 32767);
    std::u16string path;
    while (path.size() < 20000) path += u"C:\\Program Files\\Some Tool\\bin;";
    path += u"C:\\Last";
    setVariable(u"PATH", path.c_str());

    std::vector<char16_t> buffer(32767, u'#');
    EXPECT_EQ(win::GetEnvironmentVariableW(u"PATH", buffer.data(), 32767), path.size());
    EXPECT_EQ(std::u16string(buffer.data()), path);
    // A buffer of exactly path.size() lacks room for the terminator, so the call returns
    // path.size() + 1.
    EXPECT_EQ(win::GetEnvironmentVariableW(u"PATH", buffer.data(), static_cast<DWORD>(path.size())), path.size() + 1)
        << "one character short: the size needed";

    // The saved PATH is restored only if it was read whole; 0 or a too-long answer unsets PATH
    // instead.
    if (savedChars > 0 && savedChars < 32767)
        setVariable(u"PATH", saved.data());
    else
        setVariable(u"PATH", nullptr);
}
