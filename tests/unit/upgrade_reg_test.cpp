// Migration of the older generation's registry trees and per-user folders.
#include "upgrade/upgrade_reg.h"

#include <functional>

#include "sim/files.h"
#include "test_support.h"
#include "win/win.h"

namespace {

using Lines = std::vector<std::u16string>;

// Physical paths: the helpers run as a 32-bit process on 64-bit Windows.
const std::u16string kLmOld = u"SOFTWARE\\Wow6432Node\\TULVAR\\Vantrel";
// The parent of the older product key. It is removed when left empty, and kept when it still holds
// another product.
const std::u16string kLmOldParent = u"SOFTWARE\\Wow6432Node\\TULVAR";
// The current machine key, also on the physical 32-bit path. The kCu paths below have no
// redirection, because the current-user tree has no Wow6432Node.
const std::u16string kLmProduct = u"SOFTWARE\\Wow6432Node\\Marrowdale\\Applications\\Fennicor Veltrane";
const std::u16string kLmOldPolicies = u"SOFTWARE\\Wow6432Node\\Policies\\TULVAR\\Vantrel";
const std::u16string kLmPolicies = u"SOFTWARE\\Wow6432Node\\Policies\\MARROWDALE\\MARROWDALE VYX";
const std::u16string kCuOld = u"SOFTWARE\\TULVAR\\Vantrel";
const std::u16string kCuProduct = u"Software\\Marrowdale\\Applications\\Fennicor Veltrane";
const std::u16string kCuOldPolicies = u"SOFTWARE\\Policies\\TULVAR\\Vantrel";
const std::u16string kCuPolicies = u"SOFTWARE\\Policies\\MARROWDALE\\MARROWDALE VYX";

// The tests use these as the simulated local and roaming application-data folders without setting
// them. kOlder and kCurrent are appended to them with their leading backslash.
const std::u16string kLocal = u"C:\\Users\\tester\\AppData\\Local";
const std::u16string kRoaming = u"C:\\Users\\tester\\AppData\\Roaming";
const std::u16string kOlder = u"\\TULVAR\\Vantrel";
const std::u16string kCurrent = u"\\MARROWDALE\\MARROWDALE VYX";

// Writes the status in decimal, building the digits from the right: 1021 gives 1, 2, 0, 1 →
// "1021". A status of 0 gives "0". E_FAIL read as a DWORD gives 2147500037.
std::u16string line(const std::u16string& text, DWORD code = 0) {
    std::u16string digits = code ? u"" : u"0";
    for (DWORD c = code; c; c /= 10) digits.insert(digits.begin(), static_cast<char16_t>(u'0' + c % 10));
    return u"UpgradeReg: (" + digits + u") " + text;
}

// The order is fixed: machine keys, user keys, registry summary, local folder, roaming folder. A
// failure stops the run at the step that failed.
const Lines kAllGood = {line(u"Upgrading HKLM entries..."), line(u"Upgrading HKCU entries..."),
                        line(u"Successfully upgraded registry!"),
                        line(u"Successfully upgraded local appdata folder!"),
                        line(u"Successfully upgraded appdata folder!")};

}  // namespace

class UpgradeRegTest : public SimTest {
protected:
    void TearDown() override {
        // Every FindFirstFile search must be closed, including after failures.
        EXPECT_EQ(sim::openFindHandles(), 0u) << "searches left open";
        SimTest::TearDown();
    }
};

// With nothing older present, nothing current is created: no product keys, no policies key, no
// folders and no CreateDirectoryW call.
TEST_F(UpgradeRegTest, NothingOlderAnywhere) {
    EXPECT_EQ(UpgradeReg(session), 0u);
    EXPECT_EQ(sim::logLines(), kAllGood);
    EXPECT_FALSE(sim::regKeyExists(HKEY_LOCAL_MACHINE, kLmProduct));
    EXPECT_FALSE(sim::regKeyExists(HKEY_CURRENT_USER, kCuProduct));
    EXPECT_FALSE(sim::regKeyExists(HKEY_CURRENT_USER, kCuPolicies));
    EXPECT_FALSE(sim::fsExists(kLocal + u"\\MARROWDALE"));
    EXPECT_FALSE(sim::fsExists(kRoaming + u"\\MARROWDALE"));
    EXPECT_EQ(sim::callCount("CreateDirectoryW"), 0u);
}

// For each root, older values and subkeys merge into the current key, and a value already there
// wins. Here Location keeps "C:\\Current", and the current policies DWORD 0 beats the older 1.
TEST_F(UpgradeRegTest, BothRootsMergeIntoTheCurrentKeysAndTheOlderTreesGo) {
    for (auto [root, old, product, oldPolicies, policies] :
         {std::tuple{HKEY_LOCAL_MACHINE, kLmOld, kLmProduct, kLmOldPolicies, kLmPolicies},
          std::tuple{HKEY_CURRENT_USER, kCuOld, kCuProduct, kCuOldPolicies, kCuPolicies}}) {
        sim::regSetString(root, old, u"Location", u"C:\\Older");
        sim::regSetString(root, old, u"Language", u"de");
        sim::regSetString(root, old + u"\\Vaults\\V1", u"ShellRoot", u"C:\\Vault");
        sim::regSetString(root, product, u"Location", u"C:\\Current");
        sim::regSetDword(root, oldPolicies, u"NoUpdate", 1);
        sim::regSetDword(root, policies, u"NoUpdate", 0);
    }
    // The older maker's key holds another product under the machine root only.
    sim::regSetString(HKEY_LOCAL_MACHINE, kLmOldParent + u"\\Other", u"X", u"x");

    EXPECT_EQ(UpgradeReg(session), 0u);
    EXPECT_EQ(sim::logLines(), kAllGood);
    for (auto [root, old, product, oldPolicies, policies] :
         {std::tuple{HKEY_LOCAL_MACHINE, kLmOld, kLmProduct, kLmOldPolicies, kLmPolicies},
          std::tuple{HKEY_CURRENT_USER, kCuOld, kCuProduct, kCuOldPolicies, kCuPolicies}}) {
        EXPECT_EQ(sim::regString(root, product, u"Location"), u"C:\\Current") << "current values stay";
        EXPECT_EQ(sim::regString(root, product, u"Language"), u"de");
        EXPECT_EQ(sim::regString(root, product + u"\\Vaults\\V1", u"ShellRoot"), u"C:\\Vault");
        // The DWORD 0 is stored as four zero bytes.
        EXPECT_EQ(sim::regValue(root, policies, u"NoUpdate")->data, (std::vector<BYTE>{0, 0, 0, 0}));
        EXPECT_FALSE(sim::regKeyExists(root, old));
        EXPECT_FALSE(sim::regKeyExists(root, oldPolicies));
        // The parent of the older policies key had no other children, so it is removed as well.
        EXPECT_FALSE(sim::regKeyExists(root, oldPolicies.substr(0, oldPolicies.rfind(u'\\'))))
            << "the older policies parent had nothing else";
    }
    // The machine's older parent keeps "Other". The user's older parent had nothing else and is
    // removed.
    EXPECT_TRUE(sim::regKeyExists(HKEY_LOCAL_MACHINE, kLmOldParent + u"\\Other")) << "a parent with others stays";
    EXPECT_FALSE(sim::regKeyExists(HKEY_CURRENT_USER, u"SOFTWARE\\TULVAR"));
}

TEST_F(UpgradeRegTest, AMachineFailureLeavesTheUserUntouched) {
    sim::regSetString(HKEY_LOCAL_MACHINE, kLmOld, u"V", u"v");
    sim::regSetString(HKEY_CURRENT_USER, kCuOld, u"V", u"v");
    sim::fsWriteFile(kLocal + kOlder + u"\\a.txt", "a");
    // Refusing subkey creation under Wow6432Node stops the current machine key from being created.
    // The run ends with status 5 before the user keys and the folders are touched.
    sim::regDenyAccess(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Wow6432Node", KEY_CREATE_SUB_KEY);

    EXPECT_EQ(UpgradeReg(session), static_cast<UINT>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(sim::logLines(), (Lines{line(u"Upgrading HKLM entries..."), line(u"Failed to upgrade HKLM entries!", 5)}));
    EXPECT_TRUE(sim::regKeyExists(HKEY_LOCAL_MACHINE, kLmOld)) << "a failed copy keeps its older tree";
    EXPECT_TRUE(sim::regKeyExists(HKEY_CURRENT_USER, kCuOld));
    EXPECT_FALSE(sim::regKeyExists(HKEY_CURRENT_USER, kCuProduct));
    EXPECT_TRUE(sim::fsExists(kLocal + kOlder + u"\\a.txt"));
}

// Each row forces one failure. The expected log is the machine line followed by the row's tail,
// and the status is the failing code except in the last row.
TEST_F(UpgradeRegTest, RegistryFailuresOfTheSteps) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        Lines tail;
        UINT status;
        std::u16string olderKept;  // an older machine tree that must stay
    } cases[] = {
        {"older parent not writable, no older key",
         [] { sim::regDenyAccess(HKEY_LOCAL_MACHINE, kLmOldParent, KEY_SET_VALUE); },
         {line(u"Failed to upgrade HKLM entries!", 5)}, 5, {}},
        {"older tree not deletable",
         [] {
             sim::regSetString(HKEY_CURRENT_USER, kCuOld + u"\\Locked", u"V", u"v");
             // The copy succeeds, but the older tree cannot be deleted. The machine step has
             // already passed, which is why the tail starts with the user line.
             sim::regDenyAccess(HKEY_CURRENT_USER, kCuOld + u"\\Locked", DELETE);
         },
         {line(u"Upgrading HKCU entries..."), line(u"Failed to upgrade HKCU entries!", 5)}, 5, {}},
        {"policies copy fails",
         [] {
             sim::regSetDword(HKEY_CURRENT_USER, kCuOldPolicies, u"P", 1);
             // Only the creation of the current policies key fails. Its status, 1021, is passed
             // through unchanged.
             sim::failCallWithArg("RegCreateKeyExW", u"MARROWDALE VYX", 1021);
         },
         {line(u"Upgrading HKCU entries..."), line(u"Failed to upgrade HKCU entries!", 1021)}, 1021, {}},
        // A read that ends early is no copy: the older tree stays.
        {"subkey listing fails",
         [] {
             sim::regSetString(HKEY_LOCAL_MACHINE, kLmOld + u"\\Sub", u"V", u"v");
             // Listing the subkeys fails with 8 before the copy is complete. The older machine
             // tree must remain.
             sim::failCall("RegEnumKeyExW", ERROR_NOT_ENOUGH_MEMORY);
         },
         {line(u"Failed to upgrade HKLM entries!", 8)}, 8, kLmOld},
        // A status that the installer reads as "skip the rest" must not end a failed migration.
        {"a value vanishes between its size query and its fetch",
         [] {
             sim::regSetString(HKEY_LOCAL_MACHINE, kLmOld, u"V", u"v");
             // The second RegEnumValueW call, the fetch after the size query, reports 259. The log
             // shows 259, but the action answers 1603.
             sim::failNthCall("RegEnumValueW", 2, ERROR_NO_MORE_ITEMS);
         },
         {line(u"Failed to upgrade HKLM entries!", 259)}, 1603, kLmOld},
    };
    for (const auto& c : cases) {
        // Fresh state for every row, so forced failures do not carry over.
        sim::reset();
        session = sim::newSession();
        c.arrange();
        EXPECT_EQ(UpgradeReg(session), c.status) << c.what;
        Lines expected{line(u"Upgrading HKLM entries...")};
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(sim::logLines(), expected) << c.what;
        if (!c.olderKept.empty()) {
            EXPECT_TRUE(sim::regKeyExists(HKEY_LOCAL_MACHINE, c.olderKept)) << c.what;
        }
        // Only for the policies row: a failed policies copy must leave the older policies tree in
        // place.
        if (std::string(c.what) == "policies copy fails") {
            EXPECT_TRUE(sim::regKeyExists(HKEY_CURRENT_USER, kCuOldPolicies)) << "a failed copy keeps its older tree";
        }
    }
}

// A missing key, or a missing parent, counts as success. Deleting a key that has subkeys without
// wholeTree is refused. A trailing backslash is accepted, and wholeTree removes the subkeys too.
TEST_F(UpgradeRegTest, DeleteRegKey) {
    sim::regSetString(HKEY_CURRENT_USER, u"Software\\P\\Leaf", u"V", u"v");
    sim::regSetString(HKEY_CURRENT_USER, u"Software\\P\\Branch\\Twig", u"V", u"v");
    struct Case {
        const char16_t* path;
        bool wholeTree;
        LONG status;
        const char16_t* gone;
    } cases[] = {
        {u"Software\\P\\Missing", true, ERROR_SUCCESS, nullptr},
        {u"Software\\Nope\\Missing", false, ERROR_SUCCESS, nullptr},
        {u"Software\\P\\Branch", false, ERROR_ACCESS_DENIED, nullptr},
        {u"Software\\P\\Leaf\\", false, ERROR_SUCCESS, u"Software\\P\\Leaf"},
        {u"Software\\P\\Branch", true, ERROR_SUCCESS, u"Software\\P\\Branch"},
    };
    for (const auto& c : cases) {
        // Rows run in order on one tree. The third row leaves Branch in place, because it still
        // has Twig, and the fifth row then removes it.
        EXPECT_EQ(DeleteRegKey(HKEY_CURRENT_USER, c.path, c.wholeTree), c.status) << utf8(c.path);
        if (c.gone) {
            EXPECT_FALSE(sim::regKeyExists(HKEY_CURRENT_USER, c.gone)) << utf8(c.path);
        }
    }
    // Deleting the children leaves their parent Software\\P in place.
    EXPECT_TRUE(sim::regKeyExists(HKEY_CURRENT_USER, u"Software\\P"));
    // 9 + 260 characters is longer than MAX_PATH. The result is ERROR_FILENAME_EXCED_RANGE instead
    // of acting on a shortened key.
    EXPECT_EQ(DeleteRegKey(HKEY_CURRENT_USER, (u"Software\\" + std::u16string(MAX_PATH, u'k')).c_str(), true),
              ERROR_FILENAME_EXCED_RANGE)
        << "a key path is never cut";
}

// In both folders, older files and nested folders move into the current folder and keep their
// attributes. A current file of the same name keeps its content, and the older folder is deleted
// even when it holds read-only files.
TEST_F(UpgradeRegTest, FoldersMoveAndCurrentFilesStay) {
    for (const auto& base : {kLocal, kRoaming}) {
        sim::fsWriteFile(base + kOlder + u"\\A.txt", "older A");
        sim::fsWriteFile(base + kOlder + u"\\S\\B.txt", "older B");
        sim::fsWriteFile(base + kOlder + u"\\S\\E\\deep.txt", "deep");
        sim::fsWriteFile(base + kOlder + u"\\locked.txt", "ro", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
        // This name differs from current.INI only in case. The names are treated as one, so the
        // current file's content and name are kept.
        sim::fsWriteFile(base + kOlder + u"\\Current.ini", "older ini", FILE_ATTRIBUTE_READONLY);
        sim::fsWriteFile(base + kCurrent + u"\\current.INI", "current ini");
    }
    // Another entry under the roaming older parent keeps that parent. The local older parent is
    // removed once it is empty.
    sim::fsCreateFolder(kRoaming + u"\\TULVAR\\Other");

    EXPECT_EQ(UpgradeReg(session), 0u);
    EXPECT_EQ(sim::logLines(), kAllGood);
    for (const auto& base : {kLocal, kRoaming}) {
        const std::u16string cur = base + kCurrent;
        EXPECT_EQ(sim::fsReadFile(cur + u"\\A.txt"), "older A");
        EXPECT_EQ(sim::fsReadFile(cur + u"\\S\\B.txt"), "older B");
        EXPECT_EQ(sim::fsReadFile(cur + u"\\S\\E\\deep.txt"), "deep");
        EXPECT_EQ(sim::fsReadFile(cur + u"\\locked.txt"), "ro");
        EXPECT_EQ(sim::fsAttributes(cur + u"\\locked.txt"),
                  static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
        EXPECT_EQ(sim::fsReadFile(cur + u"\\Current.ini"), "current ini") << "the current file keeps its content";
        EXPECT_EQ(sim::fsList(cur), (std::vector<std::u16string>{u"A.txt", u"current.INI", u"locked.txt", u"S"}));
        EXPECT_FALSE(sim::fsExists(base + kOlder)) << "the read-only older copy was deleted too";
    }
    EXPECT_FALSE(sim::fsExists(kLocal + u"\\TULVAR"));
    EXPECT_EQ(sim::fsList(kRoaming + u"\\TULVAR"), std::vector<std::u16string>{u"Other"});
}

TEST_F(UpgradeRegTest, OnlyTheCurrentFolderPresent) {
    sim::fsWriteFile(kLocal + kCurrent + u"\\a.txt", "a");
    sim::fsCreateFolder(kLocal + u"\\TULVAR");
    // Clearing the calls limits the counts below to this one MoveAppDataFolder call.
    sim::clearCalls();
    EXPECT_EQ(MoveAppDataFolder(CSIDL_LOCAL_APPDATA, u"TULVAR\\Vantrel", u"MARROWDALE\\MARROWDALE VYX"), 0u);
    // With no older subfolder to move, the empty older parent is kept and nothing is created,
    // moved or deleted.
    EXPECT_TRUE(sim::fsExists(kLocal + u"\\TULVAR"));
    EXPECT_EQ(sim::fsList(kLocal + kCurrent), std::vector<std::u16string>{u"a.txt"});
    for (const char* fn : {"CreateDirectoryW", "MoveFileW", "RemoveDirectoryW", "DeleteFileW"})
        EXPECT_EQ(sim::callCount(fn), 0u) << fn;
}

// A path-not-found answer from the folder lookup means "nothing to move" and counts as success.
// Any other failure yields its Win32 code, or the HRESULT itself, and stops the run.
TEST_F(UpgradeRegTest, SpecialFolderLookups) {
    struct Case {
        const char* what;
        int csidl;
        HRESULT result;
        Lines tail;
        UINT status;
        const char16_t* path = nullptr;  // answered in place of `result`
    } cases[] = {
        {"local folder missing", CSIDL_LOCAL_APPDATA, HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND),
         {line(u"Successfully upgraded local appdata folder!"), line(u"Successfully upgraded appdata folder!")}, 0},
        {"local folder not found", CSIDL_LOCAL_APPDATA, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
         {line(u"Failed to rename local appdata subfolder!", 2)}, 2},
        {"local lookup fails", CSIDL_LOCAL_APPDATA, E_FAIL,
         {line(u"Failed to rename local appdata subfolder!", 2147500037u)}, 2147500037u},
        {"roaming lookup denied", CSIDL_APPDATA, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED),
         {line(u"Successfully upgraded local appdata folder!"), line(u"Failed to rename appdata subfolder!", 5)}, 5},
        // The lookup does not create a missing special folder.
        {"roaming folder not there", CSIDL_APPDATA, S_OK,
         {line(u"Successfully upgraded local appdata folder!"), line(u"Failed to rename appdata subfolder!", 2)}, 2,
         u"C:\\Users\\tester\\AppData\\Gone"},
    };
    for (const auto& c : cases) {
        sim::reset();
        session = sim::newSession();
        // The lookup succeeds with a path to a folder that does not exist. The step must fail with
        // 2 and must not create the folder.
        if (c.path) {
            sim::setFolderPath(c.csidl, c.path);
        } else {
            sim::setFolderResult(c.csidl, c.result);
        }
        EXPECT_EQ(UpgradeReg(session), c.status) << c.what;
        // The first three lines of kAllGood are the registry lines, which come before any folder
        // step.
        Lines expected(kAllGood.begin(), kAllGood.begin() + 3);
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(sim::logLines(), expected) << c.what;
        if (c.path) {
            EXPECT_FALSE(sim::fsExists(c.path)) << c.what;
        }
    }
}

// Where the older data cannot be carried over whole, the step fails and the
// older folder keeps what was not moved.
TEST_F(UpgradeRegTest, FolderFailuresKeepTheOlderData) {
    const std::u16string older = kLocal + kOlder;
    const std::u16string current = kLocal + kCurrent;
    struct Case {
        const char* what;
        std::function<void()> arrange;
        DWORD status;
        std::vector<std::u16string> olderLeft;  // below the older folder afterwards
    } cases[] = {
        {"neither moved nor copied",
         [&] {
             sim::fsLockFile(older + u"\\b.txt");
             sim::failCallWithArg("CopyFileW", older + u"\\b.txt", ERROR_SHARING_VIOLATION);
         },
         ERROR_SHARING_VIOLATION, {u"b.txt", u"c.txt"}},
        {"a file where the current folder has a folder",
         [&] { sim::fsCreateFolder(current + u"\\b.txt"); }, ERROR_ALREADY_EXISTS,
         {u"a.txt", u"b.txt", u"c.txt"}},
        {"a folder where the current folder has a file",
         [&] {
             sim::fsWriteFile(older + u"\\d\\x.txt", "x");
             sim::fsWriteFile(current + u"\\d", "file");
         },
         ERROR_ALREADY_EXISTS, {u"a.txt", u"b.txt", u"c.txt", u"d"}},
        {"a target path longer than a path buffer",
         [&] {
             // Segments of 21 characters are added until the path is at least 240 long. The target
             // path is 11 characters longer than the source, so the file's target of at least 260
             // characters leaves no room for the terminator.
             std::u16string deep = older;
             while (deep.size() < MAX_PATH - 20) deep += u"\\" + std::u16string(20, u'z');
             sim::fsWriteFile(deep + u"\\long.txt", "long");
         },
         ERROR_FILENAME_EXCED_RANGE, {u"a.txt", u"b.txt", u"c.txt", std::u16string(20, u'z')}},
        {"a file on the current folder's path",
         [&] { sim::fsWriteFile(kLocal + u"\\MARROWDALE", "file"); }, ERROR_PATH_NOT_FOUND,
         {u"a.txt", u"b.txt", u"c.txt"}},
        {"a target folder beyond the folder creation limit",
         [&] {
             // Its files fit a path buffer; the folder itself cannot be created.
             const std::u16string name(251 - current.size() - 1, u'z');
             // The target folder path is exactly 251 characters, over the MAX_PATH - 12 = 248
             // limit of CreateDirectoryW. Its file's target, at 257 characters, still fits a
             // MAX_PATH buffer.
             sim::fsWriteFile(older + u"\\" + name + u"\\f.txt", "f");
         },
         ERROR_FILENAME_EXCED_RANGE, {u"a.txt", u"b.txt", u"c.txt", std::u16string(251 - current.size() - 1, u'z')}},
        {"an older folder that cannot be listed",
         [&] {
             sim::fsWriteFile(older + u"\\d\\x.txt", "x");
             // Only the search inside the subfolder d is refused. The top-level files are still
             // left in place.
             sim::failCallWithArg("FindFirstFileW", older + u"\\d\\*", ERROR_ACCESS_DENIED);
         },
         ERROR_ACCESS_DENIED, {u"a.txt", u"b.txt", u"c.txt", u"d"}},
        {"a target folder that cannot be created",
         [&] { sim::failCallWithArg("CreateDirectoryW", kLocal + u"\\MARROWDALE", ERROR_ACCESS_DENIED); },
         ERROR_ACCESS_DENIED, {u"a.txt", u"b.txt", u"c.txt"}},
    };
    for (const auto& c : cases) {
        sim::reset();
        session = sim::newSession();
        for (const char16_t* name : {u"a.txt", u"b.txt", u"c.txt"})
            sim::fsWriteFile(older + u"\\" + name, utf8(name));
        c.arrange();
        EXPECT_EQ(UpgradeReg(session), c.status) << c.what;
        EXPECT_EQ(sim::logLines().back(), line(u"Failed to rename local appdata subfolder!", c.status)) << c.what;
        EXPECT_EQ(sim::fsList(older), c.olderLeft) << c.what;
        for (const auto& name : c.olderLeft) {
            // Only the five-character names are the three files; the longer entries are folders
            // and are not read.
            if (name.size() == 5) {
                EXPECT_EQ(sim::fsReadFile(older + u"\\" + name), utf8(name)) << c.what;
            }
        }
        // Every failure path must close its search.
        EXPECT_EQ(sim::openFindHandles(), 0u) << c.what;
    }
}

TEST_F(UpgradeRegTest, MovedWhenPossibleCopiedOtherwise) {
    // Open in another program: it cannot be moved or deleted, but it can be read.
    sim::fsWriteFile(kLocal + kOlder + u"\\open.log", "log");
    // A file open in another program cannot be moved, but it can be read. It is copied into the
    // current folder and stays in the older one, while plain.txt is moved.
    sim::fsLockFile(kLocal + kOlder + u"\\open.log");
    sim::fsWriteFile(kLocal + kOlder + u"\\plain.txt", "plain");
    EXPECT_EQ(UpgradeReg(session), 0u);
    EXPECT_EQ(sim::fsReadFile(kLocal + kCurrent + u"\\open.log"), "log");
    EXPECT_EQ(sim::fsReadFile(kLocal + kCurrent + u"\\plain.txt"), "plain");
    EXPECT_EQ(sim::fsList(kLocal + kOlder), std::vector<std::u16string>{u"open.log"}) << "only the open file stays";
}

TEST_F(UpgradeRegTest, AnEmptySpecialFolderPathIsNoFolder) {
    // Appended to an empty path the names would be relative to the current folder.
    sim::failCall("SHGetFolderPathW", S_FALSE);
    EXPECT_EQ(MoveAppDataFolder(CSIDL_LOCAL_APPDATA, u"TULVAR\\Vantrel", u"MARROWDALE\\MARROWDALE VYX"),
              static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    // No GetFileAttributesW call means no path relative to the current folder was ever checked.
    EXPECT_EQ(sim::callCount("GetFileAttributesW"), 0u);
}

// Codes wrapped by HRESULT_FROM_WIN32 are unwrapped. E_INVALIDARG carries 87,
// ERROR_INVALID_PARAMETER, and E_FAIL carries no Win32 code, so it is returned as is.
TEST_F(UpgradeRegTest, AFailedFolderLookupAnswersItsWin32Code) {
    const struct {
        HRESULT result;
        DWORD code;
    } cases[] = {
        {HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), ERROR_ACCESS_DENIED},
        {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), ERROR_FILE_NOT_FOUND},
        {E_FAIL, 0x80004005u},  // no Win32 code inside: the HRESULT itself
        {E_INVALIDARG, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        sim::failNthCall("SHGetFolderPathW", 1, c.result);
        EXPECT_EQ(MoveAppDataFolder(CSIDL_LOCAL_APPDATA, u"TULVAR\\Vantrel", u"MARROWDALE\\MARROWDALE VYX"), c.code)
            << std::hex << c.result;
    }
}

TEST_F(UpgradeRegTest, SpecialFolderPathTooLongForTheOlderName) {
    // The base path is 251 characters long. Cut to 259 it still fits a MAX_PATH buffer, but adding
    // the 15-character older name does not.
    const std::u16string base = u"C:\\" + std::u16string(MAX_PATH - 12, u'p');
    sim::setFolderPath(CSIDL_LOCAL_APPDATA, base.substr(0, MAX_PATH - 1));
    sim::fsCreateFolder(base.substr(0, MAX_PATH - 1));
    EXPECT_EQ(MoveAppDataFolder(CSIDL_LOCAL_APPDATA, u"TULVAR\\Vantrel", u"MARROWDALE\\MARROWDALE VYX"),
              static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
}

TEST_F(UpgradeRegTest, CreateDirectoryTreeCreatesEachMissingPrefix) {
    sim::clearCalls();
    EXPECT_EQ(CreateDirectoryTree(u"C:\\Users\\u\\Data"), 0u);
    std::vector<std::u16string> created;
    for (const auto& c : sim::calls())
        if (c.fn == "CreateDirectoryW") created.push_back(c.arg);
    EXPECT_EQ(created, (std::vector<std::u16string>{u"C:\\Users\\u", u"C:\\Users\\u\\Data"}));
    EXPECT_TRUE(sim::fsIsFolder(u"C:\\Users\\u\\Data"));

    // A path that already exists, with a trailing backslash, counts as success.
    EXPECT_EQ(CreateDirectoryTree(u"C:\\Users\\u\\Data\\"), 0u) << "an existing path";
    // An unknown drive root cannot be created, so the call answers ERROR_PATH_NOT_FOUND.
    EXPECT_EQ(CreateDirectoryTree(u"Q:\\x"), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    // A path of 259 characters fits a buffer with its terminator, but appending a backslash would
    // need 261.
    EXPECT_EQ(CreateDirectoryTree((u"C:\\" + std::u16string(MAX_PATH - 4, u'x')).c_str()),
              static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE))
        << "no room for the trailing backslash";
}

TEST_F(UpgradeRegTest, CreateDirectoryTreeOnANetworkPathStartsBelowTheShare) {
    // A redirected application-data folder: the server and the share are no folders to create.
    sim::fsCreateFolder(u"\\\\files\\profiles\\u");
    sim::clearCalls();
    EXPECT_EQ(CreateDirectoryTree(u"\\\\files\\profiles\\u\\AppData\\New"), 0u);
    std::vector<std::u16string> created;
    for (const auto& c : sim::calls())
        if (c.fn == "CreateDirectoryW") created.push_back(c.arg);
    EXPECT_EQ(created, (std::vector<std::u16string>{u"\\\\files\\profiles\\u\\AppData",
                                                   u"\\\\files\\profiles\\u\\AppData\\New"}));
    EXPECT_TRUE(sim::fsIsFolder(u"\\\\files\\profiles\\u\\AppData\\New"));
    // When the share itself does not exist, nothing can be created below it.
    EXPECT_EQ(CreateDirectoryTree(u"\\\\files\\missing\\x"), static_cast<DWORD>(ERROR_PATH_NOT_FOUND))
        << "a share that does not exist";
}

TEST_F(UpgradeRegTest, ACurrentFileIsNeverReplaced) {
    // The existence test misses the current file; the copy must not replace it.
    sim::fsWriteFile(kLocal + kOlder + u"\\b.txt", "older");
    sim::fsWriteFile(kLocal + kCurrent + u"\\b.txt", "current");
    // The attribute query on the current file is refused, so the existence test misses it. The
    // copy must still fail with ERROR_FILE_EXISTS, and both files keep their content.
    sim::failCallWithArg("GetFileAttributesW", kLocal + kCurrent + u"\\b.txt", ERROR_ACCESS_DENIED);
    EXPECT_EQ(UpgradeReg(session), static_cast<UINT>(ERROR_FILE_EXISTS));
    EXPECT_EQ(sim::fsReadFile(kLocal + kCurrent + u"\\b.txt"), "current");
    EXPECT_EQ(sim::fsReadFile(kLocal + kOlder + u"\\b.txt"), "older");
}
