#include "archive_server_setup/brasktorn.h"

#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "archive_server_setup/archive_server_settings.h"
#include "archive_server_setup/program_start.h"
#include "support/entry_guard.h"
#include "support/installer_log.h"
#include "support/secret_text.h"
#include "support/settings_light.h"
#include "support/split.h"
#include "support/text.h"
#include "win/win.h"

namespace {

constexpr const char16_t* kWizard = u"Vornacle.exe";
constexpr std::size_t kFields = 10;
constexpr std::u16string_view kSeparator = u";$";

// Starts the wizard and waits; the wizard's exit code, or 1603 after logging a
// start that failed. The log line names the program only, never its arguments.
UINT runWizard(MSIHANDLE install, const char16_t* label, const std::u16string& wizard,
               const SecretStrings& arguments) {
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
    SecretStrings arguments(2);
    AppendQuotedArgument(arguments[0], wizard);
    arguments[1] = u"/setup";
    return runWizard(install, label, wizard, arguments);
}

extern "C" UINT WINAPI SetupArchiveServer(MSIHANDLE install) {
    return guRunGuarded(install, kSetupLabel, setupArchiveServer);
}

static UINT setupArchiveServerSilent(MSIHANDLE install) {
    const char16_t* label = kSilentLabel;
    // The data carries the wizard's passwords: it, its fields and the wizard's
    // arguments live only in memory that is wiped before it is freed.
    SecretText data;
    guGetProperty(install, u"CustomActionData", data);
    const std::u16string_view text{data.c_str(), data.length()};
    SecretStrings fields;
    gvForEachPieceBySeparator(text, kSeparator, [&fields](std::u16string_view piece) { fields.emplace_back(piece); });
    // The package that builds the data sends exactly ten fields, nine
    // separators between them: more than ten fields means that a value (a
    // password, say) holds the separator, and every field after it has moved.
    // An empty language after the last separator adds no piece, so a value
    // that holds the separator can bring the count back to ten: the data then
    // ends in a separator, and holds as many separators as pieces.
    const bool endsInSeparator =
        text.size() >= kSeparator.size() && text.substr(text.size() - kSeparator.size()) == kSeparator;
    if (fields.size() != kFields || endsInSeparator) {
        std::u16string line = u"CustomActionData holds " + decimal(fields.size());
        if (fields.size() < kFields)
            line += u" of the 10 fields that the archive server setup needs.";
        else if (fields.size() > kFields)
            line += u" fields, more than the 10 that the archive server setup takes: a value holds their separator.";
        else
            line += u" fields and " + decimal(fields.size()) +
                    u" separators, more than the 9 between the 10 fields that the archive server setup takes: a "
                    u"value holds their separator.";
        line += u" Nothing is written and the configuration wizard is not started.";
        gvLogMessage(install, line.c_str(), label, ERROR_INSTALL_FAILURE);
        return ERROR_INSTALL_FAILURE;
    }

    const SecretString& folder = fields[0];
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
    // The quoted wizard path, "/setupsilent", then each switch and its quoted field.
    const struct {
        const char16_t* name;
        std::size_t field;
    } switches[] = {{u"/data", 1}, {u"/adminpwd", 2}, {u"/sqllogin", 3}, {u"/sqlpwd", 4}};
    SecretStrings arguments(2 + 2 * std::size(switches));
    AppendQuotedArgument(arguments[0], wizard);
    arguments[1] = u"/setupsilent";
    for (std::size_t i = 0; i < std::size(switches); ++i) {
        arguments[2 + 2 * i] = switches[i].name;
        AppendQuotedArgument(arguments[3 + 2 * i], fields[switches[i].field]);
    }
    return runWizard(install, label, wizard, arguments);
}

extern "C" UINT WINAPI SetupArchiveServerSilent(MSIHANDLE install) {
    return guRunGuarded(install, kSilentLabel, setupArchiveServerSilent);
}
