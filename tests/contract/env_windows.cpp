// Contract-test environment on Windows: the real platform.
#include <string>

#include "contract_env.h"

namespace contract {

namespace {

// Builds contract-test sessions on a real Windows Installer: each opener writes a package database
// to the temp folder, fills it through SQL queries, reopens it as an installer session and returns
// that handle, which closeSession closes. openSessionWithFiles adds Directory, Feature, Component
// and File tables plus files on disk, then runs costing so paths resolve. resetMachine removes the
// Software\VaultContractTests tree for the current user and from both machine registry views;
// deleteTree returns quietly when Software cannot be opened.
void deleteTree(HKEY root, REGSAM view) {
    HKEY software = nullptr;
    if (::RegOpenKeyExW(root, L"Software", 0, KEY_ALL_ACCESS | view, &software) != ERROR_SUCCESS) return;
    ::RegDeleteTreeW(software, L"VaultContractTests");
    ::RegCloseKey(software);
}

std::wstring tempFile(const wchar_t* name) {
    wchar_t dir[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, dir);
    // GetTempPathW ends its result with a backslash, so the name is appended directly.
    return std::wstring(dir) + name;
}

// Copies each UTF-16 unit into a wchar_t; on Windows both are 16-bit, so the text is unchanged.
std::wstring wide(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }

// CREATE TABLE and INSERT queries of a package table.
void tableQueries(const PackageTable& t, std::vector<std::wstring>& out) {
    // Example: table T with Id (integer, key) and Name (text, nullable) and row {"5", ""} gives
    // CREATE TABLE `T` (`Id` SHORT NOT NULL, `Name` CHAR(72) PRIMARY KEY `Id`) and INSERT INTO `T`
    // (`Id`) VALUES (5); the empty cell is left out, so it stays null.
    std::wstring create = L"CREATE TABLE `" + wide(t.name) + L"` (";
    std::wstring keys;
    for (std::size_t i = 0; i < t.columns.size(); ++i) {
        const auto& c = t.columns[i];
        if (i) create += L", ";
        create += L"`" + wide(c.name) + L"` " + (c.integer ? L"SHORT" : L"CHAR(72)");
        // A key column is NOT NULL even when marked nullable.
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
    // The 64-bit and the 32-bit machine views are separate trees, so both are cleared.
    deleteTree(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY);
    deleteTree(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY);
}

MSIHANDLE openSession() { return openSessionWithTables({}); }

namespace {

MSIHANDLE openPackage(const std::vector<PackageTable>& tables, const std::vector<std::wstring>& extra);

// The folder of the installed files: below the temporary folder, with a long name.
std::wstring filesFolder() { return tempFile(L"Vault Contract Files\\"); }

}  // namespace

MSIHANDLE openSessionWithTables(const std::vector<PackageTable>& tables) { return openPackage(tables, {}); }

MSIHANDLE openSessionWithFiles(const std::vector<PackageFile>& files, const std::vector<PackageTable>& tables) {
    const std::wstring folder = filesFolder();
    ::CreateDirectoryW(folder.c_str(), nullptr);
    std::wstring parent = folder.substr(0, folder.size() - 1);
    parent = parent.substr(0, parent.find_last_of(L'\\') + 1);
    // These run after openPackage has created the Property table, so the TARGETDIR insert has a
    // table to land in; DefaultDir gives the folder's short and long names separated by |.
    std::vector<std::wstring> q = {
        L"INSERT INTO `Property` (`Property`, `Value`) VALUES ('TARGETDIR', '" + parent + L"')",
        L"CREATE TABLE `Directory` (`Directory` CHAR(72) NOT NULL, `Directory_Parent` CHAR(72), `DefaultDir` CHAR(255) "
        L"NOT NULL PRIMARY KEY `Directory`)",
        L"INSERT INTO `Directory` (`Directory`, `DefaultDir`) VALUES ('TARGETDIR', 'SourceDir')",
        L"INSERT INTO `Directory` (`Directory`, `Directory_Parent`, `DefaultDir`) VALUES ('FILESDIR', 'TARGETDIR', "
        L"'VAULTC~1|Vault Contract Files')",
        L"CREATE TABLE `Feature` (`Feature` CHAR(38) NOT NULL, `Feature_Parent` CHAR(38), `Title` CHAR(64), "
        L"`Description` CHAR(255), `Display` SHORT, `Level` SHORT NOT NULL, `Directory_` CHAR(72), `Attributes` "
        L"SHORT NOT NULL PRIMARY KEY `Feature`)",
        L"INSERT INTO `Feature` (`Feature`, `Level`, `Attributes`) VALUES ('Files', 1, 0)",
        L"CREATE TABLE `Component` (`Component` CHAR(72) NOT NULL, `ComponentId` CHAR(38), `Directory_` CHAR(72) NOT "
        L"NULL, `Attributes` SHORT NOT NULL, `Condition` CHAR(255), `KeyPath` CHAR(72) PRIMARY KEY `Component`)",
        L"CREATE TABLE `FeatureComponents` (`Feature_` CHAR(38) NOT NULL, `Component_` CHAR(72) NOT NULL PRIMARY KEY "
        L"`Feature_`, `Component_`)",
        L"CREATE TABLE `File` (`File` CHAR(72) NOT NULL, `Component_` CHAR(72) NOT NULL, `FileName` CHAR(255) NOT "
        L"NULL, `FileSize` LONG NOT NULL, `Version` CHAR(72), `Language` CHAR(20), `Attributes` SHORT, `Sequence` "
        L"SHORT NOT NULL PRIMARY KEY `File`)",
    };
    // sequence numbers both the File rows and the ComponentIds: %012d pads it to twelve digits, so
    // the first file's id ends in 000000000001}.
    int sequence = 0;
    for (const auto& f : files) {
        const std::wstring key = wide(f.key), name = wide(f.name), component = L"Comp" + key;
        wchar_t id[40] = {};
        ::swprintf(id, 40, L"{6F1D2A10-2000-4C1B-9E10-%012d}", ++sequence);
        q.push_back(L"INSERT INTO `Component` (`Component`, `ComponentId`, `Directory_`, `Attributes`) VALUES ('" +
                    component + L"', '" + id + L"', 'FILESDIR', 0)");
        q.push_back(L"INSERT INTO `FeatureComponents` (`Feature_`, `Component_`) VALUES ('Files', '" + component +
                    L"')");
        q.push_back(L"INSERT INTO `File` (`File`, `Component_`, `FileName`, `FileSize`, `Sequence`) VALUES ('" + key +
                    L"', '" + component + L"', '" + name + L"', 2, " + std::to_wstring(sequence) + L")");
        // CREATE_ALWAYS leaves an empty file, replacing any earlier one; a failed create is
        // ignored.
        HANDLE h = ::CreateFileW((folder + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    }
    MSIHANDLE session = openPackage(tables, q);
    // Runs CostInitialize, FileCost and CostFinalize in that order, which the installer needs
    // before it reports directory and file paths; if the package did not open, session is 0 and
    // the loop is skipped, and any failed action closes the session and yields 0.
    for (const wchar_t* action : {L"CostInitialize", L"FileCost", L"CostFinalize"})
        if (session && ::MsiDoActionW(session, action) != ERROR_SUCCESS) {
            ::MsiCloseHandle(session);
            return 0;
        }
    return session;
}

std::u16string shortPathOf(const std::u16string& fullPath) {
    wchar_t buffer[MAX_PATH] = {};
    DWORD n = ::GetShortPathNameW(reinterpret_cast<const wchar_t*>(fullPath.c_str()), buffer, MAX_PATH);
    // GetShortPathNameW returns the length without terminator on success, the needed size when
    // MAX_PATH is too small, and 0 on failure such as a missing path; the last two give the marker
    // text.
    return n && n < MAX_PATH ? std::u16string(reinterpret_cast<const char16_t*>(buffer), n) : u"<no short path>";
}

namespace {

// Each call rewrites one fixed file in the temp folder, deleting it first so MSIDBOPEN_CREATE
// starts from an empty database.
MSIHANDLE openPackage(const std::vector<PackageTable>& tables, const std::vector<std::wstring>& extra) {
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
    // Order matters: the Property table and product properties come first, then the extra queries,
    // then the caller's tables.
    std::vector<std::wstring> all(std::begin(queries), std::end(queries));
    all.insert(all.end(), extra.begin(), extra.end());
    for (const auto& t : tables) tableQueries(t, all);
    for (const auto& q : all) {
        MSIHANDLE view = 0;
        // A query whose view fails to open is skipped and MsiViewExecute is not checked, so a bad
        // query only leaves its row or table out.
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
    // Internal UI was switched off just before, so opening the package shows no dialog.
    if (::MsiOpenPackageW(path.c_str(), &session) != ERROR_SUCCESS) return 0;
    return session;
}

}  // namespace

void closeSession(MSIHANDLE session) { ::MsiCloseHandle(session); }

bool onWine() {
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    // Wine's ntdll exports wine_get_version and the Windows one does not, which tells the two
    // apart.
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace contract
