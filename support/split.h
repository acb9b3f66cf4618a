// Cutting a wide string into pieces at a delimiter character or a separator string.
//
// Both agree on the pieces: an empty piece between two separators and before a
// leading separator belongs to the result; a trailing separator adds no empty
// piece; an empty text gives no piece at all.
#pragma once

#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "support/wstring.h"

using WideInputStream = std::basic_istream<char16_t>;

// Appends the pieces of text, cut at delimiter, to out; what out held stays in front.
void gvSplitString(const std::u16string& text, char16_t delimiter, std::vector<std::u16string>& out);

// Appends every piece that can still be read from input, cut at delimiter.
void gvSplitStream(WideInputStream& input, char16_t delimiter, std::vector<std::u16string>& out);

// Hands `piece` each piece of text cut at every occurrence of the whole
// separator, in order, as a view into text; the pieces are those of
// gvSplitBySeparator. Copies nothing itself, so that text that holds a secret
// can be cut into memory of the caller's choosing.
template <typename Piece>
void gvForEachPieceBySeparator(std::u16string_view text, std::u16string_view separator, Piece piece) {
    std::size_t start = 0;
    if (!separator.empty()) {
        for (std::size_t found = text.find(separator); found != std::u16string_view::npos;
             found = text.find(separator, start)) {
            piece(text.substr(start, found - start));
            start = found + separator.size();
        }
    }
    if (start < text.size()) piece(text.substr(start));
}

// Empties out, then fills it with the pieces of text cut at every occurrence of
// the whole separator. An empty separator cuts nothing: a non-empty text is
// then the single piece.
void gvSplitBySeparator(WString text, WString separator, std::vector<WString>& out);
