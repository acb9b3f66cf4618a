// Prints the current user's local and roaming application-data folders, one a
// line, as SHGetFolderPathW answers them in this Wine prefix: the tests put
// files where the custom actions will look. Output is UTF-16LE; the exit code
// is 1 when a folder cannot be resolved.
#include <windows.h>

#include <initializer_list>

#include "win/shell.h"

int main() {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    for (int csidl : {CSIDL_LOCAL_APPDATA, CSIDL_APPDATA}) {
        char16_t path[MAX_PATH] = {};
        if (win::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK) return 1;
        DWORD length = 0, written = 0;
        while (path[length]) ++length;
        path[length++] = u'\n';
        if (!WriteFile(out, path, length * sizeof(char16_t), &written, nullptr)) return 1;
    }
    return 0;
}
