// The process probes: the WOW64 question and the shell's special folders.
#include "support/wow64.h"

#include "sim/files.h"
#include "sim/library.h"
#include "sim/shell.h"
#include "test_support.h"
#include "win/win.h"

namespace {
const std::u16string kMissing = u"C:\\Users\\tester\\AppData\\NotYet";
}

class ProcessProbes : public SimTest {};

TEST_F(ProcessProbes, IsWow64AsksOnceAndKeepsTheAnswer) {
    struct Case {
        const char* what;
        bool windows64, process32;
        void (*setup)();
        bool expected;
    } cases[] = {
        {"32-bit process on 64-bit Windows", true, true, [] {}, true},
        {"64-bit process", true, false, [] {}, false},
        {"32-bit Windows", false, true, [] {}, false},
        {"no IsWow64Process", true, true, [] { sim::hideExport(u"kernel32.dll", "IsWow64Process"); }, false},
        {"IsWow64Process fails", true, true, [] { sim::failCall("IsWow64Process", ERROR_ACCESS_DENIED); }, false},
    };
    for (const auto& c : cases) {
        sim::reset();
        sim::setMachine(c.windows64, c.process32);
        c.setup();
        EXPECT_EQ(gbIsWow64(), c.expected) << c.what;
        // The machine changes, but the process keeps what it learned and asks nothing.
        sim::setMachine(!c.windows64, !c.process32);
        sim::clearCalls();
        EXPECT_EQ(gbIsWow64(), c.expected) << c.what;
        EXPECT_TRUE(sim::calls().empty()) << c.what << ": the second call asks the system nothing";
    }
}

TEST_F(ProcessProbes, SpecialFolderThroughTheShellFunction) {
    WString out(u"unchanged");
    EXPECT_TRUE(gbGetSpecialFolderPath(nullptr, out, CSIDL_APPDATA, FALSE));
    EXPECT_EQ(out.str(), u"C:\\Users\\tester\\AppData\\Roaming");

    sim::setFolderPath(CSIDL_LOCAL_APPDATA, kMissing);
    out = u"unchanged";
    EXPECT_FALSE(gbGetSpecialFolderPath(nullptr, out, CSIDL_LOCAL_APPDATA, FALSE));
    EXPECT_EQ(out.str(), u"unchanged") << "a missing folder is not made without create";
    EXPECT_FALSE(sim::fsExists(kMissing));

    EXPECT_TRUE(gbGetSpecialFolderPath(nullptr, out, CSIDL_LOCAL_APPDATA, TRUE));
    EXPECT_EQ(out.str(), kMissing);
    EXPECT_TRUE(sim::fsIsFolder(kMissing)) << "created";

    out = u"unchanged";
    EXPECT_FALSE(gbGetSpecialFolderPath(nullptr, out, CSIDL_DRIVES, FALSE)) << "no file-system path";
    EXPECT_EQ(out.str(), u"unchanged");

    EXPECT_EQ(sim::callCount("LoadLibraryW"), 1u) << "Shell32.dll is loaded once";
    EXPECT_EQ(sim::callCount("GetProcAddress"), 1u) << "and its function looked up once";
    EXPECT_EQ(sim::callCount("SHGetSpecialFolderLocation"), 0u);
}

TEST_F(ProcessProbes, SpecialFolderThroughTheItemIdentifierList) {
    // Once loaded without the function, Shell32 is never asked again; while the
    // load fails, each call tries it again and looks nothing up.
    struct Case {
        const char* what;
        void (*shell)();
        std::size_t loads, lookups;
    } roads[] = {
        {"shell32 without SHGetSpecialFolderPathW",
         [] { sim::hideExport(u"shell32.dll", "SHGetSpecialFolderPathW"); }, 1, 1},
        {"shell32 cannot be loaded", [] { sim::refuseLibrary(u"shell32.dll"); }, 3, 0},
    };
    for (const auto& road : roads) {
        sim::reset();
        road.shell();
        sim::setFolderPath(CSIDL_LOCAL_APPDATA, kMissing);

        WString out(u"unchanged");
        EXPECT_TRUE(gbGetSpecialFolderPath(nullptr, out, CSIDL_APPDATA, TRUE)) << road.what;
        EXPECT_EQ(out.str(), u"C:\\Users\\tester\\AppData\\Roaming") << road.what;

        out = u"unchanged";
        EXPECT_FALSE(gbGetSpecialFolderPath(nullptr, out, CSIDL_LOCAL_APPDATA, TRUE)) << road.what;
        EXPECT_FALSE(sim::fsExists(kMissing)) << road.what << ": never created on this road";
        EXPECT_FALSE(gbGetSpecialFolderPath(nullptr, out, CSIDL_DRIVES, FALSE)) << road.what;
        EXPECT_EQ(out.str(), u"unchanged") << road.what;

        EXPECT_EQ(sim::callCount("SHGetSpecialFolderPathW"), 0u) << road.what;
        EXPECT_EQ(sim::liveTaskMemBlocks(), 0u) << road.what << ": every list is freed";
        EXPECT_EQ(sim::shellAllocatorRefs(), 0) << road.what << ": the allocator is released";
        EXPECT_EQ(sim::callCount("LoadLibraryW"), road.loads) << road.what;
        EXPECT_EQ(sim::callCount("GetProcAddress"), road.lookups) << road.what;
    }
}

TEST_F(ProcessProbes, SpecialFolderFailuresLeaveOutUnchanged) {
    struct Case {
        const char* what;
        void (*setup)();
    } cases[] = {
        {"path function fails", [] { sim::failCall("SHGetSpecialFolderPathW", 1); }},
        {"location fails",
         [] {
             sim::hideExport(u"shell32.dll", "SHGetSpecialFolderPathW");
             sim::failCall("SHGetSpecialFolderLocation", E_FAIL);
         }},
        {"path of the list fails",
         [] {
             sim::hideExport(u"shell32.dll", "SHGetSpecialFolderPathW");
             sim::failCall("SHGetPathFromIDListW", 1);
         }},
    };
    for (const auto& c : cases) {
        sim::reset();
        c.setup();
        WString out(u"unchanged");
        EXPECT_FALSE(gbGetSpecialFolderPath(nullptr, out, CSIDL_APPDATA, FALSE)) << c.what;
        EXPECT_EQ(out.str(), u"unchanged") << c.what;
        EXPECT_EQ(sim::liveTaskMemBlocks(), 0u) << c.what;
    }
}
