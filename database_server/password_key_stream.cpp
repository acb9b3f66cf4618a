#include "database_server/password_key_stream.h"

// The 18 entries of the scramble table are a build setting (PASSWORD_KEY_STREAM);
// only the low 16 bits of each take part in the scramble.
#ifndef PASSWORD_KEY_STREAM
#error "PASSWORD_KEY_STREAM, the 18 entries of the scramble table, is set by the build"
#endif

namespace {
constexpr DWORD kTable[] = {PASSWORD_KEY_STREAM};
static_assert(sizeof kTable / sizeof kTable[0] == 18, "the scramble table has 18 entries");
}  // namespace

PasswordKeyStream::PasswordKeyStream() : entries(std::begin(kTable), std::end(kTable)) {}

DWORD PasswordKeyStream::Next() {
    if (cursor >= entries.size()) return Wrap();
    return entries[cursor++];
}

DWORD PasswordKeyStream::Wrap() {
    cursor = 1;
    return entries[0];
}
