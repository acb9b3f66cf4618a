// Shell special folders: the looked-up path function and the item-identifier-list road.
#include "contract_env.h"

class SpecialFolderContract : public contract::Test {
protected:
    // Looks SHGetSpecialFolderPathW up by name in Shell32.dll. A missing export yields null, which
    // the tests assert against.
    win::SHGetSpecialFolderPathWFn pathFn() {
        HMODULE shell = win::LoadLibraryW(u"Shell32.dll");
        return win::procAs<win::SHGetSpecialFolderPathWFn>(win::GetProcAddress(shell, "SHGetSpecialFolderPathW"));
    }
    // The path of a folder through its item identifier list; false when it has none.
    bool pathByList(int folder, std::u16string& path) {
        // Gets the folder's identifier list, converts it to a file-system path, then frees the
        // list through the shell allocator. path gets whatever stayed in the zeroed buffer.
        PIDLIST_ABSOLUTE list = nullptr;
        HRESULT hr = win::SHGetSpecialFolderLocation(nullptr, folder, &list);
        EXPECT_TRUE(SUCCEEDED(hr)) << std::hex << hr;
        if (FAILED(hr)) return false;
        char16_t buffer[MAX_PATH + 1] = {};
        BOOL ok = win::SHGetPathFromIDListW(list, buffer);
        IMalloc* allocator = nullptr;
        EXPECT_TRUE(SUCCEEDED(win::SHGetMalloc(&allocator)));
        if (allocator) {
            allocator->Free(list);
            allocator->Release();
        }
        path = buffer;
        return ok != FALSE;
    }
};

TEST_F(SpecialFolderContract, BothRoadsAgreeOnAFileSystemFolder) {
    auto fn = pathFn();
    ASSERT_NE(fn, nullptr);
    for (int folder : {CSIDL_APPDATA, CSIDL_LOCAL_APPDATA}) {
        char16_t buffer[MAX_PATH + 1] = {};
        // Arguments are owner window, buffer, folder and FALSE for "do not create".
        ASSERT_TRUE(fn(nullptr, buffer, folder, FALSE)) << folder;
        std::u16string direct = buffer, byList;
        EXPECT_GT(direct.size(), 3u);
        ASSERT_TRUE(pathByList(folder, byList)) << folder;
        EXPECT_EQ(byList, direct) << folder;
    }
}

TEST_F(SpecialFolderContract, VirtualFolderHasNoPath) {
    auto fn = pathFn();
    ASSERT_NE(fn, nullptr);
    char16_t buffer[MAX_PATH + 1] = {};
    EXPECT_FALSE(fn(nullptr, buffer, CSIDL_DRIVES, FALSE));
    std::u16string path;
    // The location lookup succeeds and passes its check, so the false result comes from the path
    // conversion alone.
    EXPECT_FALSE(pathByList(CSIDL_DRIVES, path)) << "the computer folder has an identifier list but no path";
}
