// The installer database query of the class registration list: a join of the
// Class and File tables on their component column.
#include <vector>

#include "contract_env.h"

namespace {

// Rows out of key order in both tables, a class with two contexts, two
// classes served by one file, a component with two files, and a file whose
// component has no class.
const contract::PackageTable kClass{
    u"Class",
    {{u"CLSID", false, true, false}, {u"Context", false, true, false}, {u"Component_", false, true, false}},
    {{u"{C2}", u"InprocServer32", u"CompA"},
     {u"{C1}", u"LocalServer32", u"CompB"},
     {u"{C1}", u"InprocServer32", u"CompB"},
     {u"{C3}", u"InprocServer32", u"CompA"}},
};
const contract::PackageTable kFile{
    u"File",
    {{u"File", false, true, false}, {u"Component_", false, false, false}, {u"FileName", false, false, false}},
    {{u"fileB", u"CompB", u"b.exe"},
     {u"fileX", u"CompX", u"x.dll"},
     {u"fileA", u"CompA", u"a.dll"},
     {u"Afile", u"CompA", u"a2.dll"}},
};

const char16_t* const kQuery =
    u"SELECT Class.CLSID, Class.Context, File.File From Class, File Where File.Component_ = Class.Component_";

std::u16string field(MSIHANDLE record, UINT index) {
    char16_t buffer[64] = {};
    DWORD size = 64;
    EXPECT_EQ(win::MsiRecordGetStringW(record, index, buffer, &size), ERROR_SUCCESS);
    return buffer;
}

}  // namespace

class ClassListContract : public contract::Test {};

TEST_F(ClassListContract, JoinRowsComeInTheInstallersOrder) {
    MSIHANDLE session = contract::openSessionWithTables({kClass, kFile});
    ASSERT_NE(session, 0u);
    MSIHANDLE database = win::MsiGetActiveDatabase(session);
    ASSERT_NE(database, 0u);
    MSIHANDLE view = 0;
    ASSERT_EQ(win::MsiDatabaseOpenViewW(database, kQuery, &view), ERROR_SUCCESS);
    ASSERT_EQ(win::MsiViewExecute(view, 0), ERROR_SUCCESS);
    std::vector<std::u16string> rows;
    MSIHANDLE record = 0;
    UINT status;
    while ((status = win::MsiViewFetch(view, &record)) == ERROR_SUCCESS) {
        EXPECT_EQ(win::MsiRecordGetFieldCount(record), 3u);
        rows.push_back(field(record, 1) + u"|" + field(record, 2) + u"|" + field(record, 3));
        win::MsiCloseHandle(record);
    }
    EXPECT_EQ(status, static_cast<UINT>(ERROR_NO_MORE_ITEMS));
    // Each table is kept in the order of its primary key, whose texts compare by
    // when the database first saw them (its string pool), not alphabetically;
    // the last table of the query is walked outermost.
    EXPECT_EQ(rows, (std::vector<std::u16string>{u"{C1}|InprocServer32|fileB", u"{C1}|LocalServer32|fileB",
                                                 u"{C2}|InprocServer32|fileA", u"{C3}|InprocServer32|fileA",
                                                 u"{C2}|InprocServer32|Afile", u"{C3}|InprocServer32|Afile"}));
    win::MsiCloseHandle(view);
    win::MsiCloseHandle(database);
    contract::closeSession(session);
}

namespace {

// A record template formatted with the installer's size protocol: the size
// asked with an empty buffer, then the text read into a buffer of that size.
std::u16string format(MSIHANDLE session, const std::u16string& text) {
    MSIHANDLE record = win::MsiCreateRecord(1);
    EXPECT_EQ(win::MsiRecordSetStringW(record, 0, text.c_str()), ERROR_SUCCESS);
    char16_t empty[1] = {0};
    DWORD size = 0;
    UINT status = win::MsiFormatRecordW(session, record, empty, &size);
    std::u16string out;
    if (status == ERROR_MORE_DATA) {
        std::u16string buffer(size + 1, u'\0');
        DWORD chars = size + 1;
        EXPECT_EQ(win::MsiFormatRecordW(session, record, &buffer[0], &chars), ERROR_SUCCESS);
        EXPECT_EQ(chars, size) << "the count without the terminator";
        out = buffer.substr(0, chars);
    } else {
        EXPECT_EQ(status, ERROR_SUCCESS);
        EXPECT_EQ(size, 0u);
    }
    win::MsiCloseHandle(record);
    return out;
}

}  // namespace

TEST_F(ClassListContract, FileKeyInBracketsWithBangIsTheShortPathOfTheFile) {
    MSIHANDLE session =
        contract::openSessionWithFiles({{u"fileShared", u"shared library.dll"}, {u"fileServer", u"server.exe"}}, {});
    ASSERT_NE(session, 0u);
    const std::u16string shared = format(session, u"[#fileShared]");
    EXPECT_NE(shared.find(u"\\Vault Contract Files\\shared library.dll"), std::u16string::npos)
        << "the full path: " << std::string(shared.begin(), shared.end());
    const std::u16string shortShared = format(session, u"[!fileShared]");
    EXPECT_EQ(shortShared, contract::shortPathOf(shared));
    EXPECT_EQ(shortShared.find(u' '), std::u16string::npos);
    const std::u16string server = format(session, u"[#fileServer]");
    EXPECT_EQ(format(session, u"[!fileServer]"), contract::shortPathOf(server));
    EXPECT_EQ(format(session, u"[!noSuchFile]"), u"") << "a key the File table does not have";
    contract::closeSession(session);
}

namespace {

const std::u16string kTestClass = u"{6F1D2A10-3000-4C1B-9E10-00000000C0DE}";

const char16_t* const kClassKeys = u"Software\\Classes\\CLSID";

// Removes the test's class key, with the server keys the checks write, from the
// class keys of `root` (the machine's or the user's) in one view.
void removeTestClass(REGSAM view, HKEY root = HKEY_LOCAL_MACHINE) {
    HKEY classes = nullptr;
    if (win::RegOpenKeyExW(root, kClassKeys, 0, KEY_ALL_ACCESS | view, &classes) != ERROR_SUCCESS) return;
    for (const char16_t* server : {u"\\InprocServer32", u"\\LocalServer32"})
        win::RegDeleteKeyW(classes, (kTestClass + server).c_str());
    win::RegDeleteKeyW(classes, kTestClass.c_str());
    win::RegCloseKey(classes);
}

// The default value of a key, or "<none>" when the key does not open.
std::u16string defaultText(HKEY root, const std::u16string& path, REGSAM view) {
    HKEY key = nullptr;
    if (win::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return u"<none>";
    char16_t text[64] = {};
    DWORD size = sizeof text - sizeof(char16_t);
    EXPECT_EQ(win::RegQueryValueExW(key, u"", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
    win::RegCloseKey(key);
    return text;
}

void setDefaultText(HKEY root, const std::u16string& path, REGSAM view, const std::u16string& text) {
    HKEY key = contract::create(root, path, KEY_ALL_ACCESS | view);
    const BYTE* bytes = reinterpret_cast<const BYTE*>(text.c_str());
    contract::set(key, u"", REG_SZ, std::vector<BYTE>(bytes, bytes + (text.size() + 1) * sizeof(char16_t)));
    win::RegCloseKey(key);
}

}  // namespace

// A process that names no view writes the class keys of its own: a 32-bit one
// on 64-bit Windows those below HKEY_CLASSES_ROOT\Wow6432Node\CLSID.
TEST_F(ClassListContract, ClassKeysOfThe32BitViewLieBelowWow6432Node) {
    removeTestClass(KEY_WOW64_32KEY);
    removeTestClass(KEY_WOW64_64KEY);
    const std::u16string key = u"CLSID\\" + kTestClass + u"\\InprocServer32";
    HKEY written = contract::create(HKEY_CLASSES_ROOT, key, KEY_ALL_ACCESS | KEY_WOW64_32KEY);
    const std::u16string path = u"C:\\PROGRA~2\\x.dll";
    const BYTE* bytes = reinterpret_cast<const BYTE*>(path.c_str());
    contract::set(written, u"", REG_SZ, std::vector<BYTE>(bytes, bytes + (path.size() + 1) * sizeof(char16_t)));
    win::RegCloseKey(written);

    HKEY key64 = nullptr;
    EXPECT_EQ(win::RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key64),
              ERROR_FILE_NOT_FOUND);
    HKEY below = nullptr;
    ASSERT_EQ(
        win::RegOpenKeyExW(HKEY_CLASSES_ROOT, (u"Wow6432Node\\" + key).c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &below),
        ERROR_SUCCESS);
    char16_t text[64] = {};
    DWORD size = sizeof text;
    EXPECT_EQ(win::RegQueryValueExW(below, u"", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(text), path);
    win::RegCloseKey(below);
    removeTestClass(KEY_WOW64_32KEY);
}

// A 32-bit process that names no view reads the machine's class keys below
// HKEY_LOCAL_MACHINE\Software\Classes\CLSID in the 32-bit view, where a class
// written through HKEY_CLASSES_ROOT lies; through HKEY_CLASSES_ROOT a user's own
// registration comes first.
TEST_F(ClassListContract, MachineClassesOfThe32BitViewAndAUsersOwn) {
    const std::u16string server = kTestClass + u"\\LocalServer32";
    const std::u16string merged = u"CLSID\\" + server, classes = u"Software\\Classes\\CLSID\\" + server;
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) removeTestClass(KEY_WOW64_32KEY, root);

    setDefaultText(HKEY_CLASSES_ROOT, merged, KEY_WOW64_32KEY, u"machine");
    EXPECT_EQ(defaultText(HKEY_LOCAL_MACHINE, classes, KEY_WOW64_32KEY), u"machine");
    EXPECT_EQ(defaultText(HKEY_LOCAL_MACHINE, u"Software\\Classes\\Wow6432Node\\CLSID\\" + server, KEY_WOW64_64KEY),
              u"machine")
        << "the 32-bit view's classes lie below Software\\Classes\\Wow6432Node\\CLSID";
    EXPECT_EQ(defaultText(HKEY_LOCAL_MACHINE, classes, KEY_WOW64_64KEY), u"<none>");

    setDefaultText(HKEY_CURRENT_USER, classes, KEY_WOW64_32KEY, u"user");
    // Known Wine deviation: Wine's HKEY_CLASSES_ROOT shows the machine's classes alone.
    EXPECT_EQ(defaultText(HKEY_CLASSES_ROOT, merged, KEY_WOW64_32KEY), contract::onWine() ? u"machine" : u"user");
    EXPECT_EQ(defaultText(HKEY_LOCAL_MACHINE, classes, KEY_WOW64_32KEY), u"machine");
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) removeTestClass(KEY_WOW64_32KEY, root);
}
