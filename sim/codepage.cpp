// Simulated conversion between UTF-16 and the ANSI code page.
#include "sim/codepage.h"
#include "sim/state/codepage.h"

#include <cstring>

#include "sim/core.h"
#include "win/win.h"

namespace sim {
namespace {

const detail::SimulatedFunctions simulated{"WideCharToMultiByte", "IsDBCSLeadByte"};

UINT& ansiCodePage() {
    static UINT page = 1252;
    return page;
}
detail::ResetHook resetHook([] { ansiCodePage() = 1252; });

// Code page 1252 between 0x80 and 0x9F; the five unassigned bytes map to the
// control characters of the same value.
constexpr char16_t k1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Code page 932 is simulated in its single-byte ASCII part and its lead
// bytes only: other characters convert to the default character.
bool lead932(unsigned char byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }

char16_t toWide(UINT page, unsigned char byte) {
    if (page == 1252 && byte >= 0x80 && byte < 0xA0) return k1252High[byte - 0x80];
    if (page == 932 && byte >= 0x80) return 0xFFFD;
    return byte;
}

// The byte of a character, or -1 when the code page cannot hold it.
int toByte(UINT page, char16_t c) {
    if (c < 0x80) return c;
    if (page == 932) return -1;
    if (page == 1252) {
        for (int i = 0; i < 32; ++i)
            if (k1252High[i] == c) return 0x80 + i;
        if (c >= 0x80 && c < 0xA0) return -1;
    }
    return c <= 0xFF ? c : -1;
}

// The best fit that code page 1252 gives, without WC_NO_BEST_FIT_CHARS, to
// some letters it cannot hold: those with a macron, a breve or an ogonek
// become their base letter. Simulated for these only; any other character it
// cannot hold becomes the default character.
int bestFit1252(char16_t c) {
    static constexpr struct {
        char16_t first;
        char16_t last;
        const char* letters;  // of first..last, in order
    } kRuns[] = {{0x0100, 0x0105, "AaAaAa"}, {0x0112, 0x0113, "Ee"}, {0x012A, 0x012B, "Ii"},
                 {0x014C, 0x014D, "Oo"},     {0x016A, 0x016B, "Uu"}};
    for (const auto& run : kRuns)
        if (c >= run.first && c <= run.last) return run.letters[c - run.first];
    return -1;
}

bool known(UINT page) { return page == 1252 || page == 28591 || page == 932 || page == CP_UTF8; }

bool highSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool lowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// UTF-16 as UTF-8. A surrogate without its pair becomes U+FFFD, or, when
// `strict`, makes the conversion fail (false).
bool encodeUtf8(const char16_t* text, std::size_t count, std::string& out, bool strict) {
    for (std::size_t i = 0; i < count; ++i) {
        char32_t c = text[i];
        if (highSurrogate(text[i]) && i + 1 < count && lowSurrogate(text[i + 1])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (highSurrogate(text[i]) || lowSurrogate(text[i])) {
            if (strict) return false;
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return true;
}

// UTF-8 as UTF-16; a byte that begins no well-formed sequence becomes U+FFFD.
std::u16string decodeUtf8(const std::string& bytes) {
    std::u16string out;
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        const std::size_t length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        char32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
        bool formed = length != 0 && i + length <= bytes.size();
        for (std::size_t k = 1; formed && k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(bytes[i + k]);
            formed = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        static constexpr char32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (formed && (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) formed = false;
        if (!formed) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
        i += length;
    }
    return out;
}

}  // namespace

void setAnsiCodePage(UINT codePage) {
    if (known(codePage)) ansiCodePage() = codePage;
}

std::u16string detail::ansiToWide(const std::string& bytes) {
    if (ansiCodePage() == CP_UTF8) return decodeUtf8(bytes);
    std::u16string out;
    for (char b : bytes) out.push_back(toWide(ansiCodePage(), static_cast<unsigned char>(b)));
    return out;
}

std::string detail::wideToAnsi(const std::u16string& text) {
    std::string out;
    if (ansiCodePage() == CP_UTF8) {
        encodeUtf8(text.data(), text.size(), out, false);
        return out;
    }
    for (char16_t c : text) {
        const int byte = toByte(ansiCodePage(), c);
        out.push_back(byte < 0 ? '?' : static_cast<char>(byte));
    }
    return out;
}

}  // namespace sim

namespace win {

UINT GetACP() { return sim::ansiCodePage(); }

BOOL IsDBCSLeadByte(BYTE byte) {
    if (sim::detail::enter("IsDBCSLeadByte")) return FALSE;
    return sim::ansiCodePage() == 932 && sim::lead932(byte) ? TRUE : FALSE;  // none in UTF-8
}

int WideCharToMultiByte(UINT codePage, DWORD flags, const char16_t* wide, int wideChars, char* multi, int multiBytes,
                        const char* defaultChar, BOOL* usedDefaultChar) {
    if (auto f = sim::detail::enter("WideCharToMultiByte")) {
        SetLastError(static_cast<DWORD>(*f));
        return 0;
    }
    const UINT page = codePage == CP_ACP ? sim::ansiCodePage() : codePage;
    if (!wide || wideChars == 0 || wideChars < -1 || multiBytes < 0 || (multiBytes > 0 && !multi) ||
        !sim::known(page)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::size_t count = wideChars == -1 ? std::char_traits<char16_t>::length(wide) + 1 : wideChars;
    std::string out;
    bool usedDefault = false;
    if (page == CP_UTF8) {
        // UTF-8 holds every character: no best fit and no default character.
        // It takes no flag but WC_ERR_INVALID_CHARS, and no default-character
        // pointers.
        if (flags & ~static_cast<DWORD>(WC_ERR_INVALID_CHARS)) {
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
        }
        if (defaultChar || usedDefaultChar) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        if (!sim::encodeUtf8(wide, count, out, (flags & WC_ERR_INVALID_CHARS) != 0)) {
            SetLastError(ERROR_NO_UNICODE_TRANSLATION);
            return 0;
        }
    } else if (flags & WC_ERR_INVALID_CHARS) {  // only for UTF-8 (and GB18030)
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    const char fallback = defaultChar ? *defaultChar : '?';
    for (std::size_t i = 0; page != CP_UTF8 && i < count; ++i) {
        int byte = sim::toByte(page, wide[i]);
        if (byte < 0 && page == 1252 && !(flags & WC_NO_BEST_FIT_CHARS)) byte = sim::bestFit1252(wide[i]);
        if (byte < 0) {
            usedDefault = true;
            out.push_back(fallback);
        } else {
            out.push_back(static_cast<char>(byte));
        }
    }
    if (usedDefaultChar) *usedDefaultChar = usedDefault ? TRUE : FALSE;
    if (multiBytes == 0) return static_cast<int>(out.size());
    if (out.size() > static_cast<std::size_t>(multiBytes)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(multi, out.data(), out.size());
    return static_cast<int>(out.size());
}

}  // namespace win
