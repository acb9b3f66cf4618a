// The local SQL Server instances as the choices of the server combo box.
#include "database_server/sorrelane.h"

#include "support/entry_guard.h"
#include "support/handles.h"
#include "support/installer_log.h"
#include "support/lst.h"
#include "support/registry.h"
#include "support/wow64.h"
#include "win/win.h"

namespace {

constexpr const char16_t* kLabel = u"EnumerateInstances";
constexpr const char16_t* kComboProperty = u"DBS_SERVER";
constexpr const char16_t* kDefaultInstance = u"MSSQLSERVER";
constexpr const char16_t* kComboQuery = u"SELECT * FROM `ComboBox` WHERE `Property`='DBS_SERVER'";
// A NetBIOS computer name has at most 15 characters.
constexpr DWORD kComputerNameChars = 16;

// The installer's "ComputerName", or Windows' own name when the installer cannot
// give it. Empty when neither is available.
WString localComputerName(MSIHANDLE install) {
    WString name;
    if (guGetProperty(install, u"ComputerName", name) == ERROR_SUCCESS) return name;
    char16_t buffer[kComputerNameChars] = {};
    DWORD chars = kComputerNameChars;
    if (!win::GetComputerNameW(buffer, &chars)) {
        // What the buffer holds after a failure is no name; nothing is used.
        gvLogMessage(install, u"Could not retrieve local computer name!", kLabel, win::GetLastError());
        return name;
    }
    name = std::u16string(buffer, chars < kComputerNameChars ? chars : kComputerNameChars - 1);
    return name;
}

// Reads SQL Server's list of installed instances through `key` in the view
// that `access` selects; true when it lists at least one.
bool readInstances(Registry& key, REGSAM access, Lst<WString>& names) {
    return key.Open(u"Microsoft", u"Microsoft SQL Server", access, false) &&
           key.GetMultiString(u"InstalledInstances", names) && names.count > 0;
}

void removeOldRows(MSIHANDLE view) {
    for (;;) {
        MsiHandle row;
        if (win::MsiViewFetch(view, row.put()) != ERROR_SUCCESS) return;
        if (win::MsiViewModify(view, MSIMODIFY_DELETE, row.get()) != ERROR_SUCCESS) return;
    }
}

}  // namespace

static UINT enumerateInstances(MSIHANDLE install) {
    const WString computer = localComputerName(install);
    if (computer.empty()) return ERROR_INSTALL_FAILURE;

    Lst<WString> names;
    Registry sqlServer;
    bool found = readInstances(sqlServer, KEY_READ, names) ||
                 (gbIsWow64() && readInstances(sqlServer, KEY_READ | KEY_WOW64_64KEY, names));
    if (!found) {
        gvLogMessage(install, u"No supported local SQL Server instances found.", kLabel, 0);
        return ERROR_SUCCESS;
    }

    gbSetProperty(install, u"LOCALSQLSERVER", u"1");

    MsiHandle database(win::MsiGetActiveDatabase(install));
    MsiHandle view;
    if (win::MsiDatabaseOpenViewW(database.get(), kComboQuery, view.put()) == ERROR_SUCCESS &&
        win::MsiViewExecute(view.get(), 0) == ERROR_SUCCESS)
        removeOldRows(view.get());
    gvLogMessage(install, u"Enumerating local SQL Server instances...", kLabel, 0);

    // Last name first; each row keeps the name's position in SQL Server's list.
    while (names.count > 0) {
        const WString name = names.RemoveTail();
        gvLogMessage(install, name.c_str(), kLabel, 0);
        MsiHandle row(win::MsiCreateRecord(4));
        win::MsiRecordSetStringW(row.get(), 1, kComboProperty);
        win::MsiRecordSetInteger(row.get(), 2, names.count + 1);
        if (win::lstrcmpiW(name.c_str(), kDefaultInstance) == 0) {
            win::MsiRecordSetStringW(row.get(), 3, kDefaultInstance);
            win::MsiRecordSetStringW(row.get(), 4, u"(default)");
        } else {
            const std::u16string value = computer.str() + u"\\" + name.str();
            win::MsiRecordSetStringW(row.get(), 3, value.c_str());
            win::MsiRecordSetStringW(row.get(), 4, name.c_str());
        }
        win::MsiViewModify(view.get(), MSIMODIFY_INSERT_TEMPORARY, row.get());
    }

    win::MsiViewClose(view.get());
    return ERROR_SUCCESS;
}

extern "C" UINT WINAPI EnumerateInstances(MSIHANDLE install) {
    return guRunGuarded(install, kLabel, enumerateInstances);
}
