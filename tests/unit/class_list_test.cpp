// The class registration list built from the package's Class and File tables.
#include "upgrade/class_list.h"

#include <functional>
#include <optional>

#include "sim/msi_db.h"
#include "test_support.h"

namespace {

using Lines = std::vector<std::u16string>;

const std::u16string kShared = u"C:\\PROGRA~1\\MARROW~1\\shared.dll";
const std::u16string kServer = u"C:\\PROGRA~1\\MARROW~1\\server.exe";

// The full path of a file whose short path is given: only the short one belongs in the list.
std::u16string fullPathOf(std::u16string shortPath) {
    for (auto [from, to] : {std::pair<std::u16string, std::u16string>{u"PROGRA~1", u"Program Files"},
                            {u"MARROW~1", u"Marrowdale Vault"}}) {
        auto at = shortPath.find(from);
        if (at != std::u16string::npos) shortPath.replace(at, from.size(), to);
    }
    return shortPath + u"-full";
}

std::u16string line(const std::u16string& text, DWORD code = 0) {
    std::string digits = std::to_string(code);
    return u"GetUpgradeRegValues: (" + std::u16string(digits.begin(), digits.end()) + u") " + text;
}

const std::u16string kSuccess = u"Successfully set property UpgradeRegVals in MSI database.";

}  // namespace

class ClassListTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        addTables();
    }
    // A new machine and session whose package has empty Class and File tables.
    void freshPackage() {
        sim::reset();
        session = sim::newSession();
        addTables();
    }
    void addTables() {
        sim::msiAddTable(session, u"Class",
                         {{u"CLSID", false, true}, {u"Context", false, true}, {u"Component_", false, true}});
        sim::msiAddTable(
            session, u"File",
            {{u"File", false, true}, {u"Component_", false, false, false}, {u"FileName", false, false, false}});
    }
    void addClass(const std::u16string& clsid, const std::u16string& context, const std::u16string& component) {
        sim::msiAddRow(session, u"Class", {clsid, context, component});
    }
    // A file of the package and the short path the installer resolves it to (none: empty).
    void addFile(const std::u16string& key, const std::u16string& component, std::optional<std::u16string> path) {
        sim::msiAddRow(session, u"File", {key, component, key + u".bin"});
        if (path) sim::setFilePath(session, key, fullPathOf(*path), *path);
    }
    std::optional<std::u16string> list() { return sim::property(session, u"UpgradeRegVals"); }
};

TEST_F(ClassListTest, ItemsOfEveryClassWithAServerPath) {
    addClass(u"{C1}", u"InprocServer32", u"CompShared");
    addClass(u"{C2}", u"InprocServer32", u"CompShared");
    addClass(u"{C3}", u"LocalServer32", u"CompServer");
    addClass(u"{C3}", u"InprocServer32", u"CompServer");
    addClass(u"{C4}", u"InprocServer32", u"CompNoPath");
    addClass(u"{C5}", u"InprocServer32", u"CompNoFile");
    addFile(u"fileServer", u"CompServer", kServer);
    addFile(u"fileNoPath", u"CompNoPath", std::nullopt);
    addFile(u"fileShared", u"CompShared", kShared);
    addFile(u"fileAlone", u"CompAlone", u"C:\\alone.dll");

    EXPECT_EQ(GetUpgradeRegValues(session), 0u);
    // Two classes of one file share its path; a class with two contexts gives
    // two items; a class whose file resolves to nothing, or that has no file,
    // gives none. Items stand as the installer returns the rows: by file, and
    // for one file by class and context in the order of the Class table's key.
    EXPECT_EQ(list(), u"CLSID\\{C3}\\InprocServer32|" + kServer + u"*CLSID\\{C3}\\LocalServer32|" + kServer +
                          u"*CLSID\\{C1}\\InprocServer32|" + kShared + u"*CLSID\\{C2}\\InprocServer32|" + kShared +
                          u"*");
    EXPECT_EQ(sim::logLines(), Lines{line(kSuccess)});
}

TEST_F(ClassListTest, NoItemsRemovesTheProperty) {
    sim::setProperty(session, u"UpgradeRegVals", u"stale");
    EXPECT_EQ(GetUpgradeRegValues(session), 0u);
    EXPECT_EQ(list(), std::nullopt);

    addClass(u"{C1}", u"InprocServer32", u"Comp");
    addFile(u"file", u"Comp", std::nullopt);
    sim::setProperty(session, u"UpgradeRegVals", u"stale");
    EXPECT_EQ(GetUpgradeRegValues(session), 0u);
    EXPECT_EQ(list(), std::nullopt) << "every path resolved to nothing";
    EXPECT_EQ(sim::logLines(), (Lines{line(kSuccess), line(kSuccess)}));
}

TEST_F(ClassListTest, ValuesLongerThanAPathBufferAreReadWhole) {
    const std::u16string context(300, u'x');
    const std::u16string path = u"C:\\" + std::u16string(290, u'D') + u"\\server.exe";
    addClass(u"{C1}", context, u"Comp");
    addFile(u"file", u"Comp", path);
    EXPECT_EQ(GetUpgradeRegValues(session), 0u);
    EXPECT_EQ(list(), u"CLSID\\{C1}\\" + context + u"|" + path + u"*");
}

// A server path that the installer resolves to a long path may hold blanks.
// LocalServer32 and LocalServer values are command lines: such a path goes in
// quotation marks there, and stays bare in every other context.
TEST_F(ClassListTest, CommandLineServerPathWithABlankIsQuoted) {
    const std::u16string spaced = u"C:\\Program Files\\Marrowdale Vault\\server.exe";
    const std::u16string tabbed = u"C:\\Vault\tServers\\server.exe";
    const struct {
        std::u16string context, path, value;
    } cases[] = {
        {u"LocalServer32", spaced, u"\"" + spaced + u"\""},
        {u"LocalServer", spaced, u"\"" + spaced + u"\""},
        {u"localserver32", spaced, u"\"" + spaced + u"\""},
        {u"LocalServer32", tabbed, u"\"" + tabbed + u"\""},
        {u"LocalServer32", kServer, kServer},
        {u"InprocServer32", spaced, spaced},
        {u"InprocServer", spaced, spaced},
        {u"LocalServer32x", spaced, spaced},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(utf8(c.context + u" " + c.path));
        freshPackage();
        addClass(u"{C1}", c.context, u"Comp");
        addFile(u"file", u"Comp", c.path);
        EXPECT_EQ(GetUpgradeRegValues(session), 0u);
        EXPECT_EQ(list(), u"CLSID\\{C1}\\" + c.context + u"|" + c.value + u"*");
    }
}

TEST_F(ClassListTest, RowThatCannotBeReadIsLeftOutWithALogLine) {
    for (const char* fn : {"MsiRecordGetStringW", "MsiRecordSetStringW", "MsiFormatRecordW"}) {
        SCOPED_TRACE(fn);
        freshPackage();
        addClass(u"{C1}", u"InprocServer32", u"CompA");
        addClass(u"{C2}", u"InprocServer32", u"CompB");
        addFile(u"fileA", u"CompA", kShared);
        addFile(u"fileB", u"CompB", kServer);
        sim::failNthCall(fn, 1, ERROR_FUNCTION_FAILED);
        EXPECT_EQ(GetUpgradeRegValues(session), 0u);
        EXPECT_EQ(list(), u"CLSID\\{C2}\\InprocServer32|" + kServer + u"*") << "only the row read whole";
        EXPECT_EQ(sim::logLines(),
                  (Lines{line(u"Failed to read a class registration; it is left out.", ERROR_FUNCTION_FAILED),
                         line(kSuccess)}));
        EXPECT_EQ(sim::openMsiHandles(), 0u);
    }
}

TEST_F(ClassListTest, FailuresAndTheirStatus) {
    const struct {
        const char* what;
        std::function<void()> fault;
        UINT status;
        std::u16string message;
        std::optional<std::u16string> property;
    } cases[] = {
        {"no active database", [] { sim::failCall("MsiGetActiveDatabase", 1); }, 6, u"Failed to open active database.",
         u"before"},
        {"view not opened", [] { sim::failCall("MsiDatabaseOpenViewW", ERROR_BAD_QUERY_SYNTAX); },
         ERROR_BAD_QUERY_SYNTAX, u"Failed to query install database.", u"before"},
        {"view not executed", [] { sim::failCall("MsiViewExecute", ERROR_FUNCTION_FAILED); }, ERROR_FUNCTION_FAILED,
         u"Failed to query install database.", u"before"},
        {"fetch fails", [] { sim::failNthCall("MsiViewFetch", 2, ERROR_INVALID_HANDLE_STATE); },
         ERROR_INVALID_HANDLE_STATE, u"Failed to retreive data from MSI database.", u"before"},
        {"property not set", [] { sim::failCall("MsiSetPropertyW", ERROR_FUNCTION_FAILED); }, ERROR_FUNCTION_FAILED,
         u"Failed to set property UpgradeRegVals in MSI database.", u"before"},
        {"success", [] {}, 0, kSuccess, u"CLSID\\{C1}\\InprocServer32|" + kShared + u"*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        freshPackage();
        addClass(u"{C1}", u"InprocServer32", u"Comp");
        addFile(u"file", u"Comp", kShared);
        sim::setProperty(session, u"UpgradeRegVals", u"before");
        c.fault();
        EXPECT_EQ(GetUpgradeRegValues(session), c.status);
        EXPECT_EQ(sim::logLines(), Lines{line(c.message, c.status)});
        EXPECT_EQ(list(), c.property);
        EXPECT_EQ(sim::openMsiHandles(), 0u) << "every installer handle closed";
    }
}

TEST_F(ClassListTest, PackageWithoutClassTableOrDeferred) {
    MSIHANDLE bare = sim::newSession();
    EXPECT_EQ(GetUpgradeRegValues(bare), static_cast<UINT>(ERROR_BAD_QUERY_SYNTAX));
    EXPECT_EQ(sim::logLines(), Lines{line(u"Failed to query install database.", ERROR_BAD_QUERY_SYNTAX)});

    MSIHANDLE deferred = sim::newDeferredSession();
    EXPECT_EQ(GetUpgradeRegValues(deferred), 6u);
    EXPECT_EQ(sim::logLines().back(), line(u"Failed to open active database.", 6));
}
