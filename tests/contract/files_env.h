// File content and a scratch folder for the file-system contract tests: the
// simulated file system on the host, a folder below the user's local
// application data on Windows.
#pragma once

#include <string>

#include "contract_env.h"

#ifndef _WIN32
#include "sim/files.h"
#endif

namespace contract {

#ifdef _WIN32
inline void writeFile(const std::u16string& path, const std::string& content) {
    HANDLE file = ::CreateFileW(win::wc(path.c_str()), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    ::CloseHandle(file);
}
inline std::string readFile(const std::u16string& path) {
    HANDLE file = ::CreateFileW(win::wc(path.c_str()), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    char buffer[4096];
    DWORD read = 0;
    ::ReadFile(file, buffer, sizeof buffer, &read, nullptr);
    ::CloseHandle(file);
    return std::string(buffer, read);
}
// Gives a file a second name (a hard link) in another folder, with its own file name.
inline void hardLink(const std::u16string& file, const std::u16string& folder) {
    const std::u16string link = folder + file.substr(file.find_last_of(u'\\'));
    ASSERT_TRUE(::CreateHardLinkW(win::wc(link.c_str()), win::wc(file.c_str()), nullptr));
}
// A file in the folder of this test program (the programs it starts lie there).
inline std::wstring besideThisProgram(const wchar_t* name) {
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self);
    return path.substr(0, path.find_last_of(L'\\') + 1) + name;
}
#else
inline void writeFile(const std::u16string& path, const std::string& content) { sim::fsWriteFile(path, content); }
inline std::string readFile(const std::u16string& path) {
    auto content = sim::fsReadFile(path);
    return content ? *content : "<missing>";
}
inline void hardLink(const std::u16string& file, const std::u16string& folder) { sim::fsHardLink(file, folder); }
#endif

// Removes a folder with everything in it, through the API under test.
inline void removeTree(const std::u16string& path) {
    WIN32_FIND_DATAW found;
    HANDLE search = win::FindFirstFileW((path + u"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::u16string name(win::foundName(found));
            if (name == u"." || name == u"..") continue;
            std::u16string child = path + u"\\" + name;
            win::SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                removeTree(child);
            } else {
                win::DeleteFileW(child.c_str());
            }
        } while (win::FindNextFileW(search, &found));
        win::FindClose(search);
    }
    win::RemoveDirectoryW(path.c_str());
}

// A fresh empty folder for one test, below the local application data.
class FilesTest : public Test {
protected:
    void SetUp() override {
        Test::SetUp();
        char16_t local[MAX_PATH] = {};
        ASSERT_EQ(win::SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, local), S_OK);
        root = std::u16string(local) + u"\\VaultContractFiles";
        removeTree(root);
        ASSERT_TRUE(win::CreateDirectoryW(root.c_str(), nullptr));
    }
    void TearDown() override {
        removeTree(root);
        Test::TearDown();
    }
    std::u16string at(const std::u16string& rest) const { return root + u"\\" + rest; }
    std::u16string root;
};

}  // namespace contract
