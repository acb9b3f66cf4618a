// The seam for starting a program and waiting for its exit code.
#pragma once

#include "win/types.h"
#include "win/text.h"

#ifndef _WIN32

struct STARTUPINFOW {
    DWORD cb;
    char16_t* lpReserved;
    char16_t* lpDesktop;
    char16_t* lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    BYTE* lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};

#ifndef INFINITE
#define INFINITE 0xFFFFFFFF
#endif
#ifndef WAIT_OBJECT_0
#define WAIT_OBJECT_0 0x00000000L
#endif
#ifndef WAIT_TIMEOUT
#define WAIT_TIMEOUT 258L
#endif
#ifndef WAIT_FAILED
#define WAIT_FAILED 0xFFFFFFFF
#endif
#ifndef STILL_ACTIVE
#define STILL_ACTIVE 259L
#endif
#ifndef ERROR_BAD_EXE_FORMAT
#define ERROR_BAD_EXE_FORMAT 193L
#endif

#endif  // !_WIN32

namespace win {

#ifdef _WIN32
inline BOOL CreateProcessW(const char16_t* applicationName, char16_t* commandLine,
                           SECURITY_ATTRIBUTES* processAttributes, SECURITY_ATTRIBUTES* threadAttributes,
                           BOOL inheritHandles, DWORD creationFlags, void* environment,
                           const char16_t* currentDirectory, STARTUPINFOW* startupInfo,
                           PROCESS_INFORMATION* processInformation) {
    return ::CreateProcessW(wc(applicationName), wc(commandLine), processAttributes, threadAttributes,
                            inheritHandles, creationFlags, environment, wc(currentDirectory), startupInfo,
                            processInformation);
}
inline DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    return ::WaitForSingleObject(handle, milliseconds);
}
inline BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode) {
    return ::GetExitCodeProcess(process, exitCode);
}
inline BOOL CloseHandle(HANDLE handle) { return ::CloseHandle(handle); }
#else
BOOL CreateProcessW(const char16_t* applicationName, char16_t* commandLine, SECURITY_ATTRIBUTES* processAttributes,
                    SECURITY_ATTRIBUTES* threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                    void* environment, const char16_t* currentDirectory, STARTUPINFOW* startupInfo,
                    PROCESS_INFORMATION* processInformation);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode);
BOOL CloseHandle(HANDLE handle);
#endif

}  // namespace win
