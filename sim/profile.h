// Control of the simulated profile-string functions. They read and write the
// files of the simulated file system: tests lay a desktop.ini out and read it
// back with sim/files.h. A file that starts with the UTF-16 byte order mark is
// read and kept as UTF-16; any other file, and a file that a write creates, is
// 8-bit text in the ANSI code page (sim/codepage.h).
#pragma once

#include "sim/core.h"
