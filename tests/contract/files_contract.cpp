// Files and folders: the calls that move a per-user folder tree.
#include <algorithm>
#include <vector>

#include "files_env.h"

using contract::FilesTest;

namespace {

// A failed call answers FALSE and leaves its reason in GetLastError.
DWORD failure(BOOL answer) { return answer ? ERROR_SUCCESS : win::GetLastError(); }

// Known Wine deviation: Wine reports FILE_ATTRIBUTE_ARCHIVE on every file, also
// after SetFileAttributesW has cleared it; the bit is left out there.
DWORD attributes(const std::u16string& path) {
    // Pins down the Windows file and folder calls, each test working below the fixture's root
    // folder, creating files with contract::writeFile and checking both the returned value and
    // GetLastError. failure turns a BOOL answer into an error code, attributes reads attributes
    // with Wine's archive bit masked, and listing runs a FindFirstFileW/FindNextFileW search and
    // reports why it stopped. Other Wine deviations are skipped through onWine. Tests that set
    // read-only attributes set them back to FILE_ATTRIBUTE_NORMAL before they end.
    DWORD a = win::GetFileAttributesW(path.c_str());
    if (contract::onWine() && a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_ARCHIVE)) {
        a &= ~static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE);
        // Example: Wine's ARCHIVE | READONLY becomes READONLY, and a lone ARCHIVE becomes NORMAL,
        // as Windows reports a file with no other attributes.
        if (!a) a = FILE_ATTRIBUTE_NORMAL;
    }
    return a;
}

std::vector<std::u16string> listing(const std::u16string& pattern, DWORD& status) {
    std::vector<std::u16string> names;
    WIN32_FIND_DATAW found;
    HANDLE search = win::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        status = win::GetLastError();
        return names;
    }
    do {
        names.push_back(win::foundName(found));
    } while (win::FindNextFileW(search, &found));
    // After a completed search this is the error the last FindNextFileW left, ERROR_NO_MORE_FILES
    // when all went well; the EXPECT below counts against the calling test.
    status = win::GetLastError();
    EXPECT_TRUE(win::FindClose(search));
    return names;
}

}  // namespace

class FilesContract : public FilesTest {};

TEST_F(FilesContract, AttributesOfFilesAndFolders) {
    contract::writeFile(at(u"plain.txt"), "x");
    ASSERT_TRUE(win::CreateDirectoryW(at(u"Sub").c_str(), nullptr));

    ASSERT_TRUE(win::SetFileAttributesW(at(u"plain.txt").c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(attributes(at(u"plain.txt")), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL))
        << "a file without other attributes reports FILE_ATTRIBUTE_NORMAL";
    // The attributes are set through the upper-case name and read back through the lower-case one.
    ASSERT_TRUE(win::SetFileAttributesW(at(u"PLAIN.TXT").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(attributes(at(u"plain.txt")), static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN))
        << "names are case-insensitive";
    EXPECT_TRUE(win::GetFileAttributesW(at(u"Sub").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    // A trailing backslash still names the folder.
    EXPECT_TRUE(win::GetFileAttributesW(at(u"Sub\\").c_str()) & FILE_ATTRIBUTE_DIRECTORY);

    struct Case {
        const char16_t* path;
        DWORD error;
    } missing[] = {
        {u"nothing.txt", ERROR_FILE_NOT_FOUND},
        {u"no-folder\\nothing.txt", ERROR_PATH_NOT_FOUND},
    };
    // A missing file and a missing folder on the way give different errors, from both the reading
    // and the setting call.
    for (const auto& c : missing) {
        win::SetLastError(0);
        EXPECT_EQ(win::GetFileAttributesW(at(c.path).c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(win::GetLastError(), c.error);
        EXPECT_EQ(failure(win::SetFileAttributesW(at(c.path).c_str(), FILE_ATTRIBUTE_NORMAL)), c.error);
    }
    win::SetFileAttributesW(at(u"plain.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(FilesContract, CreateAndRemoveFolders) {
    EXPECT_EQ(failure(win::CreateDirectoryW(at(u"A").c_str(), nullptr)), ERROR_SUCCESS);
    // The existing folder is found under the other case.
    EXPECT_EQ(failure(win::CreateDirectoryW(at(u"a").c_str(), nullptr)), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(failure(win::CreateDirectoryW(at(u"B\\C").c_str(), nullptr)), static_cast<DWORD>(ERROR_PATH_NOT_FOUND))
        << "only the last folder is created";
    contract::writeFile(at(u"A\\f.txt"), "x");
    // A file of that name blocks the folder just as a folder would.
    EXPECT_EQ(failure(win::CreateDirectoryW(at(u"A\\f.txt").c_str(), nullptr)),
              static_cast<DWORD>(ERROR_ALREADY_EXISTS));

    EXPECT_EQ(failure(win::RemoveDirectoryW(at(u"A").c_str())), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
    // RemoveDirectoryW on a file fails with ERROR_DIRECTORY, on a missing name with
    // ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(failure(win::RemoveDirectoryW(at(u"A\\f.txt").c_str())), static_cast<DWORD>(ERROR_DIRECTORY));
    EXPECT_EQ(failure(win::RemoveDirectoryW(at(u"Z").c_str())), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(win::DeleteFileW(at(u"A\\f.txt").c_str()));
    EXPECT_EQ(failure(win::RemoveDirectoryW(at(u"A").c_str())), ERROR_SUCCESS);
    EXPECT_EQ(win::GetFileAttributesW(at(u"A").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(FilesContract, SearchAFolder) {
    contract::writeFile(at(u"b.txt"), "12345");
    contract::writeFile(at(u"a.dat"), "");
    ASSERT_TRUE(win::CreateDirectoryW(at(u"Sub").c_str(), nullptr));

    WIN32_FIND_DATAW found;
    // The * pattern matches every entry, . and .. included.
    HANDLE search = win::FindFirstFileW(at(u"*").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    std::vector<std::u16string> names;
    bool sawSub = false;
    do {
        std::u16string name(win::foundName(found));
        names.push_back(name);
        if (name == u"b.txt") {
            // b.txt holds the five bytes "12345".
            EXPECT_EQ(found.nFileSizeLow, 5u);
            EXPECT_FALSE(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
        }
        if (name == u"Sub") sawSub = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    } while (win::FindNextFileW(search, &found));
    EXPECT_EQ(win::GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(win::FindClose(search));
    EXPECT_TRUE(sawSub);
    // Search order is not fixed, so names are sorted first; code-unit order puts "Sub" (S is 0x53)
    // before "a.dat" (a is 0x61).
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::u16string>{u".", u"..", u"Sub", u"a.dat", u"b.txt"}))
        << "a folder below a drive root lists . and .. too";

    DWORD status = 0;
    EXPECT_EQ(listing(at(u"*.txt"), status), std::vector<std::u16string>{u"b.txt"});
    struct Case {
        const char16_t* pattern;
        DWORD error;
    } failures[] = {
        {u"*.none", ERROR_FILE_NOT_FOUND},
        {u"missing\\*", ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : failures) {
        EXPECT_TRUE(listing(at(c.pattern), status).empty());
        // The pattern's first code unit is printed as a number, 42 for * and 109 for m, to tell
        // the cases apart.
        EXPECT_EQ(status, c.error) << "pattern " << static_cast<int>(c.pattern[0]);
    }
}

TEST_F(FilesContract, MoveCopyAndDeleteFiles) {
    contract::writeFile(at(u"old.txt"), "older");
    contract::writeFile(at(u"cur.txt"), "current");
    ASSERT_TRUE(win::CreateDirectoryW(at(u"Dir").c_str(), nullptr));

    // MoveFileW does not replace an existing target and answers ERROR_ALREADY_EXISTS, while
    // CopyFileW with bFailIfExists TRUE answers ERROR_FILE_EXISTS: two codes for the same
    // situation.
    EXPECT_EQ(failure(win::MoveFileW(at(u"old.txt").c_str(), at(u"cur.txt").c_str())),
              static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(failure(win::CopyFileW(at(u"old.txt").c_str(), at(u"cur.txt").c_str(), TRUE)),
              static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_EQ(contract::readFile(at(u"cur.txt")), "current") << "a refused move or copy keeps the target";
    EXPECT_EQ(failure(win::MoveFileW(at(u"none.txt").c_str(), at(u"x.txt").c_str())),
              static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(failure(win::MoveFileW(at(u"old.txt").c_str(), at(u"nodir\\x.txt").c_str())),
              static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

    ASSERT_TRUE(win::SetFileAttributesW(at(u"old.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(failure(win::MoveFileW(at(u"old.txt").c_str(), at(u"Dir\\moved.txt").c_str())), ERROR_SUCCESS)
        << "a read-only file can be moved";
    EXPECT_EQ(win::GetFileAttributesW(at(u"old.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(contract::readFile(at(u"Dir\\moved.txt")), "older");
    EXPECT_EQ(attributes(at(u"Dir\\moved.txt")), static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))
        << "attributes move with the file";

    EXPECT_EQ(failure(win::CopyFileW(at(u"Dir\\moved.txt").c_str(), at(u"copy.txt").c_str(), TRUE)), ERROR_SUCCESS);
    EXPECT_EQ(contract::readFile(at(u"copy.txt")), "older");
    EXPECT_TRUE(attributes(at(u"copy.txt")) & FILE_ATTRIBUTE_READONLY) << "attributes are copied";
    // CopyFileW refuses a folder as source.
    EXPECT_EQ(failure(win::CopyFileW(at(u"Dir").c_str(), at(u"dircopy").c_str(), FALSE)),
              static_cast<DWORD>(ERROR_ACCESS_DENIED));

    EXPECT_EQ(failure(win::DeleteFileW(at(u"copy.txt").c_str())), static_cast<DWORD>(ERROR_ACCESS_DENIED))
        << "a read-only file is not deleted";
    // Once read-only is cleared, copying with bFailIfExists FALSE overwrites copy.txt.
    ASSERT_TRUE(win::SetFileAttributesW(at(u"copy.txt").c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(failure(win::CopyFileW(at(u"cur.txt").c_str(), at(u"copy.txt").c_str(), FALSE)), ERROR_SUCCESS);
    EXPECT_EQ(contract::readFile(at(u"copy.txt")), "current");
    EXPECT_EQ(failure(win::DeleteFileW(at(u"copy.txt").c_str())), ERROR_SUCCESS);
    // The second delete finds nothing.
    EXPECT_EQ(failure(win::DeleteFileW(at(u"copy.txt").c_str())), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // DeleteFileW does not remove folders.
    EXPECT_EQ(failure(win::DeleteFileW(at(u"Dir").c_str())), static_cast<DWORD>(ERROR_ACCESS_DENIED));

    // Known Wine deviation: Wine replaces a read-only or hidden target.
    if (!contract::onWine()) {
        EXPECT_EQ(failure(win::CopyFileW(at(u"cur.txt").c_str(), at(u"Dir\\moved.txt").c_str(), FALSE)),
                  static_cast<DWORD>(ERROR_ACCESS_DENIED))
            << "a read-only target is not replaced";
        EXPECT_EQ(contract::readFile(at(u"Dir\\moved.txt")), "older");
    }
    win::SetFileAttributesW(at(u"Dir\\moved.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(FilesContract, MoveAFolderWithItsFiles) {
    ASSERT_TRUE(win::CreateDirectoryW(at(u"Src").c_str(), nullptr));
    ASSERT_TRUE(win::CreateDirectoryW(at(u"Src\\Deep").c_str(), nullptr));
    contract::writeFile(at(u"Src\\Deep\\f.txt"), "f");
    // MoveFileW moves a folder together with its subfolders and files.
    EXPECT_EQ(failure(win::MoveFileW(at(u"Src").c_str(), at(u"Dst").c_str())), ERROR_SUCCESS);
    EXPECT_EQ(contract::readFile(at(u"Dst\\Deep\\f.txt")), "f");
    EXPECT_EQ(win::GetFileAttributesW(at(u"Src").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(FilesContract, PathsOfMaxPathCharactersOrMore) {
    // Without the \\?\ prefix a new folder's path leaves room for an 8.3 name
    // (MAX_PATH - 12 characters with the terminator) and other paths are limited
    // to MAX_PATH. Known Wine deviation: Wine has neither limit.
    std::u16string path = root;
    // Each round adds a backslash and 30 characters; creation must succeed while the path is under
    // MAX_PATH - 12 = 248, and on Windows the first longer one must fail and ends the loop.
    // Example: a root of 40 characters gives 71, 102, ..., 226, then 257, the first path checked
    // for failure. On Wine nothing is checked past 248 and the loop runs until the path reaches
    // MAX_PATH + 20.
    while (path.size() < MAX_PATH + 20) {
        path += u"\\" + std::u16string(30, u'd');
        DWORD status = failure(win::CreateDirectoryW(path.c_str(), nullptr));
        if (path.size() < MAX_PATH - 12) {
            ASSERT_EQ(status, ERROR_SUCCESS);
        } else if (!contract::onWine()) {
            EXPECT_EQ(status, static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
            // Nothing can exist below the folder that was refused.
            EXPECT_EQ(win::GetFileAttributesW((path + u"\\f.txt").c_str()), INVALID_FILE_ATTRIBUTES);
            break;
        }
    }
}

TEST_F(FilesContract, ExistenceOfANameInAFolder) {
    ASSERT_TRUE(win::CreateDirectoryW(at(u"bin").c_str(), nullptr));
    ASSERT_TRUE(win::CreateDirectoryW(at(u"bin\\proe2001.bat").c_str(), nullptr));
    ASSERT_TRUE(win::CreateDirectoryW(at(u"With Blank").c_str(), nullptr));
    contract::writeFile(at(u"With Blank\\proe.exe"), "");
    struct Case {
        std::u16string path;
        bool exists;
    } cases[] = {
        {at(u"With Blank") + u"\\proe.exe", true},
        {at(u"bin") + u"\\proe2001.bat", true},  // a folder of that name
        {at(u"bin") + u"\\proe.exe", false},
        {u"\"" + at(u"With Blank") + u"\"\\proe.exe", false},  // quotes are no part of a path
        {at(u"nowhere") + u"\\proe.exe", false},
    };
    // Existence is judged only by GetFileAttributesW not failing, so a folder counts as much as a
    // file; the message prints the expected flag.
    for (const auto& c : cases)
        EXPECT_EQ(win::GetFileAttributesW(c.path.c_str()) != INVALID_FILE_ATTRIBUTES, c.exists) << c.exists;
}
