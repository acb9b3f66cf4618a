// A program for the tests that start programs: it stores the command line it
// received in "<its own path>.cmdline" (UTF-16, no byte-order mark), the
// arguments that the C runtime's parser made of it in "<its own path>.argv"
// (UTF-16, each argument followed by a 0 character), the text that its
// wWinMain received in "<its own path>.winmain" (UTF-16), and exits
// with the number written in "<its own path>.exitcode" (decimal; 0 when the
// file is missing). A windowless program, so that starting it opens no console.
#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

std::wstring ownPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD got = ::GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (got < path.size()) {
            path.resize(got);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

unsigned long exitCodeFrom(const std::wstring& file) {
    HANDLE h = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    char text[32] = {};
    DWORD got = 0;
    ::ReadFile(h, text, sizeof text - 1, &got, nullptr);
    ::CloseHandle(h);
    text[got] = 0;
    return std::strtoul(text, nullptr, 10);
}

void record(const std::wstring& file, const std::wstring& text) {
    HANDLE h = ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    ::WriteFile(h, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written, nullptr);
    ::CloseHandle(h);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) {
    const std::wstring self = ownPath();
    record(self + L".cmdline", ::GetCommandLineW());
    record(self + L".winmain", commandLine ? commandLine : L"");
    std::wstring arguments;
    for (int i = 0; i < __argc; ++i) {
        arguments += __wargv[i];
        arguments.push_back(L'\0');
    }
    record(self + L".argv", arguments);
    return static_cast<int>(exitCodeFrom(self + L".exitcode"));
}
