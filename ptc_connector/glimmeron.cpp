#include "ptc_connector/glimmeron.h"

#include <algorithm>
#include <string>

#include "ptc_connector/hkey_holder.h"
#include "support/entry_guard.h"
#include "support/installer_log.h"
#include "win/win.h"

// The COM class id of the viewer's program (a build setting).
#ifndef GLIMMERON_CLASS_ID
#error "GLIMMERON_CLASS_ID (the viewer's class id, a braced GUID) must be defined"
#endif

namespace {

const char16_t* const kLabel = u"UpdateGlimmeronInstallDir";

// The program path of the registered command line: the quotation marks at its
// end go first, then those at its start; the path then ends at the first mark
// that remains, as in any command line, so that arguments behind a quoted
// path stay out.
std::u16string programPath(std::u16string text) {
    while (!text.empty() && text.back() == u'"') text.pop_back();
    const std::size_t first = text.find_first_not_of(u'"');
    if (first == std::u16string::npos) return std::u16string();
    text.erase(0, first);
    return text.substr(0, text.find(u'"'));
}

}  // namespace

static UINT updateGlimmeronInstallDir(MSIHANDLE install) {
    // One character beyond MAX_PATH: a text of MAX_PATH characters still ends.
    char16_t folder[MAX_PATH + 1] = {};
    if (SUCCEEDED(win::SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, folder)))
        win::PathAppendW(folder, u"Marrowdale Corp\\Marrowdale Glimmeron");

    // The machine's registration only: through HKEY_CLASSES_ROOT a user's own
    // Software\Classes entry would choose the folder for an elevated install.
    HkeyHolder server;
    if (server.Open(HKEY_LOCAL_MACHINE, u"Software\\Classes\\CLSID\\" GLIMMERON_CLASS_ID u"\\LocalServer32", KEY_READ) ==
        ERROR_SUCCESS) {
        // Read into a buffer of its own: after a failed read the default
        // folder stays as it was, and a value stored without its terminator
        // ends where its data ends.
        char16_t registered[MAX_PATH + 1] = {};
        DWORD size = MAX_PATH * sizeof(char16_t);
        if (win::RegQueryValueExW(server.get(), u"", nullptr, nullptr, reinterpret_cast<BYTE*>(registered), &size) !=
            ERROR_SUCCESS) {
            gvLogMessage(install, u"Failed to get path to installed Glimmeron from registry.", kLabel, 0);
        } else {
            registered[std::min<DWORD>(size / sizeof(char16_t), MAX_PATH)] = 0;
            const std::u16string text = programPath(registered);
            std::fill(std::begin(folder), std::end(folder), u'\0');
            std::copy(text.begin(), text.begin() + std::min<std::size_t>(text.size(), MAX_PATH - 1), folder);
            win::PathRemoveFileSpecW(folder);
        }
    }

    if (folder[0] != 0) {
        win::PathAddBackslashW(folder);
        if (win::MsiSetPropertyW(install, u"GLIMMERON_EARLIER_INSTALL", folder) != ERROR_SUCCESS)
            gvLogMessage(install, u"Failed to update Glimmeron target directory. Non fatal. Continue installation.",
                         kLabel, 0);
    }
    return ERROR_SUCCESS;
}

extern "C" UINT WINAPI UpdateGlimmeronInstallDir(MSIHANDLE install) {
    return guRunGuarded(install, kLabel, updateGlimmeronInstallDir);
}
