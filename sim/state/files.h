// What other simulator modules reach of the simulated file system.
#pragma once

#include <memory>
#include <string>

#include "win/types.h"

namespace sim::detail {

// Opens a file as the C runtime's fopen does: kind 'r' an existing file,
// 'w' a file created or emptied, 'a' a file created when missing. Answers the
// Win32 error, or ERROR_SUCCESS with the file's bytes (which keep the file
// alive while a stream holds them).
LONG crtOpenFile(const char16_t* path, char kind, std::shared_ptr<std::string>& content);

}  // namespace sim::detail
