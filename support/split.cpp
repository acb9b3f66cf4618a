#include "support/split.h"

#include <sstream>

void gvSplitString(const std::u16string& text, char16_t delimiter, std::vector<std::u16string>& out) {
    std::basic_stringstream<char16_t> stream(text);
    gvSplitStream(stream, delimiter, out);
}

void gvSplitStream(WideInputStream& input, char16_t delimiter, std::vector<std::u16string>& out) {
    std::u16string piece;
    while (std::getline(input, piece, delimiter)) out.push_back(piece);
}

void gvSplitBySeparator(WString text, WString separator, std::vector<WString>& out) {
    out.clear();
    const std::u16string whole = text.str();
    const std::u16string sep = separator.str();
    std::size_t start = 0;
    if (!sep.empty()) {
        for (std::size_t found = whole.find(sep); found != std::u16string::npos; found = whole.find(sep, start)) {
            out.push_back(WString(whole.substr(start, found - start)));
            start = found + sep.size();
        }
    }
    if (start < whole.size()) out.push_back(WString(whole.substr(start)));
}
