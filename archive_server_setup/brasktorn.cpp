#include "archive_server_setup/brasktorn.h"

#include <string>
#include <vector>

#include "archive_server_setup/archive_server_settings.h"
#include "archive_server_setup/program_start.h"
#include "support/entry_guard.h"
#include "support/installer_log.h"
#include "support/settings_light.h"
#include "support/split.h"
#include "support/text.h"
#include "win/win.h"

namespace {

constexpr const char16_t* kWizard = u"Vornacle.exe";
constexpr std::size_t kFields = 10;

// Starts the wizard and waits; the wizard's exit code, or 1603 after logging a
// start that failed. The log line names the program only, never its arguments.
UINT runWizard(MSIHANDLE install, const char16_t* label, const std::u16string& wizard,
               const std::vector<std::u16string>& arguments) {
    const int result = StartProgramAndWait(wizard, arguments);
    if (result != kNotStarted) return static_cast<UINT>(result);
    const std::u16string text =
        u"Could not spawn '" + wizard + u"' to start the archive server configuration wizard.";
    gvLogMessage(install, text.c_str(), label, win::GetLastError());
    return ERROR_INSTALL_FAILURE;
}

// A wizard path that would be looked up through the current drive or folder is never started.
bool refuseRelative(MSIHANDLE install, const char16_t* label, const std::u16string& wizard, const char16_t* why) {
    if (IsFullPath(wizard)) return false;
    const std::u16string text = u"The archive server configuration wizard '" + wizard + u"' has no full path (" +
                                why + u"); it is not started.";
    gvLogMessage(install, text.c_str(), label, ERROR_INSTALL_FAILURE);
    return true;
}

constexpr const char16_t* kSetupLabel = u"SetupArchiveServer";
constexpr const char16_t* kSilentLabel = u"SetupArchiveServerSilent";

}  // namespace

static UINT setupArchiveServer(MSIHANDLE install) {
    const char16_t* label = kSetupLabel;
    SettingsLight settings;
    const std::u16string wizard = settings.GetPath(7).str() + kWizard;
    if (refuseRelative(install, label, wizard, u"the install folder of the product is not known"))
        return ERROR_INSTALL_FAILURE;
    return runWizard(install, label, wizard, {QuoteArgument(wizard), u"/setup"});
}

extern "C" UINT WINAPI SetupArchiveServer(MSIHANDLE install) {
    return guRunGuarded(install, kSetupLabel, setupArchiveServer);
}

static UINT setupArchiveServerSilent(MSIHANDLE install) {
    const char16_t* label = kSilentLabel;
    WString data;
    gbGetProperty(install, u"CustomActionData", data);
    std::vector<WString> fields;
    gvSplitBySeparator(data, WString(u";$"), fields);
    if (fields.size() < kFields) {
        const std::u16string text = u"CustomActionData holds " + decimal(fields.size()) +
                                    u" of the 10 fields that the archive server setup needs. Nothing is written and "
                                    u"the configuration wizard is not started.";
        gvLogMessage(install, text.c_str(), label, ERROR_INSTALL_FAILURE);
        return ERROR_INSTALL_FAILURE;
    }

    std::u16string folder = fields[0].str();
    std::vector<char16_t> buffer(folder.begin(), folder.end());
    buffer.push_back(0);
    win::PathRemoveBackslashW(buffer.data());
    const std::u16string wizard = std::u16string(buffer.data()) + u"\\" + kWizard;
    if (refuseRelative(install, label, wizard, u"the folder of CustomActionData is no full path; nothing is written"))
        return ERROR_INSTALL_FAILURE;

    if (!WriteArchiveServerSettings(fields[0].c_str(), fields[9].c_str(), fields[5].c_str(), fields[6].c_str(),
                                    fields[7].c_str(), fields[8].c_str())) {
        gvLogMessage(install, u"Failed to write registry information for archive server!", label,
                     win::GetLastError());
        return ERROR_INSTALL_FAILURE;
    }
    return runWizard(install, label, wizard,
                     {QuoteArgument(wizard), u"/setupsilent", u"/data", QuoteArgument(fields[1].str()), u"/adminpwd",
                      QuoteArgument(fields[2].str()), u"/sqllogin", QuoteArgument(fields[3].str()), u"/sqlpwd",
                      QuoteArgument(fields[4].str())});
}

extern "C" UINT WINAPI SetupArchiveServerSilent(MSIHANDLE install) {
    return guRunGuarded(install, kSilentLabel, setupArchiveServerSilent);
}
