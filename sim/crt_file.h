// Control of the simulated C runtime's file streams.
//
// fopen takes its path in the ANSI code page (sim/codepage.h) and opens files
// of the simulated file system; text mode ("t", the default) turns CR LF into
// LF and stops at Ctrl-Z on reading, and turns LF into CR LF on writing, as the
// Microsoft C runtime does. Faults on "fopen" and "_waccess" (chief argument:
// the path) and on "fread", "fwrite" and "fclose" set errno to the fault's
// status: a failing fread delivers nothing, a failing fwrite writes the first
// half of its bytes, a failing fclose still closes the stream.
#pragma once

#include <cstddef>

namespace sim {

// Streams from fopen not yet closed.
std::size_t openCrtStreams();

}  // namespace sim
