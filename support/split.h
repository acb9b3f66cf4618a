// Cutting a wide string into pieces at a delimiter character or a separator string.
//
// Both agree on the pieces: an empty piece between two separators and before a
// leading separator belongs to the result; a trailing separator adds no empty
// piece; an empty text gives no piece at all.
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "support/wstring.h"

using WideInputStream = std::basic_istream<char16_t>;

// Appends the pieces of text, cut at delimiter, to out; what out held stays in front.
void gvSplitString(const std::u16string& text, char16_t delimiter, std::vector<std::u16string>& out);

// Appends every piece that can still be read from input, cut at delimiter.
void gvSplitStream(WideInputStream& input, char16_t delimiter, std::vector<std::u16string>& out);

// Empties out, then fills it with the pieces of text cut at every occurrence of
// the whole separator. An empty separator cuts nothing: a non-empty text is
// then the single piece.
void gvSplitBySeparator(WString text, WString separator, std::vector<WString>& out);
