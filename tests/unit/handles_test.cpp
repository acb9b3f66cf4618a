// Owners of handles and platform memory: each closes what it holds once,
// through the seam, whichever way its scope is left.
#include "support/handles.h"

#include <utility>

#include "sim/sim.h"
#include "test_support.h"
#include "win/win.h"

namespace {

// Key created under HKEY_CURRENT_USER by the fixture before each test, so every openKey call finds
// it.
constexpr const char16_t* kKey = u"Software\\Vault\\Owners";

// Opens the fixture's key for reading by letting RegOpenKeyExW write straight into the owner's
// slot through put(); EXPECT_EQ records a failed open but the owner is still returned.
RegKeyHandle openKey() {
    RegKeyHandle key;
    EXPECT_EQ(win::RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, key.put()), ERROR_SUCCESS);
    return key;
}

}  // namespace

class Handles : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        sim::regCreateKey(HKEY_CURRENT_USER, kKey);
    }
};

// One owner of each kind is made inside a block, so leaving the block runs every destructor; the
// simulator's counters are read once while all are held and again after the block.
TEST_F(Handles, EveryKindIsClosedWhenItsOwnerGoes) {
    sim::fsWriteFile(u"C:\\Data\\a.txt", "a");
    const std::u16string program = u"C:\\Tools\\run.exe";
    // A registered program with exit code 0 gives CreateProcessW something to start.
    sim::addProgram(program, [](const std::u16string&) { return 0u; });
    // Needed so that NetGetDCName for CORP has a controller to name.
    sim::addDomain(u"CORP", u"DC1");
    {
        RegKeyHandle key = openKey();
        MsiHandle record(win::MsiCreateRecord(1));
        WIN32_FIND_DATAW found;
        FindHandle search(win::FindFirstFileW(u"C:\\Data\\*", &found));
        ProcessHandles process;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        std::u16string commandLine = u"run.exe";
        // The command line goes in as a writable buffer because CreateProcessW may write to that
        // argument.
        ASSERT_TRUE(win::CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                        &startup, process.put()));
        NetBufferHandle controller;
        ASSERT_EQ(win::NetGetDCName(nullptr, u"CORP", controller.put()), static_cast<DWORD>(NERR_Success));
        UUID uuid{};
        ASSERT_EQ(win::UuidCreate(&uuid), RPC_S_OK);
        RpcStringHandle text;
        ASSERT_EQ(win::UuidToStringW(&uuid, text.put()), RPC_S_OK);
        AutomationStringHandle name(win::SysAllocString(u"name"));

        ASSERT_TRUE(key && record && search && text && controller && name);
        EXPECT_EQ(sim::liveSysStrings(), 1u);
        EXPECT_EQ(sim::openRegHandles(), 1u);
        EXPECT_EQ(sim::openMsiHandles(), 1u);
        EXPECT_EQ(sim::openFindHandles(), 1u);
        // Two, because the started process brings both a process handle and a thread handle, and
        // ProcessHandles owns both.
        EXPECT_EQ(sim::openProcessHandles(), 2u);
        EXPECT_EQ(sim::liveNetBuffers(), 1u);
        EXPECT_EQ(sim::liveRpcStrings(), 1u);
    }
    EXPECT_EQ(sim::openFindHandles(), 0u);
    EXPECT_EQ(sim::openProcessHandles(), 0u);
    EXPECT_EQ(sim::liveNetBuffers(), 0u);
    EXPECT_EQ(sim::liveSysStrings(), 0u);
    // Registry, installer and RPC leaks are checked by the fixture.
}

// RegCloseKey is counted across the whole test: the assignment closes the first key, put() closes
// the second, and the final reset() closes the third, so there are three closes while never more
// than one key is open.
TEST_F(Handles, OwnershipMovesAndIsGivenUpExplicitly) {
    RegKeyHandle first = openKey();
    RegKeyHandle second = std::move(first);
    EXPECT_FALSE(first);
    EXPECT_EQ(sim::openRegHandles(), 1u);

    second = openKey();  // the key held before is closed, not lost
    EXPECT_EQ(sim::openRegHandles(), 1u);

    EXPECT_EQ(win::RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, second.put()), ERROR_SUCCESS);
    EXPECT_EQ(sim::openRegHandles(), 1u) << "put() closes what was held before the call fills it";

    // release hands the raw key out without closing it, so the open count stays at one while only
    // kept refers to it.
    HKEY kept = second.release();
    EXPECT_FALSE(second);
    EXPECT_EQ(sim::openRegHandles(), 1u);
    // reset(kept) adopts the key again; the reset with no argument then closes it, which is the
    // third RegCloseKey.
    second.reset(kept);
    second.reset();
    EXPECT_EQ(sim::openRegHandles(), 0u);
    EXPECT_EQ(sim::callCount("RegCloseKey"), 3u) << "each of the three keys closed exactly once";
}

// Default-constructed owners hold their kind's empty value, and their destructors must make no
// close call of any kind.
TEST_F(Handles, EmptyOwnersCloseNothing) {
    {
        RegKeyHandle key;
        MsiHandle record;
        FindHandle search;
        ProcessHandles process;
        RpcStringHandle text;
        EXPECT_FALSE(search) << "INVALID_HANDLE_VALUE is a search's empty value";
    }
    for (const char* fn : {"RegCloseKey", "MsiCloseHandle", "FindClose", "CloseHandle", "RpcStringFreeW"})
        EXPECT_EQ(sim::callCount(fn), 0u) << fn;
}

// Moving the pair hands over both handles at once: inner's destructor at the end of the block
// closes nothing, so both stay open until outer.reset() closes them together.
TEST_F(Handles, ProcessHandlesMoveAsOne) {
    const std::u16string program = u"C:\\Tools\\run.exe";
    sim::addProgram(program, [](const std::u16string&) { return 0u; });
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    std::u16string commandLine = u"run.exe";
    ProcessHandles outer;
    {
        ProcessHandles inner;
        ASSERT_TRUE(win::CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                        &startup, inner.put()));
        outer = std::move(inner);
    }
    EXPECT_EQ(sim::openProcessHandles(), 2u);
    EXPECT_NE(outer.get().hProcess, nullptr);
    outer.reset();
    EXPECT_EQ(sim::openProcessHandles(), 0u);
}
