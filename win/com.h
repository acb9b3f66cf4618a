// The seam for the COM task allocator.
#pragma once

#include "win/types.h"

#ifdef _WIN32
#include <objbase.h>
#endif

namespace win {

#ifdef _WIN32
inline void* CoTaskMemAlloc(std::size_t bytes) { return ::CoTaskMemAlloc(bytes); }
inline void CoTaskMemFree(void* block) { ::CoTaskMemFree(block); }
#else
void* CoTaskMemAlloc(std::size_t bytes);
void CoTaskMemFree(void* block);
#endif

}  // namespace win
