// A custom action of the end-to-end tests: logs the combo-box rows of
// DBS_SERVER that the running installation holds, one line per row in the
// order of their Order column: "LogComboBoxRows: (0) Property|Order|Value|Text".
#include <string>

#include "support/installer_log.h"
#include "win/win.h"

namespace {

// Reads one field in two calls. A zero count first yields ERROR_MORE_DATA and the length, then a
// buffer one larger is filled. Any other first answer gives an empty string, and a failed second
// call gives "?".
std::u16string field(MSIHANDLE record, UINT index) {
    char16_t empty[1] = {0};
    DWORD size = 0;
    if (win::MsiRecordGetStringW(record, index, empty, &size) != ERROR_MORE_DATA) return u"";
    std::u16string text(size + 1, u'\0');
    DWORD capacity = size + 1;
    if (win::MsiRecordGetStringW(record, index, text.data(), &capacity) != ERROR_SUCCESS) return u"?";
    // capacity comes back as the length without the terminator, which trims the spare character.
    text.resize(capacity);
    return text;
}

}  // namespace

extern "C" UINT WINAPI LogComboBoxRows(MSIHANDLE install) {
    const char16_t* label = u"LogComboBoxRows";
    MSIHANDLE database = win::MsiGetActiveDatabase(install);
    MSIHANDLE view = 0;
    UINT status = win::MsiDatabaseOpenViewW(
        database,
        u"SELECT `Property`, `Order`, `Value`, `Text` FROM `ComboBox` WHERE `Property`='DBS_SERVER' ORDER BY `Order`",
        &view);
    // The view is executed only when it opened. Either failure is logged with its status.
    if (status == ERROR_SUCCESS) status = win::MsiViewExecute(view, 0);
    if (status != ERROR_SUCCESS) {
        gvLogMessage(install, u"no view on the ComboBox table", label, status);
    } else {
        MSIHANDLE record = 0;
        int rows = 0;
        // Each fetched row is logged as its four columns joined by "|" and then closed. The loop
        // ends on the first status other than ERROR_SUCCESS.
        while (win::MsiViewFetch(view, &record) == ERROR_SUCCESS) {
            gvLogMessage(install,
                         (field(record, 1) + u"|" + field(record, 2) + u"|" + field(record, 3) + u"|" +
                          field(record, 4))
                             .c_str(),
                         label, 0);
            win::MsiCloseHandle(record);
            ++rows;
        }
        const std::string count = std::to_string(rows);
        gvLogMessage(install, (u"rows: " + std::u16string(count.begin(), count.end())).c_str(), label, 0);
        win::MsiViewClose(view);
    }
    // Both handles are closed on either path. The action always returns ERROR_SUCCESS, so logging
    // never stops the installation.
    win::MsiCloseHandle(view);
    win::MsiCloseHandle(database);
    return ERROR_SUCCESS;
}
