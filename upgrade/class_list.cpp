// The COM class registration list of the running package.
#include "upgrade/class_list.h"

#include <string>
#include <vector>

#include "support/entry_guard.h"
#include "support/handles.h"
#include "support/installer_log.h"
#include "support/text.h"
#include "win/win.h"

namespace {

constexpr const char16_t* kLabel = u"GetUpgradeRegValues";
constexpr const char16_t* kProperty = u"UpgradeRegVals";
constexpr const char16_t* kQuery =
    u"SELECT Class.CLSID, Class.Context, File.File From Class, File Where File.Component_ = Class.Component_";

// Reads a text whole with the installer's size protocol: a first try into a
// buffer of MAX_PATH characters, and when the text needs more, one more read
// into a buffer of the size the installer answered.
template <typename Read>
UINT readWhole(Read read, std::u16string& out) {
    std::vector<char16_t> buffer(MAX_PATH, 0);
    DWORD chars = static_cast<DWORD>(buffer.size());
    UINT status = read(buffer.data(), &chars);
    if (status == ERROR_MORE_DATA) {
        buffer.assign(static_cast<std::size_t>(chars) + 1, 0);
        chars = static_cast<DWORD>(buffer.size());
        status = read(buffer.data(), &chars);
    }
    if (status == ERROR_SUCCESS) out.assign(buffer.data(), chars < buffer.size() ? chars : buffer.size() - 1);
    return status;
}

UINT readField(MSIHANDLE record, UINT field, std::u16string& out) {
    return readWhole(
        [&](char16_t* buffer, DWORD* chars) { return win::MsiRecordGetStringW(record, field, buffer, chars); }, out);
}

// The value of a LocalServer32 or LocalServer key is a command line: a path
// with a blank in it stands in quotation marks there, or "C:\Program Files\x\s.exe"
// could start "C:\Program.exe". Other contexts hold a bare path.
std::u16string serverValue(const std::u16string& context, const std::u16string& path) {
    const bool commandLine =
        sameIgnoringAsciiCase(context, u"LocalServer32") || sameIgnoringAsciiCase(context, u"LocalServer");
    if (commandLine && path.find_first_of(u" \t") != std::u16string::npos) return u"\"" + path + u"\"";
    return path;
}

// Appends the item of one fetched row to list. A row whose server file has no
// path gives no item; a row that cannot be read whole gives none either, and
// says so in the log, so that no cut text ever reaches the registry.
void appendItem(MSIHANDLE install, MSIHANDLE row, MSIHANDLE format, std::u16string& list) {
    std::u16string classId, context, fileKey, path;
    UINT status = readField(row, 1, classId);
    if (status == ERROR_SUCCESS) status = readField(row, 2, context);
    if (status == ERROR_SUCCESS) status = readField(row, 3, fileKey);
    if (status == ERROR_SUCCESS) status = win::MsiRecordSetStringW(format, 0, (u"[!" + fileKey + u"]").c_str());
    if (status == ERROR_SUCCESS)
        status = readWhole(
            [&](char16_t* buffer, DWORD* chars) { return win::MsiFormatRecordW(install, format, buffer, chars); },
            path);
    if (status != ERROR_SUCCESS) {
        gvLogMessage(install, u"Failed to read a class registration; it is left out.", kLabel, status);
        return;
    }
    if (path.empty()) return;
    list += u"CLSID\\" + classId + u"\\" + context + u"|" + serverValue(context, path) + u"*";
}

}  // namespace

static UINT getUpgradeRegValues(MSIHANDLE install) {
    std::u16string list;

    MsiHandle database(win::MsiGetActiveDatabase(install));
    if (!database) {
        gvLogMessage(install, u"Failed to open active database.", kLabel, ERROR_INVALID_HANDLE);
        return ERROR_INVALID_HANDLE;
    }
    MsiHandle view;
    UINT status = win::MsiDatabaseOpenViewW(database.get(), kQuery, view.put());
    if (status == ERROR_SUCCESS) status = win::MsiViewExecute(view.get(), 0);
    if (status != ERROR_SUCCESS) {
        gvLogMessage(install, u"Failed to query install database.", kLabel, status);
        return status;
    }

    MsiHandle format(win::MsiCreateRecord(1));
    for (;;) {
        MsiHandle row;
        status = win::MsiViewFetch(view.get(), row.put());
        if (status != ERROR_SUCCESS) break;
        appendItem(install, row.get(), format.get(), list);
    }

    if (status != ERROR_NO_MORE_ITEMS) {
        gvLogMessage(install, u"Failed to retreive data from MSI database.", kLabel, status);
        return status;
    }
    status = win::MsiSetPropertyW(install, kProperty, list.c_str());
    gvLogMessage(install,
                 status == ERROR_SUCCESS ? u"Successfully set property UpgradeRegVals in MSI database."
                                         : u"Failed to set property UpgradeRegVals in MSI database.",
                 kLabel, status);
    return status;
}

extern "C" UINT WINAPI GetUpgradeRegValues(MSIHANDLE install) {
    return guRunGuarded(install, kLabel, getUpgradeRegValues);
}
