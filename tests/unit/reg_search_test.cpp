// The connector's search helpers: a value in a registry tree, a file in a folder list.
#include "ptc_connector/hkey_holder.h"
#include "ptc_connector/reg_search.h"

#include "sim/files.h"
#include "test_support.h"
#include "win/win.h"

namespace {

// Where the searches start; the fresh machine is a WOW64 process, so this is
// the 32-bit view, physically below Software\Wow6432Node.
const std::u16string kStart = u"SOFTWARE\\Search";
const std::u16string kStart32 = u"SOFTWARE\\Wow6432Node\\Search";

void text(const std::u16string& below, const std::u16string& value) {
    sim::regSetString(HKEY_LOCAL_MACHINE, below.empty() ? kStart32 : kStart32 + u"\\" + below, u"Dir", value);
}

}  // namespace

class RegValueSearch : public SimTest {
protected:
    WString search(bool recurse) {
        HkeyHolder start;
        EXPECT_EQ(start.Open(HKEY_LOCAL_MACHINE, kStart.c_str(), KEY_READ), ERROR_SUCCESS);
        WString out(u"unchanged");
        FindRegValue(start.get(), u"Dir", out, recurse, 0);
        return out;
    }
};

TEST_F(RegValueSearch, HolderKeepsOneKeyAtATime) {
    sim::regCreateKey(HKEY_LOCAL_MACHINE, kStart32 + u"\\A");
    HkeyHolder holder;
    EXPECT_FALSE(holder);
    EXPECT_EQ(holder.Open(HKEY_LOCAL_MACHINE, kStart.c_str(), KEY_READ), ERROR_SUCCESS);
    EXPECT_EQ(holder.Open(HKEY_LOCAL_MACHINE, (kStart + u"\\A").c_str(), KEY_READ), ERROR_SUCCESS);
    EXPECT_EQ(sim::openRegHandles(), 1u) << "the key held before is closed";
    EXPECT_EQ(holder.Open(HKEY_LOCAL_MACHINE, (kStart + u"\\Missing").c_str(), KEY_READ), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(holder);
    EXPECT_EQ(sim::openRegHandles(), 0u);
}

TEST_F(RegValueSearch, ValueOfTheStartKey) {
    const std::u16string chars259(259, u'x');
    const std::u16string chars260(260, u'y');
    struct Case {
        const char* what;
        std::function<void()> setup;
        std::u16string flat;       // found without recursion
        std::u16string recursive;  // found with recursion
    } cases[] = {
        {"one trailing backslash removed", [] { text(u"", u"C:\\Creo\\"); }, u"C:\\Creo", u"C:\\Creo"},
        {"of two, one stays", [] { text(u"", u"C:\\Creo\\\\"); }, u"C:\\Creo\\", u"C:\\Creo\\"},
        {"a drive root keeps its backslash", [] { text(u"", u"C:\\"); }, u"C:\\", u"C:\\"},
        {"cut at the first NUL", [] { text(u"", std::u16string(u"C:\\A\0C:\\B", 9)); }, u"C:\\A", u"C:\\A"},
        {"taken unexpanded, whatever its type",
         [] { sim::regSetString(HKEY_LOCAL_MACHINE, kStart32, u"Dir", u"%ProgramFiles%\\PTC", REG_EXPAND_SZ); },
         u"%ProgramFiles%\\PTC", u"%ProgramFiles%\\PTC"},
        {"259 characters and NUL: 520 bytes fit", [&] { text(u"", chars259); }, chars259, chars259},
        {"260 characters without NUL fit",
         [&] { sim::regSetValue(HKEY_LOCAL_MACHINE, kStart32, u"Dir", REG_SZ, sim::utf16Bytes(chars260, false)); },
         chars260, chars260},
        {"260 characters and NUL do not fit: the subkeys answer",
         [&] {
             text(u"", chars260);
             text(u"Sub", u"C:\\Sub");
         },
         u"unchanged", u"C:\\Sub"},
        {"an empty value counts as missing",
         [] {
             text(u"", u"");
             text(u"Sub", u"C:\\Sub");
         },
         u"unchanged", u"C:\\Sub"},
        {"a backslash alone is a root and stays", [] { text(u"", u"\\"); }, u"\\", u"\\"},
        {"no value anywhere", [] { sim::regCreateKey(HKEY_LOCAL_MACHINE, kStart32 + u"\\Sub\\Deeper"); },
         u"unchanged", u"unchanged"},
    };
    for (const auto& c : cases) {
        sim::reset();
        c.setup();
        EXPECT_EQ(search(false).str(), c.flat) << c.what;
        EXPECT_EQ(search(true).str(), c.recursive) << c.what;
    }
}

TEST_F(RegValueSearch, WhichSubkeySuppliesTheValue) {
    // The longest name a key can have.
    const std::u16string longest = u"A" + std::u16string(254, u'n');
    struct Case {
        const char* what;
        std::vector<std::pair<std::u16string, std::u16string>> values;  // key below the start, value
        std::u16string found;
    } cases[] = {
        {"the last subkey in enumeration order that finds one", {{u"B", u"C:\\B"}, {u"a", u"C:\\A"}}, u"C:\\B"},
        {"a find deeper down counts for its subkey", {{u"A", u"C:\\A"}, {u"B\\B1\\B2", u"C:\\B2"}}, u"C:\\B2"},
        {"a later subkey without a find keeps the earlier find", {{u"A\\A1", u"C:\\A1"}, {u"B\\B1", u""}}, u"C:\\A1"},
        {"a subkey's own value hides its subtree", {{u"A", u"C:\\A"}, {u"A\\A1", u"C:\\A1"}}, u"C:\\A"},
        {"the start key's own value hides every subkey", {{u"", u"C:\\Start"}, {u"A", u"C:\\A"}}, u"C:\\Start"},
        {"a name of 255 characters before a find", {{longest, u""}, {u"B", u"C:\\B"}}, u"C:\\B"},
    };
    for (const auto& c : cases) {
        sim::reset();
        for (const auto& [below, value] : c.values) text(below, value);
        EXPECT_EQ(search(true).str(), c.found) << c.what;
    }

    sim::reset();
    text(u"A", u"C:\\A");
    text(u"A\\A1", u"C:\\A1");
    search(true);
    EXPECT_EQ(callsWith("RegOpenKeyExW", u"A1"), 0u) << "below a found value nothing is opened";
}

TEST_F(RegValueSearch, SubkeysThatCannotBeReadAreSkipped) {
    struct Case {
        const char* what;
        std::function<void()> fault;
        std::u16string found;
    } cases[] = {
        {"a subkey that does not open", [] { sim::regDenyAccess(HKEY_LOCAL_MACHINE, kStart32 + u"\\C", KEY_QUERY_VALUE); },
         u"C:\\B"},
        {"a value that cannot be read", [] { sim::failCallWithArg("RegQueryValueExW", u"Dir", ERROR_ACCESS_DENIED); },
         u"unchanged"},
        {"an enumeration that fails ends its branch", [] { sim::failNthCall("RegEnumKeyW", 2, ERROR_KEY_DELETED); },
         u"C:\\A"},
    };
    for (const auto& c : cases) {
        sim::reset();
        text(u"A", u"C:\\A");
        text(u"B", u"C:\\B");
        text(u"C", u"C:\\C");
        c.fault();
        EXPECT_EQ(search(true).str(), c.found) << c.what;
    }
}

TEST_F(RegValueSearch, SubkeysAreReadInTheViewOfTheStartKey) {
    // The same tree in both views of a WOW64 process, with different values at
    // each depth below the start key.
    for (const std::u16string software : {u"SOFTWARE\\", u"SOFTWARE\\Wow6432Node\\"}) {
        const std::u16string tag = software.size() > 9 ? u"32" : u"64";
        sim::regSetString(HKEY_LOCAL_MACHINE, software + u"Search\\A", u"Other", u"");
        sim::regSetString(HKEY_LOCAL_MACHINE, software + u"Search\\A\\A1\\A2", u"Dir", u"C:\\deep " + tag);
    }
    denyMachineWrites();  // read access is all a search needs

    HkeyHolder start64;
    ASSERT_EQ(start64.Open(HKEY_LOCAL_MACHINE, kStart.c_str(), KEY_READ | KEY_WOW64_64KEY), ERROR_SUCCESS);
    WString out;
    FindRegValue(start64.get(), u"Dir", out, true, KEY_WOW64_64KEY);
    EXPECT_EQ(out.str(), u"C:\\deep 64") << "every key below a 64-bit start key is opened in the 64-bit view";

    EXPECT_EQ(search(true).str(), u"C:\\deep 32");
}

class FileSearch : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        sim::fsWriteFile(u"C:\\F1\\y.exe", "");
        sim::fsWriteFile(u"C:\\F2\\x.bat", "");
        sim::fsCreateFolder(u"C:\\F3\\x.bat");
    }
};

TEST_F(FileSearch, FolderOrderFirstThenFileOrder) {
    struct Case {
        std::u16string folders, files;
        int position;
        std::u16string folder;
    } cases[] = {
        {u"C:\\F1\\\\;C:\\F2", u"x.bat;y.exe", 2, u"C:\\F1"},
        {u"C:\\F2;C:\\F1", u"x.bat;y.exe", 1, u"C:\\F2"},
        {u"C:\\F1", u";y.exe", 2, u"C:\\F1"},
        {u"C:\\F1", u"x.bat;;y.exe", 3, u"C:\\F1"},
        {u";;C:\\nowhere;;C:\\F1;", u"y.exe;", 1, u"C:\\F1"},
        {u"C:\\F3", u"x.bat", 1, u"C:\\F3"},  // a folder of that name passes too
        {u"c:\\f2\\", u"X.BAT", 1, u"c:\\f2"},
        {u"\"C:\\F1\"; C:\\F1", u"y.exe", 0, u"unchanged"},  // quotes and blanks belong to the item
        {u"C:\\nowhere", u"x.bat;y.exe", 0, u"unchanged"},
        {u"", u"y.exe", 0, u"unchanged"},
        {u"C:\\F1", u"", 0, u"unchanged"},
        {u";", u";", 0, u"unchanged"},
    };
    for (const auto& c : cases) {
        WString folder(u"unchanged");
        EXPECT_EQ(FindFileInDirs(c.folders, c.files, folder), c.position) << utf8(c.folders) << " / " << utf8(c.files);
        EXPECT_EQ(folder.str(), c.folder) << utf8(c.folders) << " / " << utf8(c.files);
    }
}

TEST_F(FileSearch, PathsTested) {
    WString folder;
    sim::clearCalls();
    EXPECT_EQ(FindFileInDirs(u"\\\\;C:\\F2\\", u"y.exe;;x.bat", folder), 3);
    std::vector<std::u16string> tested;
    for (const auto& c : sim::calls())
        if (c.fn == "GetFileAttributesW") tested.push_back(c.arg);
    EXPECT_EQ(tested, (std::vector<std::u16string>{u"\\y.exe", u"\\x.bat", u"C:\\F2\\y.exe", u"C:\\F2\\x.bat"}))
        << "a folder of backslashes only becomes empty; every file name is tried in a folder before the next";
}
