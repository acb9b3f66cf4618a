// Cutting wide strings at a delimiter character or a separator string.
#include "support/split.h"

#include <sstream>

#include "test_support.h"

namespace {

using Pieces = std::vector<std::u16string>;

struct CharCase {
    std::u16string text;
    char16_t delimiter;
    Pieces pieces;
};

struct SeparatorCase {
    std::u16string text;
    Pieces pieces;
};

Pieces plain(const std::vector<WString>& v) {
    Pieces out;
    for (const auto& w : v) out.push_back(w.str());
    return out;
}

}  // namespace

TEST(SplitString, PiecesAtOneCharacter) {
    const CharCase cases[] = {
        {u"a;;b", u';', {u"a", u"", u"b"}},
        {u";a", u';', {u"", u"a"}},
        {u"a;", u';', {u"a"}},
        {u";", u';', {u""}},
        {u";;", u';', {u"", u""}},
        {u"", u';', {}},
        {u"abc", u';', {u"abc"}},
        {u"x|", u'|', {u"x"}},
        {u"k|v*k2|v2*", u'*', {u"k|v", u"k2|v2"}},
        {u" alice ;CORP\\bob", u';', {u" alice ", u"CORP\\bob"}},
        {u"\u00e9t\u00e9;\u4e2d", u';', {u"\u00e9t\u00e9", u"\u4e2d"}},
        // Every code unit comes back unchanged, the stream's end-of-file value included.
        {u"a\uFFFFb;\uFFFD", u';', {u"a\uFFFFb", u"\uFFFD"}},
        {u"a\uFFFDb\uFFFFc\uFFFF", u'\uFFFF', {u"a\uFFFDb", u"c"}},
    };
    for (const auto& c : cases) {
        Pieces out;
        gvSplitString(c.text, c.delimiter, out);
        EXPECT_EQ(out, c.pieces) << utf8(c.text);
    }
}

TEST(SplitString, AppendsAfterWhatTheListHeld) {
    Pieces out{u"kept"};
    gvSplitString(u"a;b", u';', out);
    gvSplitString(u"", u';', out);
    EXPECT_EQ(out, (Pieces{u"kept", u"a", u"b"}));
}

TEST(SplitString, StreamYieldsOnlyWhatIsLeftToRead) {
    std::basic_istringstream<char16_t> stream(std::u16string(u"skip;a;;b"));
    std::u16string first;
    std::getline(stream, first, u';');
    Pieces out;
    gvSplitStream(stream, u';', out);
    EXPECT_EQ(out, (Pieces{u"a", u"", u"b"}));
    gvSplitStream(stream, u';', out);
    EXPECT_EQ(out.size(), 3u) << "a stream at its end gives nothing more";
}

TEST(SplitBySeparator, PiecesAtTheWholeSeparator) {
    const SeparatorCase cases[] = {
        {u"a;$b;$c", {u"a", u"b", u"c"}},
        {u"a;$;$b", {u"a", u"", u"b"}},
        {u";$a", {u"", u"a"}},
        {u"a;$", {u"a"}},
        {u"a;$;$", {u"a", u""}},
        {u"", {}},
        {u"no separator", {u"no separator"}},
        {u"p;w$d;$x;$$y", {u"p;w$d", u"x", u"$y"}},
        {u"a;;$b", {u"a;", u"b"}},
        {u";$", {u""}},
    };
    for (const auto& c : cases) {
        std::vector<WString> out{WString(u"old")};
        gvSplitBySeparator(WString(c.text), WString(u";$"), out);
        EXPECT_EQ(plain(out), c.pieces) << utf8(c.text);
    }
}

TEST(SplitBySeparator, EmptySeparatorCutsNothing) {
    std::vector<WString> out{WString(u"old")};
    gvSplitBySeparator(WString(u"a;$b"), WString(), out);
    EXPECT_EQ(plain(out), (Pieces{u"a;$b"}));
    gvSplitBySeparator(WString(), WString(), out);
    EXPECT_TRUE(out.empty());
}
