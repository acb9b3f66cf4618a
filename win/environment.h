// The seam for environment variables.
#pragma once

#include "win/types.h"
#include "win/text.h"

#ifdef _WIN32
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <cwchar>
#else
#include <cstddef>

typedef int errno_t;

#ifndef ERROR_ENVVAR_NOT_FOUND
#define ERROR_ENVVAR_NOT_FOUND 203L
#endif

#endif  // _WIN32

namespace win {

#ifdef _WIN32
inline DWORD GetEnvironmentVariableW(const char16_t* name, char16_t* buffer, DWORD chars) {
    return ::GetEnvironmentVariableW(wc(name), wc(buffer), chars);
}
// A copy of a variable's value, in the C runtime's heap; give it back with win::free.
// The system C runtime's import library does not carry _wdupenv_s, so the copy
// is made here from the runtime's environment, with the same results: 0 and a
// null copy for a missing variable, the count including the terminator.
inline errno_t _wdupenv_s(char16_t** buffer, std::size_t* chars, const char16_t* name) {
    if (buffer == nullptr || name == nullptr) return EINVAL;
    *buffer = nullptr;
    if (chars != nullptr) *chars = 0;
    const wchar_t* value = ::_wgetenv(wc(name));
    if (value == nullptr) return 0;
    const std::size_t count = std::wcslen(value) + 1;
    void* copy = ::malloc(count * sizeof(wchar_t));
    if (copy == nullptr) return ENOMEM;
    std::memcpy(copy, value, count * sizeof(wchar_t));
    *buffer = static_cast<char16_t*>(copy);
    if (chars != nullptr) *chars = count;
    return 0;
}
inline void free(void* block) { ::free(block); }
#else
DWORD GetEnvironmentVariableW(const char16_t* name, char16_t* buffer, DWORD chars);
errno_t _wdupenv_s(char16_t** buffer, std::size_t* chars, const char16_t* name);
void free(void* block);
#endif

}  // namespace win
