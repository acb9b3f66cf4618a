// No exception leaves an exported entry point: each logs a line under its own
// label and answers 1603.
#include "support/entry_guard.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "archive_server_setup/brasktorn.h"
#include "autocad_detection/orvasket.h"
#include "database_server/sorrelane.h"
#include "ptc_connector/find_installs.h"
#include "ptc_connector/glimmeron.h"
#include "ptc_connector/protk_dat.h"
#include "ptc_connector/tessaband.h"
#include "test_support.h"
#include "upgrade/class_list.h"
#include "upgrade/upgrade_reg.h"
#include "upgrade/vault_views.h"
#include "upgrade/web_admin_group.h"

namespace {

using Lines = std::vector<std::u16string>;

std::u16string guardLine(const std::u16string& label, const std::u16string& code) {
    return label + u": (" + code + u") An unexpected error stopped this action.";
}

// Every exported entry point, with a simulated call that it makes on an empty
// machine; the call throws from inside the entry point.
struct EntryPoint {
    const char16_t* label;
    UINT(WINAPI* entry)(MSIHANDLE);
    const char* call;
};
const EntryPoint kEntryPoints[] = {
    {u"UpgradeReg", UpgradeReg, "RegOpenKeyExW"},
    {u"Heliomark", Heliomark, "RegOpenKeyExW"},
    {u"CreateWebAdminGroup", CreateWebAdminGroup, "RegOpenKeyExW"},
    {u"GetUpgradeRegValues", GetUpgradeRegValues, "MsiGetActiveDatabase"},
    {u"SetupArchiveServer", SetupArchiveServer, "RegOpenKeyExW"},
    {u"SetupArchiveServerSilent", SetupArchiveServerSilent, "MsiGetPropertyW"},
    {u"FindInstalls", FindInstalls, "RegOpenKeyExW"},
    {u"UninstallTessaband", UninstallTessaband, "MsiEnumRelatedProductsW"},
    {u"RepairTessaband", RepairTessaband, "MsiEnumRelatedProductsW"},
    {u"UpdateGlimmeronInstallDir", UpdateGlimmeronInstallDir, "SHGetFolderPathW"},
    // The first folder read is made by the removal step that UpdateProtkDat
    // runs first: what escapes it ends UpdateProtkDat.
    {u"UpdateProtkDat", UpdateProtkDat, "MsiGetTargetPathW"},
    {u"UninstallProtkDat", UninstallProtkDat, "MsiGetTargetPathW"},
    {u"Orvasket", Orvasket, "RegOpenKeyExW"},
    {u"Orvasket64", Orvasket64, "RegOpenKeyExW"},
    {u"EnumerateInstances", EnumerateInstances, "MsiGetPropertyW"},
    {u"SetPassword", SetPassword, "MsiGetMode"},
    {u"UpgradePassword", UpgradePassword, "MsiGetMode"},
};

}  // namespace

class EntryGuard : public SimTest {
protected:
    // Calls the entry point; false (with a test failure) when an exception escaped it.
    bool call(const EntryPoint& e, UINT& result) {
        try {
            result = e.entry(session);
            return true;
        } catch (...) {
            ADD_FAILURE() << utf8(e.label) << ": an exception left the entry point";
            return false;
        }
    }
};

TEST_F(EntryGuard, ExceptionFromInsideEveryEntryPointIsLoggedUnderItsLabel) {
    for (const EntryPoint& e : kEntryPoints) {
        sim::reset();
        session = sim::newSession();
        sim::addFault({e.call, std::nullopt, 1, 0, sim::throwing(std::bad_alloc())});
        UINT result = 0;
        if (!call(e, result)) continue;
        EXPECT_EQ(result, static_cast<UINT>(ERROR_INSTALL_FAILURE)) << utf8(e.label);
        const Lines lines = sim::logLines();
        ASSERT_FALSE(lines.empty()) << utf8(e.label);
        EXPECT_EQ(lines.back(), guardLine(e.label, u"14"));
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::u16string& l) { return l.find(u"unexpected error") != l.npos; }),
                  1)
            << utf8(e.label) << ": one line, from the entry point that was called";
        EXPECT_EQ(sim::openRegHandles(), 0u) << utf8(e.label);
        EXPECT_EQ(sim::openMsiHandles(), 0u) << utf8(e.label);
    }
}

TEST_F(EntryGuard, LogThatThrowsTooStillEndsInFailure) {
    for (const EntryPoint& e : kEntryPoints) {
        sim::reset();
        session = sim::newSession();
        sim::addFault({e.call, std::nullopt, 1, 0, sim::throwing(std::bad_alloc())});
        sim::addFault({"MsiProcessMessage", std::nullopt, 0, 0, sim::throwing(std::runtime_error("log"))});
        UINT result = 0;
        if (!call(e, result)) continue;
        EXPECT_EQ(result, static_cast<UINT>(ERROR_INSTALL_FAILURE)) << utf8(e.label);
        EXPECT_GE(sim::callCount("MsiProcessMessage"), 1u) << utf8(e.label) << ": the guard tried to log";
        EXPECT_EQ(sim::openMsiHandles(), 0u) << utf8(e.label) << ": the log record is closed";
    }
}

TEST_F(EntryGuard, CodeOfTheLineTellsMemoryFromOtherFailures) {
    struct Case {
        const char* what;
        EntryBody body;
        UINT result;
        Lines lines;
    } cases[] = {
        {"no exception", [](MSIHANDLE) -> UINT { return 1234; }, 1234, {}},
        {"std::bad_alloc", [](MSIHANDLE) -> UINT { throw std::bad_alloc(); }, ERROR_INSTALL_FAILURE,
         {guardLine(u"L", u"14")}},
        {"another std::exception", [](MSIHANDLE) -> UINT { throw std::length_error("x"); }, ERROR_INSTALL_FAILURE,
         {guardLine(u"L", u"1603")}},
        {"no std::exception", [](MSIHANDLE) -> UINT { throw 5; }, ERROR_INSTALL_FAILURE, {guardLine(u"L", u"1603")}},
    };
    for (const auto& c : cases) {
        sim::reset();
        session = sim::newSession();
        EXPECT_EQ(guRunGuarded(session, u"L", c.body), c.result) << c.what;
        EXPECT_EQ(sim::logLines(), c.lines) << c.what;
    }
}

TEST_F(EntryGuard, OverlongLabelIsCutNotOverrun) {
    // The line is built in a buffer of fixed size, with no memory to allocate.
    const std::u16string label(500, u'x');
    EXPECT_EQ(guRunGuarded(session, label.c_str(), [](MSIHANDLE) -> UINT { throw std::bad_alloc(); }),
              static_cast<UINT>(ERROR_INSTALL_FAILURE));
    ASSERT_EQ(sim::logLines().size(), 1u);
    const std::u16string line = sim::logLines()[0];
    EXPECT_LT(line.size(), label.size());
    EXPECT_EQ(line, std::u16string(line.size(), u'x'));
}
