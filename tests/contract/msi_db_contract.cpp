// The installer database of a running installation: views, fetch, delete and
// temporary insert, as the combo-box rows are rewritten.
#include <algorithm>
#include <vector>

#include "contract_env.h"

namespace {

const contract::PackageTable kComboBox{
    u"ComboBox",
    {{u"Property", false, true, false}, {u"Order", true, true, false}, {u"Value", false, false, false},
     {u"Text", false, false, true}},
    {{u"DBS_SERVER", u"1", u"OLD1", u"Old one"}, {u"OTHER", u"1", u"X", u"x"}, {u"DBS_SERVER", u"2", u"OLD2", u""}},
};

const char16_t* const kQuery = u"SELECT * FROM `ComboBox` WHERE `Property`='DBS_SERVER'";

std::u16string field(MSIHANDLE record, UINT index) {
    char16_t buffer[128] = {};
    DWORD size = 128;
    EXPECT_EQ(win::MsiRecordGetStringW(record, index, buffer, &size), ERROR_SUCCESS);
    return buffer;
}

// Every record of a view as its fields joined by '|'.
std::vector<std::u16string> rowsOf(MSIHANDLE database, const char16_t* query) {
    std::vector<std::u16string> rows;
    MSIHANDLE view = 0;
    EXPECT_EQ(win::MsiDatabaseOpenViewW(database, query, &view), ERROR_SUCCESS);
    EXPECT_EQ(win::MsiViewExecute(view, 0), ERROR_SUCCESS);
    MSIHANDLE record = 0;
    while (win::MsiViewFetch(view, &record) == ERROR_SUCCESS) {
        std::u16string row;
        for (UINT i = 1; i <= win::MsiRecordGetFieldCount(record); ++i) row += (i > 1 ? u"|" : u"") + field(record, i);
        rows.push_back(row);
        win::MsiCloseHandle(record);
    }
    win::MsiViewClose(view);
    win::MsiCloseHandle(view);
    return rows;
}

MSIHANDLE comboRecord(int order, const char16_t* value, const char16_t* text) {
    MSIHANDLE record = win::MsiCreateRecord(4);
    EXPECT_EQ(win::MsiRecordSetStringW(record, 1, u"DBS_SERVER"), ERROR_SUCCESS);
    EXPECT_EQ(win::MsiRecordSetInteger(record, 2, order), ERROR_SUCCESS);
    EXPECT_EQ(win::MsiRecordSetStringW(record, 3, value), ERROR_SUCCESS);
    EXPECT_EQ(win::MsiRecordSetStringW(record, 4, text), ERROR_SUCCESS);
    return record;
}

}  // namespace

class MsiDatabaseContract : public contract::Test {
protected:
    void SetUp() override {
        contract::Test::SetUp();
        session = contract::openSessionWithTables({kComboBox});
        ASSERT_NE(session, 0u);
        database = win::MsiGetActiveDatabase(session);
        ASSERT_NE(database, 0u);
    }
    void TearDown() override {
        win::MsiCloseHandle(database);
        contract::closeSession(session);
        contract::Test::TearDown();
    }
    MSIHANDLE session = 0;
    MSIHANDLE database = 0;
};

TEST_F(MsiDatabaseContract, FetchDeleteAndInsertTemporary) {
    MSIHANDLE view = 0;
    ASSERT_EQ(win::MsiDatabaseOpenViewW(database, kQuery, &view), ERROR_SUCCESS);
    MSIHANDLE record = 0;
    EXPECT_EQ(win::MsiViewFetch(view, &record), static_cast<UINT>(ERROR_FUNCTION_FAILED)) << "not executed yet";
    ASSERT_EQ(win::MsiViewExecute(view, 0), ERROR_SUCCESS);

    // The rows of the property, each deleted right after its fetch. Known Wine
    // deviation: once a row of a filtered view is deleted, Wine's next fetches
    // ignore the filter and hand out the table's remaining rows (then empty
    // records that cannot be deleted); the documented view yields only the
    // rows that match, so Wine's loop is cut where the property's rows end.
    std::vector<std::u16string> fetched;
    while (fetched.size() < 2 && win::MsiViewFetch(view, &record) == ERROR_SUCCESS) {
        EXPECT_EQ(win::MsiRecordGetFieldCount(record), 4u);
        fetched.push_back(field(record, 1) + u"|" + field(record, 2) + u"|" + field(record, 3) + u"|" +
                          field(record, 4));
        EXPECT_EQ(win::MsiViewModify(view, MSIMODIFY_DELETE, record), ERROR_SUCCESS);
        EXPECT_NE(win::MsiViewModify(view, MSIMODIFY_DELETE, record), ERROR_SUCCESS) << "the row is gone";
        win::MsiCloseHandle(record);
    }
    EXPECT_EQ(fetched, (std::vector<std::u16string>{u"DBS_SERVER|1|OLD1|Old one", u"DBS_SERVER|2|OLD2|"}));
    if (!contract::onWine()) {
        EXPECT_EQ(win::MsiViewFetch(view, &record), static_cast<UINT>(ERROR_NO_MORE_ITEMS));
    }

    // New rows through the same view.
    MSIHANDLE added = comboRecord(7, u"PC\\SQLEXPRESS", u"SQLEXPRESS");
    EXPECT_EQ(win::MsiViewModify(view, MSIMODIFY_INSERT_TEMPORARY, added), ERROR_SUCCESS);
    EXPECT_NE(win::MsiViewModify(view, MSIMODIFY_INSERT_TEMPORARY, added), ERROR_SUCCESS) << "same primary key";
    win::MsiCloseHandle(added);
    added = comboRecord(1, u"MSSQLSERVER", u"(default)");
    EXPECT_EQ(win::MsiViewModify(view, MSIMODIFY_INSERT_TEMPORARY, added), ERROR_SUCCESS)
        << "the key of a deleted row is free again";
    win::MsiCloseHandle(added);

    EXPECT_EQ(win::MsiViewClose(view), ERROR_SUCCESS);
    EXPECT_EQ(win::MsiCloseHandle(view), ERROR_SUCCESS);

    auto rows = rowsOf(database, kQuery);
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::u16string>{u"DBS_SERVER|1|MSSQLSERVER|(default)",
                                                 u"DBS_SERVER|7|PC\\SQLEXPRESS|SQLEXPRESS"}));
    EXPECT_EQ(rowsOf(database, u"SELECT `Property`, `Value` FROM `ComboBox` WHERE `Property`='OTHER'"),
              (std::vector<std::u16string>{u"OTHER|X"}))
        << "rows of other properties stay";
}

TEST_F(MsiDatabaseContract, RecordIntegers) {
    MSIHANDLE record = win::MsiCreateRecord(2);
    EXPECT_EQ(win::MsiRecordSetInteger(record, 2, -12), ERROR_SUCCESS);
    EXPECT_EQ(field(record, 2), u"-12");
    EXPECT_EQ(win::MsiRecordSetInteger(record, 2, static_cast<int>(MSI_NULL_INTEGER)), ERROR_SUCCESS);
    EXPECT_EQ(field(record, 2), u"") << "the null integer makes the field null";
    EXPECT_EQ(win::MsiRecordSetInteger(record, 3, 1), static_cast<UINT>(ERROR_INVALID_PARAMETER))
        << "a field the record does not have";
    EXPECT_EQ(win::MsiRecordSetInteger(0, 1, 1), static_cast<UINT>(ERROR_INVALID_HANDLE));
    win::MsiCloseHandle(record);
}

TEST_F(MsiDatabaseContract, FailuresOfDatabaseCalls) {
    EXPECT_EQ(win::MsiGetActiveDatabase(0x7777), 0u);
    MSIHANDLE view = 0;
    EXPECT_EQ(win::MsiDatabaseOpenViewW(database, u"SELECT * FROM `VaultNoSuchTable`", &view),
              static_cast<UINT>(ERROR_BAD_QUERY_SYNTAX));
    EXPECT_EQ(win::MsiDatabaseOpenViewW(database, u"SELECT `Nope` FROM `ComboBox`", &view),
              static_cast<UINT>(ERROR_BAD_QUERY_SYNTAX));
    EXPECT_EQ(win::MsiDatabaseOpenViewW(0, kQuery, &view), static_cast<UINT>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(win::MsiViewExecute(0, 0), static_cast<UINT>(ERROR_INVALID_HANDLE));
    MSIHANDLE record = 0;
    EXPECT_EQ(win::MsiViewFetch(0, &record), static_cast<UINT>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(win::MsiViewModify(0, MSIMODIFY_INSERT_TEMPORARY, 0), static_cast<UINT>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(win::MsiViewClose(0), static_cast<UINT>(ERROR_INVALID_HANDLE));

    // Deleting a record that no fetch of this view gave.
    ASSERT_EQ(win::MsiDatabaseOpenViewW(database, kQuery, &view), ERROR_SUCCESS);
    ASSERT_EQ(win::MsiViewExecute(view, 0), ERROR_SUCCESS);
    MSIHANDLE made = comboRecord(1, u"OLD1", u"Old one");
    EXPECT_NE(win::MsiViewModify(view, MSIMODIFY_DELETE, made), ERROR_SUCCESS);
    win::MsiCloseHandle(made);
    win::MsiViewClose(view);
    win::MsiCloseHandle(view);
    EXPECT_EQ(rowsOf(database, kQuery).size(), 2u);
}

TEST_F(MsiDatabaseContract, JoinOfTwoTables) {
    contract::closeSession(session);
    win::MsiCloseHandle(database);
    session = contract::openSessionWithTables({
        {u"Class",
         {{u"CLSID", false, true, false}, {u"Context", false, true, false}, {u"Component_", false, true, false}},
         {{u"{C1}", u"InprocServer32", u"CompA"}, {u"{C2}", u"LocalServer32", u"CompB"},
          {u"{C3}", u"InprocServer32", u"CompNone"}}},
        {u"File",
         {{u"File", false, true, false}, {u"Component_", false, false, false}},
         {{u"a.dll", u"CompA"}, {u"b.exe", u"CompB"}}},
    });
    ASSERT_NE(session, 0u);
    database = win::MsiGetActiveDatabase(session);
    auto rows = rowsOf(database,
                       u"SELECT Class.CLSID, Class.Context, File.File From Class, File Where File.Component_ = "
                       u"Class.Component_");
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::u16string>{u"{C1}|InprocServer32|a.dll", u"{C2}|LocalServer32|b.exe"}));
}
