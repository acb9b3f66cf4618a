#include "archive_server_setup/program_start.h"

#include "support/handles.h"
#include "win/win.h"

std::u16string QuoteArgument(std::u16string_view value) {
    std::u16string out;
    AppendQuotedArgument(out, value);
    return out;
}

namespace {
bool separator(char16_t c) { return c == u'\\' || c == u'/'; }
}  // namespace

bool IsFullPath(const std::u16string& path) {
    if (path.size() >= 2 && separator(path[0]) && separator(path[1])) {
        // A network path names a server and a share below it; two separators
        // in front of anything else (the current drive's root before a
        // separator, say) name no place.
        std::size_t server = 2;
        while (server < path.size() && !separator(path[server])) ++server;
        std::size_t share = server + 1;
        while (share < path.size() && !separator(path[share])) ++share;
        return server > 2 && server < path.size() && share > server + 1;
    }
    const bool letter = path.size() >= 3 && ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'));
    return letter && path[1] == u':' && separator(path[2]);
}

int StartProgramAndWait(const std::u16string& program, const SecretStrings& arguments) {
    SecretString commandLine;  // every block it gives up as it grows is wiped
    for (const auto& argument : arguments) {
        if (!commandLine.empty()) commandLine.push_back(u' ');
        commandLine += argument;
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    ProcessHandles process;
    if (!win::CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                             process.put()))
        return kNotStarted;

    DWORD exitCode = 0;
    const bool ended = win::WaitForSingleObject(process.get().hProcess, INFINITE) == WAIT_OBJECT_0 &&
                       win::GetExitCodeProcess(process.get().hProcess, &exitCode);
    const DWORD error = ended ? 0 : win::GetLastError();
    // Closed before the failure is reported, so that it is the error that stays.
    process.reset();
    if (!ended) {
        win::SetLastError(error);
        return kNotStarted;
    }
    return static_cast<int>(exitCode);
}
