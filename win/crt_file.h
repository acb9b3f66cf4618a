// The seam for the C runtime's file streams and its existence test. On Windows
// these are the C runtime's own (text mode turns CR LF into LF on reading and
// LF into CR LF on writing); on the host the simulated file system serves them.
#pragma once

#include <cstddef>

#include "win/types.h"
#include "win/text.h"

#ifdef _WIN32
#include <errno.h>
#include <io.h>
#include <stdio.h>
#endif

namespace win {

#ifdef _WIN32

using CrtFile = ::FILE;

inline CrtFile* fopen(const char* path, const char* mode) { return ::fopen(path, mode); }
inline std::size_t fread(void* buffer, std::size_t size, std::size_t count, CrtFile* file) {
    return ::fread(buffer, size, count, file);
}
inline std::size_t fwrite(const void* buffer, std::size_t size, std::size_t count, CrtFile* file) {
    return ::fwrite(buffer, size, count, file);
}
inline int fclose(CrtFile* file) { return ::fclose(file); }
inline int ferror(CrtFile* file) { return ::ferror(file); }
// The C runtime's errno of the calling thread.
inline int crtErrno() { return errno; }
inline int _waccess(const char16_t* path, int mode) { return ::_waccess(wc(path), mode); }

#else

// An open stream of the simulated C runtime.
struct CrtFile;

CrtFile* fopen(const char* path, const char* mode);
std::size_t fread(void* buffer, std::size_t size, std::size_t count, CrtFile* file);
std::size_t fwrite(const void* buffer, std::size_t size, std::size_t count, CrtFile* file);
int fclose(CrtFile* file);
int ferror(CrtFile* file);
int crtErrno();
int _waccess(const char16_t* path, int mode);

#endif

}  // namespace win
