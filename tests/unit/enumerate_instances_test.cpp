// Local SQL Server instances as the rows of the server combo box.
#include "database_server/sorrelane.h"

#include <functional>

#include "sim/msi_db.h"
#include "test_support.h"

namespace {

const std::u16string kKey32 = u"Software\\Wow6432Node\\Microsoft\\Microsoft SQL Server";
const std::u16string kKey64 = u"Software\\Microsoft\\Microsoft SQL Server";

using Cells = std::vector<sim::MsiCell>;

std::vector<BYTE> multiSz(const std::vector<std::u16string>& names) {
    std::vector<BYTE> out;
    for (const auto& n : names) {
        auto b = sim::utf16Bytes(n);
        out.insert(out.end(), b.begin(), b.end());
    }
    out.insert(out.end(), {0, 0});
    return out;
}

void installInstances(const std::u16string& key, const std::vector<std::u16string>& names) {
    sim::regSetValue(HKEY_LOCAL_MACHINE, key, u"InstalledInstances", REG_MULTI_SZ, multiSz(names));
}

Cells temp(int order, const char16_t* value, const char16_t* text) {
    return {std::u16string(u"DBS_SERVER"), order, std::u16string(value), std::u16string(text)};
}

}  // namespace

class EnumerateInstancesTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        sim::setProperty(session, u"ComputerName", u"PC7");
        sim::msiAddTable(session, u"ComboBox",
                         {{u"Property", false, true}, {u"Order", true, true}, {u"Value", false, false, false},
                          {u"Text", false, false, true}});
        sim::msiAddRow(session, u"ComboBox", {std::u16string(u"DBS_SERVER"), 1, std::u16string(u"OLD1"),
                                              std::u16string(u"Old one")});
        sim::msiAddRow(session, u"ComboBox", {std::u16string(u"OTHER"), 1, std::u16string(u"X"), std::monostate{}});
        sim::msiAddRow(session, u"ComboBox", {std::u16string(u"DBS_SERVER"), 2, std::u16string(u"OLD2"),
                                              std::u16string(u"Old two")});
        sim::msiAddRow(session, u"ComboBox", {std::u16string(u"DBS_SERVER"), 3, std::u16string(u"OLD3"),
                                              std::monostate{}});
    }
    // The rows of the combo box: persistent ones as they are, temporary ones marked.
    std::vector<std::pair<Cells, bool>> rows() {
        std::vector<std::pair<Cells, bool>> out;
        for (const auto& r : sim::msiRows(session, u"ComboBox")) out.push_back({r.cells, r.temporary});
        return out;
    }
    const std::pair<Cells, bool> other{{std::u16string(u"OTHER"), 1, std::u16string(u"X"), std::monostate{}}, false};

    // The loops below start a fresh machine per case, so they check each case's leaks themselves.
    void expectNothingLeft(const char* what) {
        EXPECT_EQ(sim::openRegHandles(), 0u) << what;
        EXPECT_EQ(sim::openMsiHandles(), 0u) << what;
        EXPECT_EQ(sim::liveTaskMemBlocks(), 0u) << what;
    }
};

TEST_F(EnumerateInstancesTest, DefaultAndNamedInstances) {
    installInstances(kKey32, {u"MSSQLSERVER", u"SQLEXPRESS"});
    denyMachineWrites();  // the list is only read: a standard user's rights suffice
    EXPECT_EQ(EnumerateInstances(session), 0u);
    EXPECT_EQ(sim::logLines(), (std::vector<std::u16string>{
                                   u"gbSetProperty: (0) LOCALSQLSERVER",
                                   u"EnumerateInstances: (0) Enumerating local SQL Server instances...",
                                   u"EnumerateInstances: (0) SQLEXPRESS",
                                   u"EnumerateInstances: (0) MSSQLSERVER",
                               }));
    EXPECT_EQ(sim::property(session, u"LOCALSQLSERVER"), u"1");
    EXPECT_EQ(rows(), (std::vector<std::pair<Cells, bool>>{
                          other,
                          {temp(2, u"PC7\\SQLEXPRESS", u"SQLEXPRESS"), true},
                          {temp(1, u"MSSQLSERVER", u"(default)"), true},
                      }))
        << "the old rows of the property are gone; the new ones go in last name first";
}

TEST_F(EnumerateInstancesTest, RowsOfInstanceLists) {
    struct Case {
        std::vector<std::u16string> names;
        std::vector<Cells> inserted;
    } cases[] = {
        {{u"NAMED"}, {temp(1, u"PC7\\NAMED", u"NAMED")}},
        {{u"mssqlserver"}, {temp(1, u"MSSQLSERVER", u"(default)")}},
        {{u"MsSqlServer2"}, {temp(1, u"PC7\\MsSqlServer2", u"MsSqlServer2")}},
        {{u"A", u"MSSQLSERVER", u"B"},
         {temp(3, u"PC7\\B", u"B"), temp(2, u"MSSQLSERVER", u"(default)"), temp(1, u"PC7\\A", u"A")}},
    };
    for (const auto& c : cases) {
        SetUp();
        installInstances(kKey32, c.names);
        EXPECT_EQ(EnumerateInstances(session), 0u);
        std::vector<std::pair<Cells, bool>> expected{other};
        for (const auto& r : c.inserted) expected.push_back({r, true});
        EXPECT_EQ(rows(), expected) << utf8(c.names[0]);
        EXPECT_EQ(sim::logLines().size(), 2 + c.names.size());
        expectNothingLeft("rows");
    }
}

TEST_F(EnumerateInstancesTest, NoInstancesLeaveTheComboBoxAlone) {
    struct Case {
        const char* what;
        std::function<void()> registry;
    } cases[] = {
        {"no SQL Server key", [] {}},
        {"key without the value", [] { sim::regCreateKey(HKEY_LOCAL_MACHINE, kKey32); }},
        {"value of another type",
         [] { sim::regSetString(HKEY_LOCAL_MACHINE, kKey32, u"InstalledInstances", u"MSSQLSERVER"); }},
        {"empty list in both views",
         [] {
             sim::regSetValue(HKEY_LOCAL_MACHINE, kKey32, u"InstalledInstances", REG_MULTI_SZ, {0, 0});
             sim::regSetValue(HKEY_LOCAL_MACHINE, kKey64, u"InstalledInstances", REG_MULTI_SZ, {});
         }},
    };
    for (const auto& c : cases) {
        SetUp();
        const auto before = rows();
        c.registry();
        EXPECT_EQ(EnumerateInstances(session), 0u) << c.what;
        EXPECT_EQ(sim::logLines(),
                  std::vector<std::u16string>{u"EnumerateInstances: (0) No supported local SQL Server instances found."})
            << c.what;
        EXPECT_FALSE(sim::property(session, u"LOCALSQLSERVER")) << c.what;
        EXPECT_EQ(rows(), before) << c.what;
        EXPECT_EQ(sim::callCount("MsiGetActiveDatabase"), 0u) << c.what;
        expectNothingLeft(c.what);
    }
}

TEST_F(EnumerateInstancesTest, RegistryViews) {
    struct Case {
        const char* what;
        bool process32;
        std::vector<std::u16string> in32, in64;
        std::u16string offered;  // Text of the single row, or empty for none
        std::size_t opens;
    } cases[] = {
        {"WOW64: the default (32-bit) view wins", true, {u"THIRTYTWO"}, {u"SIXTYFOUR"}, u"THIRTYTWO", 1},
        {"WOW64: empty default view, 64-bit list used", true, {}, {u"SIXTYFOUR"}, u"SIXTYFOUR", 2},
        {"64-bit process: one view only", false, {u"THIRTYTWO"}, {u"SIXTYFOUR"}, u"SIXTYFOUR", 1},
        {"64-bit process never sees the 32-bit list", false, {u"THIRTYTWO"}, {}, u"", 1},
    };
    for (const auto& c : cases) {
        SetUp();
        sim::setMachine(true, c.process32);
        installInstances(kKey32, c.in32);
        installInstances(kKey64, c.in64);
        denyMachineWrites();
        EXPECT_EQ(EnumerateInstances(session), 0u) << c.what;
        auto all = rows();
        if (c.offered.empty()) {
            EXPECT_EQ(all.size(), 4u) << c.what;
        } else {
            ASSERT_EQ(all.size(), 2u) << c.what;
            EXPECT_EQ(all[1].first[3], sim::MsiCell(c.offered)) << c.what << ": the views are never merged";
        }
        std::size_t opens = 0;
        for (const auto& call : sim::calls())
            if (call.fn == "RegOpenKeyExW" && call.arg == u"Software\\Microsoft\\Microsoft SQL Server") ++opens;
        EXPECT_EQ(opens, c.opens) << c.what;
        expectNothingLeft(c.what);
    }
}

TEST_F(EnumerateInstancesTest, ComputerName) {
    const std::vector<std::u16string> found{u"gbSetProperty: (0) LOCALSQLSERVER",
                                            u"EnumerateInstances: (0) Enumerating local SQL Server instances...",
                                            u"EnumerateInstances: (0) NAMED"};
    struct Case {
        const char* what;
        std::function<void(MSIHANDLE)> setup;
        bool asksWindows;
        UINT status;
        std::vector<std::u16string> lines;
        std::u16string value;  // Value of the instance's row
    } cases[] = {
        {"the installer's ComputerName", [](MSIHANDLE) {}, false, 0, found, u"PC7\\NAMED"},
        {"ComputerName defined but empty", [](MSIHANDLE s) { sim::setProperty(s, u"ComputerName", u""); }, false,
         1603, {}, u""},
        {"installer cannot give it: Windows' name",
         [](MSIHANDLE) { sim::failCallWithArg("MsiGetPropertyW", u"ComputerName", ERROR_INVALID_HANDLE); }, true, 0,
         found, u"TESTPC\\NAMED"},
        {"no name anywhere",
         [](MSIHANDLE) {
             sim::failCallWithArg("MsiGetPropertyW", u"ComputerName", ERROR_INVALID_HANDLE);
             sim::failCall("GetComputerNameW", ERROR_ACCESS_DENIED);
         },
         true, 1603, {u"EnumerateInstances: (5) Could not retrieve local computer name!"}, u""},
        {"a reported length beyond the buffer is no name",
         [](MSIHANDLE) {
             sim::failCallWithArg("MsiGetPropertyW", u"ComputerName", ERROR_INVALID_HANDLE);
             sim::setComputerName(u"AVERYLONGCOMPUTERNAME");
         },
         true, 1603, {u"EnumerateInstances: (111) Could not retrieve local computer name!"}, u""},
    };
    for (const auto& c : cases) {
        SetUp();
        installInstances(kKey32, {u"NAMED"});
        c.setup(session);
        EXPECT_EQ(EnumerateInstances(session), c.status) << c.what;
        EXPECT_EQ(sim::logLines(), c.lines) << c.what;
        EXPECT_EQ(sim::callCount("GetComputerNameW"), c.asksWindows ? 1u : 0u) << c.what;
        auto all = rows();
        if (c.status == 0) {
            ASSERT_EQ(all.size(), 2u) << c.what;
            EXPECT_EQ(all[1].first[2], sim::MsiCell(c.value)) << c.what;
        } else {
            EXPECT_EQ(all.size(), 4u) << c.what;
            EXPECT_EQ(sim::callCount("RegOpenKeyExW"), 0u) << c.what << ": nothing else is touched";
            EXPECT_FALSE(sim::property(session, u"LOCALSQLSERVER")) << c.what;
        }
        expectNothingLeft(c.what);
    }
}

TEST_F(EnumerateInstancesTest, DatabaseFailuresAreNotReported) {
    const std::vector<std::u16string> lines{u"gbSetProperty: (0) LOCALSQLSERVER",
                                            u"EnumerateInstances: (0) Enumerating local SQL Server instances...",
                                            u"EnumerateInstances: (0) B", u"EnumerateInstances: (0) A"};
    const std::pair<Cells, bool> old1{{std::u16string(u"DBS_SERVER"), 1, std::u16string(u"OLD1"),
                                       std::u16string(u"Old one")},
                                      false};
    const std::pair<Cells, bool> old2{{std::u16string(u"DBS_SERVER"), 2, std::u16string(u"OLD2"),
                                       std::u16string(u"Old two")},
                                      false};
    const std::pair<Cells, bool> old3{{std::u16string(u"DBS_SERVER"), 3, std::u16string(u"OLD3"), std::monostate{}},
                                      false};
    const std::pair<Cells, bool> newB{temp(2, u"PC7\\B", u"B"), true};
    const std::pair<Cells, bool> newA{temp(1, u"PC7\\A", u"A"), true};
    struct Case {
        const char* what;
        std::function<void()> fault;
        std::vector<std::pair<Cells, bool>> rows;
    } cases[] = {
        {"no active database", [] { sim::failCall("MsiGetActiveDatabase", 1); }, {old1, other, old2, old3}},
        {"view refused", [] { sim::failCall("MsiDatabaseOpenViewW", ERROR_BAD_QUERY_SYNTAX); },
         {old1, other, old2, old3}},
        // Without the deletion the old rows keep their keys, and the new rows of the
        // same order cannot go in.
        {"execute fails", [] { sim::failCall("MsiViewExecute", ERROR_FUNCTION_FAILED); }, {old1, other, old2, old3}},
        {"first fetch fails", [] { sim::failNthCall("MsiViewFetch", 1, ERROR_FUNCTION_FAILED); },
         {old1, other, old2, old3}},
        // The refused row and the rows after it stay; the new row of order 2 then
        // collides with the old one and is not inserted.
        {"second delete refused", [] { sim::failNthCall("MsiViewModify", 2, ERROR_FUNCTION_FAILED); },
         {other, old2, old3, newA}},
        // Records made: log line, log line, log line of B, row of B, ...
        {"one record cannot be made", [] { sim::failNthCall("MsiCreateRecord", 4, 1); }, {other, newA}},
        {"an insert refused", [] { sim::failNthCall("MsiViewModify", 4, ERROR_FUNCTION_FAILED); }, {other, newA}},
        {"closing the view fails", [] { sim::failCall("MsiViewClose", ERROR_FUNCTION_FAILED); }, {other, newB, newA}},
    };
    for (const auto& c : cases) {
        SetUp();
        installInstances(kKey32, {u"A", u"B"});
        c.fault();
        EXPECT_EQ(EnumerateInstances(session), 0u) << c.what;
        EXPECT_EQ(sim::logLines(), lines) << c.what << ": the remaining steps run";
        EXPECT_EQ(rows(), c.rows) << c.what;
        expectNothingLeft(c.what);
    }
}
