// Shell special folders and path strings in MAX_PATH buffers.
#include <cstring>

#include "files_env.h"

namespace {

// One input path and the text expected after the call.
struct PathCase {
    const char16_t* before;
    const char16_t* after;
};

// Copies text into a zeroed buffer, runs fn on it in place, and returns the buffer up to its first
// zero. offset is the returned pointer's position in the buffer, or npos when fn returns null.
// Inputs reach at most MAX_PATH characters, so a zero always follows.
std::u16string apply(const char16_t* text, char16_t* (*fn)(char16_t*), std::size_t& offset) {
    char16_t buffer[MAX_PATH + 1] = {};  // room for Wine's overrun, see below
    std::u16string in(text);
    std::copy(in.begin(), in.end(), buffer);
    char16_t* answer = fn(buffer);
    offset = answer ? static_cast<std::size_t>(answer - buffer) : std::u16string::npos;
    return buffer;
}

}  // namespace

class ShellContract : public contract::Test {};

TEST_F(ShellContract, PathAppend) {
    struct Case {
        const char16_t* path;
        const char16_t* more;
        const char16_t* result;
    } cases[] = {
        {u"C:\\Users\\u", u"TULVAR\\Vantrel", u"C:\\Users\\u\\TULVAR\\Vantrel"},
        {u"C:\\Users\\u\\", u"a.txt", u"C:\\Users\\u\\a.txt"},
        {u"C:\\Users\\u", u"\\a.txt", u"C:\\Users\\u\\a.txt"},
        {u"C:\\", u"a", u"C:\\a"},
        {u"C:\\a", u"*", u"C:\\a\\*"},
        {u"C:\\a\\b", u"..\\c", u"C:\\a\\c"},
    };
    // The cases expect a separator only where one is missing, no doubled backslash from a leading
    // one in more, and ".." folded away.
    for (const auto& c : cases) {
        char16_t buffer[MAX_PATH] = {};
        std::u16string in(c.path);
        std::copy(in.begin(), in.end(), buffer);
        EXPECT_TRUE(win::PathAppendW(buffer, c.more));
        EXPECT_EQ(std::u16string(buffer), c.result);
    }

    char16_t buffer[MAX_PATH] = {};
    // base is 3 + 200 = 203 characters. A backslash and 60 more make 264, past MAX_PATH.
    std::u16string base = u"C:\\" + std::u16string(200, u'b');
    std::copy(base.begin(), base.end(), buffer);
    EXPECT_FALSE(win::PathAppendW(buffer, std::u16string(60, u'c').c_str()))
        << "a result of MAX_PATH characters or more does not fit";
    std::copy(base.begin(), base.end(), buffer);
    // The zero at base.size() makes the buffer hold exactly base again, whatever the failed call
    // left in it.
    buffer[base.size()] = 0;
    // MAX_PATH - 2 - 203 = 55 characters, plus the backslash, give 203 + 1 + 55 = 259 = MAX_PATH -
    // 1.
    EXPECT_TRUE(win::PathAppendW(buffer, std::u16string(MAX_PATH - 2 - base.size(), u'c').c_str()))
        << "MAX_PATH - 1 characters fit";
    EXPECT_EQ(std::char_traits<char16_t>::length(buffer), static_cast<std::size_t>(MAX_PATH - 1));
}

TEST_F(ShellContract, BackslashesFileNamesAndParents) {
    std::size_t offset = 0;
    // The returned pointer marks the new end, so offset equals the result's length. "C:\a\" gets
    // no second backslash.
    const PathCase add[] = {{u"C:\\a", u"C:\\a\\"}, {u"C:\\a\\", u"C:\\a\\"}, {u"SOFTWARE", u"SOFTWARE\\"}};
    for (const auto& c : add) {
        EXPECT_EQ(apply(c.before, win::PathAddBackslashW, offset), c.after);
        EXPECT_EQ(offset, std::u16string(c.after).size()) << "the answer points at the terminator";
    }
    // Known Wine deviation: Wine appends the backslash to a path of MAX_PATH - 1
    // characters and writes the terminator past the buffer.
    if (!contract::onWine()) {
        // 259 characters plus a backslash and a terminator would need 261. The text is expected to
        // stay as it was, with a null answer.
        EXPECT_EQ(apply(std::u16string(MAX_PATH - 1, u'x').c_str(), win::PathAddBackslashW, offset),
                  std::u16string(MAX_PATH - 1, u'x'));
        EXPECT_EQ(offset, std::u16string::npos) << "no room for the backslash: NULL";
    }

    // A registry text of 260 characters, the longest the connector's searches take.
    const std::u16string longest = std::u16string(259, u'x') + u"\\";
    const std::u16string longestCut(259, u'x');
    // Only one trailing backslash goes, so "C:\Creo\\" keeps one. A drive root and a lone
    // backslash are left whole.
    const PathCase remove[] = {{u"SOFTWARE\\TULVAR\\", u"SOFTWARE\\TULVAR"},
                               {u"SOFTWARE\\TULVAR", u"SOFTWARE\\TULVAR"},
                               {u"C:\\", u"C:\\"},
                               {u"C:\\Creo\\\\", u"C:\\Creo\\"},
                               {u"\\", u"\\"},
                               {longest.c_str(), longestCut.c_str()}};
    for (const auto& c : remove) EXPECT_EQ(apply(c.before, win::PathRemoveBackslashW, offset), c.after);

    // The last element is cut. "C:\Users" keeps the root backslash, a single name becomes empty,
    // and a trailing backslash alone is what goes from "C:\a\b\".
    const PathCase lastElement[] = {{u"SOFTWARE\\TULVAR\\Vantrel", u"SOFTWARE\\TULVAR"},
                             {u"SOFTWARE\\TULVAR", u"SOFTWARE"},
                             {u"SOFTWARE", u""},
                             {u"C:\\Users", u"C:\\"},
                             {u"C:\\Users\\u\\TULVAR\\Vantrel", u"C:\\Users\\u\\TULVAR"},
                             {u"C:\\a\\b\\", u"C:\\a\\b"}};
    for (const auto& c : lastElement) {
        char16_t buffer[MAX_PATH] = {};
        std::u16string in(c.before);
        std::copy(in.begin(), in.end(), buffer);
        EXPECT_TRUE(win::PathRemoveFileSpecW(buffer));
        EXPECT_EQ(std::u16string(buffer), c.after);
    }
    char16_t root[MAX_PATH] = u"C:\\";
    EXPECT_FALSE(win::PathRemoveFileSpecW(root)) << "nothing to remove from a root";
    EXPECT_EQ(std::u16string(root), u"C:\\");

    // The answer points into the buffer. With a trailing backslash, the last name comes back with
    // that backslash, as "b\".
    const PathCase names[] = {{u"SOFTWARE\\TULVAR\\Vantrel", u"Vantrel"},
                              {u"SOFTWARE\\TULVAR", u"TULVAR"},
                              {u"TULVAR", u"TULVAR"},
                              {u"C:\\a\\b\\", u"b\\"}};
    for (const auto& c : names) {
        char16_t buffer[MAX_PATH] = {};
        std::u16string in(c.before);
        std::copy(in.begin(), in.end(), buffer);
        EXPECT_EQ(std::u16string(win::PathFindFileNameW(buffer)), c.after);
    }
}

TEST_F(ShellContract, SpecialFolders) {
    // Each folder must be an absolute drive path, with no trailing backslash, naming an existing
    // directory.
    for (int csidl : {CSIDL_LOCAL_APPDATA, CSIDL_APPDATA}) {
        char16_t path[MAX_PATH];
        ASSERT_EQ(win::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
        std::u16string text(path);
        ASSERT_GT(text.size(), 3u);
        EXPECT_EQ(text[1], u':');
        EXPECT_NE(text.back(), u'\\') << "no trailing backslash";
        EXPECT_TRUE(win::GetFileAttributesW(path) & FILE_ATTRIBUTE_DIRECTORY);
    }
    char16_t local[MAX_PATH], roaming[MAX_PATH];
    win::SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, local);
    win::SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, roaming);
    EXPECT_NE(std::u16string(local), std::u16string(roaming));
}
