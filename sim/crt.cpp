// Simulated C runtime conversions: the secure wide scanf for integer fields
// and _wtol.
#include "sim/crt.h"

#include <cstdarg>
#include <cstdint>
#include <limits>

#include "sim/sim.h"
#include "win/crt.h"

namespace sim {
namespace {

const detail::SimulatedFunctions simulated{"swscanf_s", "_wtol"};

bool space(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

int digitValue(char16_t c, int base) {
    int v = -1;
    if (c >= u'0' && c <= u'9') v = c - u'0';
    if (c >= u'a' && c <= u'f') v = c - u'a' + 10;
    if (c >= u'A' && c <= u'F') v = c - u'A' + 10;
    return v < base ? v : -1;
}

}  // namespace
}  // namespace sim

namespace win {

// Conversions %X, %x (hexadecimal), %u and %d (decimal), each with an optional
// width and an optional sign, into 32-bit integers; a hexadecimal number may
// start with 0x or 0X, which counts against the width (a prefix that leaves
// no room for a digit, or no digit after it, ends the scan). A blank in the
// format matches any run of blanks; every other character matches itself.
// Answers the number of fields stored, or -1 when the text ends before the
// first one.
int swscanf_s(const char16_t* text, const char16_t* format, ...) {
    if (auto f = sim::detail::enter("swscanf_s", text)) return static_cast<int>(*f);
    va_list targets;
    va_start(targets, format);
    const char16_t* in = text;
    int stored = 0;
    for (const char16_t* fmt = format; *fmt != 0; ++fmt) {
        if (sim::space(*fmt)) {
            while (sim::space(*in)) ++in;
            continue;
        }
        if (*fmt != u'%' || fmt[1] == u'%') {
            if (*fmt == u'%') ++fmt;
            if (*in == 0 && stored == 0) stored = -1;
            if (*in != *fmt) break;
            ++in;
            continue;
        }
        ++fmt;
        int width = 0;
        while (*fmt >= u'0' && *fmt <= u'9') width = width * 10 + (*fmt++ - u'0');
        const int base = (*fmt == u'X' || *fmt == u'x') ? 16 : 10;
        while (sim::space(*in)) ++in;
        if (*in == 0) {
            if (stored == 0) stored = -1;
            break;
        }
        int used = 0;
        auto room = [&] { return width == 0 || used < width; };
        bool negative = false;
        if ((*in == u'-' || *in == u'+') && room()) {
            negative = *in == u'-';
            ++in, ++used;
        }
        std::uint32_t value = 0;
        int digits = 0;
        if (base == 16 && room() && *in == u'0') {
            ++in, ++used, ++digits;
            // The 0 of a prefix is no digit: one must follow the x.
            if (room() && (*in == u'x' || *in == u'X')) ++in, ++used, digits = 0;
        }
        while (room() && sim::digitValue(*in, base) >= 0) {
            value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(sim::digitValue(*in, base));
            ++in, ++used, ++digits;
        }
        if (digits == 0) break;
        *va_arg(targets, std::uint32_t*) = negative ? 0u - value : value;
        ++stored;
    }
    va_end(targets);
    return stored;
}

LONG _wtol(const char16_t* text) {
    if (auto f = sim::detail::enter("_wtol", text)) return static_cast<LONG>(*f);
    const char16_t* in = text;
    while (sim::space(*in)) ++in;
    bool negative = false;
    if (*in == u'-' || *in == u'+') negative = *in++ == u'-';
    std::int64_t value = 0;
    const std::int64_t limit = negative ? -static_cast<std::int64_t>(std::numeric_limits<LONG>::min())
                                        : std::numeric_limits<LONG>::max();
    for (; *in >= u'0' && *in <= u'9'; ++in) {
        value = value * 10 + (*in - u'0');
        if (value > limit) value = limit;
    }
    return static_cast<LONG>(negative ? -value : value);
}

}  // namespace win
