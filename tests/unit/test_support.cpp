/*
 * Holds helpers that the unit tests use on the simulated machine. One denies write rights on every
 * key below HKEY_LOCAL_MACHINE, one counts recorded calls by function name and argument, and one
 * turns UTF-16 text into UTF-8 for failure messages.
 */
#include "test_support.h"

namespace {
void denyWritesBelow(const std::u16string& path) {
    for (const auto& name : sim::regSubKeyNames(HKEY_LOCAL_MACHINE, path)) {
        // At the root the path is empty, so the top-level names are used without a leading
        // backslash.
        const std::u16string child = path.empty() ? name : path + u"\\" + name;
        sim::regDenyAccess(HKEY_LOCAL_MACHINE, child, KEY_SET_VALUE | KEY_CREATE_SUB_KEY);
        // Recurses depth first, so every level of the tree is denied, not just the top keys.
        denyWritesBelow(child);
    }
}
}  // namespace

void denyMachineWrites() { denyWritesBelow(u""); }

std::size_t callsWith(const std::string& fn, const std::u16string& arg) {
    std::size_t n = 0;
    for (const auto& c : sim::calls())
        if (c.fn == fn && c.arg == arg) ++n;
    return n;
}

std::string utf8(const std::u16string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        // Joins a high and a low surrogate into one code point; for example D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high surrogate in the last position is
        // written as a three-byte sequence on its own.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size()) c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}
