// Contract-test environment on Windows: the real platform.
#include <string>

#include "contract_env.h"

namespace contract {

namespace {

void deleteTree(HKEY root, REGSAM view) {
    HKEY software = nullptr;
    if (::RegOpenKeyExW(root, L"Software", 0, KEY_ALL_ACCESS | view, &software) != ERROR_SUCCESS) return;
    ::RegDeleteTreeW(software, L"VaultContractTests");
    ::RegCloseKey(software);
}

std::wstring tempFile(const wchar_t* name) {
    wchar_t dir[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, dir);
    return std::wstring(dir) + name;
}

std::wstring wide(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }

// CREATE TABLE and INSERT queries of a package table.
void tableQueries(const PackageTable& t, std::vector<std::wstring>& out) {
    std::wstring create = L"CREATE TABLE `" + wide(t.name) + L"` (";
    std::wstring keys;
    for (std::size_t i = 0; i < t.columns.size(); ++i) {
        const auto& c = t.columns[i];
        if (i) create += L", ";
        create += L"`" + wide(c.name) + L"` " + (c.integer ? L"SHORT" : L"CHAR(72)");
        if (c.key || !c.nullable) create += L" NOT NULL";
        if (c.key) keys += (keys.empty() ? L"`" : L", `") + wide(c.name) + L"`";
    }
    out.push_back(create + L" PRIMARY KEY " + keys + L")");
    for (const auto& row : t.rows) {
        std::wstring names, values;
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (row[i].empty()) continue;  // null
            names += (names.empty() ? L"`" : L", `") + wide(t.columns[i].name) + L"`";
            values += (values.empty() ? L"" : L", ") +
                      (t.columns[i].integer ? wide(row[i]) : L"'" + wide(row[i]) + L"'");
        }
        out.push_back(L"INSERT INTO `" + wide(t.name) + L"` (" + names + L") VALUES (" + values + L")");
    }
}

}  // namespace

void resetMachine() {
    deleteTree(HKEY_CURRENT_USER, 0);
    deleteTree(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY);
    deleteTree(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY);
}

MSIHANDLE openSession() { return openSessionWithTables({}); }

MSIHANDLE openSessionWithTables(const std::vector<PackageTable>& tables) {
    // A minimal package: a database with the properties an installer session needs.
    const std::wstring path = tempFile(L"vault-contract.msi");
    ::DeleteFileW(path.c_str());
    MSIHANDLE db = 0;
    if (::MsiOpenDatabaseW(path.c_str(), MSIDBOPEN_CREATE, &db) != ERROR_SUCCESS) return 0;
    const wchar_t* queries[] = {
        L"CREATE TABLE `Property` (`Property` CHAR(72) NOT NULL, `Value` CHAR(0) NOT NULL LOCALIZABLE PRIMARY KEY "
        L"`Property`)",
        L"INSERT INTO `Property` (`Property`, `Value`) VALUES ('ProductCode', '{0F3C7D52-4D0A-4C55-9B53-1D3AF0B1C001}')",
        L"INSERT INTO `Property` (`Property`, `Value`) VALUES ('ProductLanguage', '1033')",
        L"INSERT INTO `Property` (`Property`, `Value`) VALUES ('ProductVersion', '1.0.0')",
        L"INSERT INTO `Property` (`Property`, `Value`) VALUES ('ProductName', 'Contract')",
        L"INSERT INTO `Property` (`Property`, `Value`) VALUES ('Manufacturer', 'Tests')",
    };
    std::vector<std::wstring> all(std::begin(queries), std::end(queries));
    for (const auto& t : tables) tableQueries(t, all);
    for (const auto& q : all) {
        MSIHANDLE view = 0;
        if (::MsiDatabaseOpenViewW(db, q.c_str(), &view) == ERROR_SUCCESS) {
            ::MsiViewExecute(view, 0);
            ::MsiCloseHandle(view);
        }
    }
    MSIHANDLE summary = 0;
    if (::MsiGetSummaryInformationW(db, nullptr, 20, &summary) == ERROR_SUCCESS) {
        ::MsiSummaryInfoSetPropertyW(summary, 7, VT_LPSTR, 0, nullptr, L"x64;1033");
        ::MsiSummaryInfoSetPropertyW(summary, 9, VT_LPSTR, 0, nullptr, L"{6B1E2E0B-2C0F-4E8B-A0B5-0C7E3F2A9D11}");
        ::MsiSummaryInfoSetPropertyW(summary, 14, VT_I4, 200, nullptr, nullptr);
        ::MsiSummaryInfoSetPropertyW(summary, 15, VT_I4, 2, nullptr, nullptr);
        ::MsiSummaryInfoPersist(summary);
        ::MsiCloseHandle(summary);
    }
    ::MsiDatabaseCommit(db);
    ::MsiCloseHandle(db);

    ::MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
    MSIHANDLE session = 0;
    if (::MsiOpenPackageW(path.c_str(), &session) != ERROR_SUCCESS) return 0;
    return session;
}

void closeSession(MSIHANDLE session) { ::MsiCloseHandle(session); }

bool onWine() {
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace contract
