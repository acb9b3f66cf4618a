#include "support/split.h"

#include <sstream>

void gvSplitString(const std::u16string& text, char16_t delimiter, std::vector<std::u16string>& out) {
    std::basic_stringstream<char16_t> stream(text);
    gvSplitStream(stream, delimiter, out);
}

void gvSplitStream(WideInputStream& input, char16_t delimiter, std::vector<std::u16string>& out) {
    // The rest of the stream is read as a block: a character-wise read of a
    // char16_t stream takes U+FFFF for its end and hands it out as U+FFFD, and
    // every code unit must come back unchanged.
    std::u16string rest;
    char16_t chunk[256];
    while (input.read(chunk, sizeof chunk / sizeof chunk[0]) || input.gcount() > 0)
        rest.append(chunk, static_cast<std::size_t>(input.gcount()));
    std::size_t start = 0;
    while (start < rest.size()) {
        std::size_t end = rest.find(delimiter, start);
        if (end == std::u16string::npos) end = rest.size();
        out.push_back(rest.substr(start, end - start));
        start = end + 1;
    }
}

void gvSplitBySeparator(WString text, WString separator, std::vector<WString>& out) {
    out.clear();
    const std::u16string whole = text.str();
    const std::u16string sep = separator.str();
    gvForEachPieceBySeparator(whole, sep, [&out](std::u16string_view piece) { out.push_back(WString(std::u16string(piece))); });
}
