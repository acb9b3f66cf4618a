// Repair and removal of the connector product: the lookup by upgrade code and
// the start of the system folder's msiexec.exe.
#include "ptc_connector/tessaband.h"

#include <functional>

#include "sim/msi.h"
#include "sim/shell.h"
#include "sim/system.h"
#include "test_support.h"
#include "win/msi.h"

namespace {

using Lines = std::vector<std::u16string>;

// Concatenating u"" with the macro gives a char16_t literal, so TESSABAND_UPGRADE_CODE must expand
// to a plain narrow string literal. The tests register related products under this code.
const std::u16string kUpgradeCode = u"" TESSABAND_UPGRADE_CODE;
// The tests expect this product code back verbatim from the lookup and inside the msiexec
// parameters.
const std::u16string kProductCode = u"{6B1F2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}";
// None of the tests set the system folder, so they rely on the simulated machine reporting this
// path; msiexec.exe is expected to start from it and to run in it.
const std::u16string kSystem = u"C:\\Windows\\system32";

}  // namespace

// Adds to SimTest's fresh machine and session a hook that records every simulated shell start in
// `started` and answers it with `result`.
class ConnectorProduct : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        // Installed after SimTest::SetUp because its sim::reset would drop the hook. Tests that
        // call sim::reset again install the hook again themselves.
        answerStarts();
    }
    // Starts through the shell are recorded and answered with `result`.
    void answerStarts() {
        // The lambda captures `this` and reads `result` when each start happens. A later change to
        // `result`, as in AFailedStartStillAnswersZero, therefore applies to the starts that
        // follow it.
        sim::setShellExecuteResult([this](const sim::ShellExecution& e) {
            started.push_back(e);
            return result;
        });
    }
    std::vector<sim::ShellExecution> started;
    // 42 is above 32, so by default a start counts as succeeded. AFailedStartStillAnswersZero
    // shows that 32 is logged as failed and 33 as succeeded.
    INT_PTR result = 42;
};

// Each row prepares the simulated installer, then checks three things: the boolean result, the
// code written to the output parameter, and the single log line.
TEST_F(ConnectorProduct, LookupLogsEachResultOfTheInstaller) {
    struct Case {
        const char* title;
        std::function<void()> arrange;
        std::u16string text;
        std::u16string productCode;
    };
    // The rows cover a product that is found, nothing registered, and a product registered only
    // under another upgrade code. Three failure statuses of MsiEnumRelatedProductsW each have
    // their own text, and ERROR_FUNCTION_FAILED stands for any unlisted status.
    const Case cases[] = {
        {"installed", [] { sim::addRelatedProduct(kUpgradeCode, kProductCode); }, u"Tessaband was found", kProductCode},
        {"not installed", [] {}, u"Tessaband product is not installed", u""},
        {"only a product of another family",
         [] { sim::addRelatedProduct(u"{11111111-2222-3333-4444-555555555555}", kProductCode); },
         u"Tessaband product is not installed", u""},
        {"no memory", [] { sim::failCall("MsiEnumRelatedProductsW", ERROR_NOT_ENOUGH_MEMORY); },
         u"MsiEnumRelatedProducts not enough memory", u""},
        {"invalid parameter", [] { sim::failCall("MsiEnumRelatedProductsW", ERROR_INVALID_PARAMETER); },
         u"MsiEnumRelatedProducts invalid parameter", u""},
        {"corrupt configuration",
         [] {
             sim::addRelatedProduct(kUpgradeCode, kProductCode);
             // A matching product is registered, but the forced failure still wins: the result is
             // false and the output code is emptied.
             sim::failCall("MsiEnumRelatedProductsW", ERROR_BAD_CONFIGURATION);
         },
         u"MsiEnumRelatedProducts configuration is corrupt", u""},
        {"another status", [] { sim::failCall("MsiEnumRelatedProductsW", ERROR_FUNCTION_FAILED); },
         u"MsiEnumRelatedProducts - Unknown error code", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Every row starts from a clean machine and session, so products and forced failures from
        // earlier rows cannot leak in.
        sim::reset();
        session = sim::newSession();
        c.arrange();
        // The output is seeded with a non-empty value. This proves that every not-found and
        // failure path overwrites it with an empty string instead of leaving it as it was.
        std::u16string code = u"{stale}";
        EXPECT_EQ(gbFindTessaband(session, code), !c.productCode.empty());
        EXPECT_EQ(code, c.productCode);
        EXPECT_EQ(sim::logLines(), Lines{u"gbFindTessaband: (0) " + c.text});
    }
}

// Two products share the upgrade code. Only the first one registered appears in the parameters,
// and exactly one start is made.
TEST_F(ConnectorProduct, RemovalAndRepairStartTheSystemFoldersMsiexecForTheFirstProduct) {
    struct Case {
        // The custom-action entry point under test; it takes the installer session handle and
        // returns a status.
        UINT (*entry)(MSIHANDLE);
        std::u16string firstLine;
        std::u16string parameters;
    };
    // Removal passes /x with the basic UI (/qb). Repair passes /fm, which rewrites
    // machine-specific registry data, and runs silently (/qn).
    const Case cases[] = {
        {UninstallTessaband, u"UninstallTessaband: (0) Uninstalling Tessaband...", u"/x " + kProductCode + u" /qb"},
        {RepairTessaband, u"RepairTessaband: (0) Repairing Tessaband...", u"/fm " + kProductCode + u" /qn"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(utf8(c.parameters));
        sim::reset();
        session = sim::newSession();
        // The reset above removed the shell hook, so it is installed again, and `started` is
        // emptied so that this row sees only its own start.
        answerStarts();
        started.clear();
        sim::addRelatedProduct(kUpgradeCode, kProductCode);
        // Registered second; since the expected parameters name only kProductCode, this product
        // must be ignored.
        sim::addRelatedProduct(kUpgradeCode, u"{0A0B0C0D-0E0F-4A1B-8C2D-3E4F5A6B7C8D}");
        EXPECT_EQ(c.entry(session), 0u);
        // The expected order is the entry's own line, then the lookup, then gvRunInstallation's
        // command line and its outcome.
        EXPECT_EQ(sim::logLines(), (Lines{c.firstLine, u"gbFindTessaband: (0) Tessaband was found",
                                          u"gvRunInstallation: (0) Command: msiexec.exe " + c.parameters,
                                          u"gvRunInstallation: (0) msiexec.exe succeeded!"}));
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0].verb, u"open");
        // The path is built from the system folder, so the started file never depends on a search
        // along the path.
        EXPECT_EQ(started[0].file, kSystem + u"\\msiexec.exe") << "never by its bare name";
        EXPECT_EQ(started[0].parameters, c.parameters);
        EXPECT_EQ(started[0].folder, kSystem);
        EXPECT_EQ(started[0].show, SW_SHOWNORMAL);
    }
}

// Runs on the session from SetUp with no related product. Both entries log "not installed", return
// 0 and start nothing.
TEST_F(ConnectorProduct, NotInstalledStartsNothing) {
    EXPECT_EQ(UninstallTessaband(session), 0u);
    EXPECT_EQ(RepairTessaband(session), 0u);
    EXPECT_EQ(sim::logLines(), (Lines{u"UninstallTessaband: (0) Uninstalling Tessaband...",
                                      u"gbFindTessaband: (0) Tessaband product is not installed",
                                      u"RepairTessaband: (0) Repairing Tessaband...",
                                      u"gbFindTessaband: (0) Tessaband product is not installed"}));
    EXPECT_TRUE(started.empty());
}

// The shell's answer changes only the last log line. The custom action returns 0, the Windows
// Installer success code, even when the start fails.
TEST_F(ConnectorProduct, AFailedStartStillAnswersZero) {
    struct Case {
        INT_PTR result;
        const char16_t* line;
    };
    // A shell start succeeds only with a value above 32. SE_ERR_FNF (2) and exactly 32 are logged
    // as failures, while 33 is the smallest value logged as success.
    const Case cases[] = {{SE_ERR_FNF, u"gvRunInstallation: (0) msiexec.exe failed!"},
                          {32, u"gvRunInstallation: (0) msiexec.exe failed!"},
                          {33, u"gvRunInstallation: (0) msiexec.exe succeeded!"}};
    for (const auto& c : cases) {
        sim::reset();
        session = sim::newSession();
        answerStarts();
        sim::addRelatedProduct(kUpgradeCode, kProductCode);
        // Set after answerStarts; the hook reads it when the start happens.
        result = c.result;
        EXPECT_EQ(RepairTessaband(session), 0u);
        // The four lines are the entry's line, the lookup, the command and the outcome; the last
        // one is checked.
        ASSERT_EQ(sim::logLines().size(), 4u);
        EXPECT_EQ(sim::logLines().back(), c.line);
    }
}

// Both rows leave no usable system folder. The first forces GetSystemDirectoryW to fail. The
// second reports a path of 3 + MAX_PATH characters, for which GetSystemDirectoryW returns the size
// it needs instead of filling the buffer.
TEST_F(ConnectorProduct, WithoutTheSystemFolderNothingIsStarted) {
    const std::function<void()> failures[] = {
        [] { sim::failCall("GetSystemDirectoryW", 1); },
        [] { sim::setSystemDirectory(u"C:\\" + std::u16string(MAX_PATH, u's')); },  // does not fit the buffer
    };
    for (const auto& fail : failures) {
        sim::reset();
        session = sim::newSession();
        answerStarts();
        fail();
        // Called directly with ready-made parameters. The command is logged before the folder
        // lookup, so it appears even when nothing is started.
        gvRunInstallation(session, u"/x " + kProductCode + u" /qb");
        EXPECT_EQ(sim::logLines(), (Lines{u"gvRunInstallation: (0) Command: msiexec.exe /x " + kProductCode + u" /qb",
                                          u"gvRunInstallation: (0) GetSystemDirectory failed"}));
        EXPECT_TRUE(started.empty());
    }
}
