// Secret text: a text short enough to live inside the object leaves no trace
// there (heap blocks are searched as they are freed by freed_memory_tests).
#include <cstring>
#include <new>

#include "support/secret_text.h"
#include "test_support.h"

namespace {

// Whether any two characters of the text that follow each other are in the storage.
bool tracesOf(const unsigned char* storage, std::size_t bytes, const std::u16string& text) {
    const std::size_t size = 2 * sizeof(char16_t);
    for (std::size_t at = 0; at + 1 < text.size(); ++at)
        for (std::size_t i = 0; i + size <= bytes; ++i)
            if (std::memcmp(storage + i, text.data() + at, size) == 0) return true;
    return false;
}

}  // namespace

TEST(SecretText, ShortTextLeavesNoTraceInTheObject) {
    const std::u16string shortText = u"Sh0rt!", longText = u"Long-Secret-Password-4711!";
    const struct {
        const char* what;
        std::u16string first, then;  // the object's texts, in order (`then` empty: none)
    } cases[] = {
        {"destroyed", shortText, u""},
        {"replaced by a long text", shortText, longText},
    };
    for (const auto& c : cases) {
        alignas(SecretText) unsigned char storage[sizeof(SecretText)];
        auto* text = new (storage) SecretText(c.first.data(), c.first.size());
        ASSERT_TRUE(tracesOf(storage, sizeof storage, shortText)) << c.what << ": the text lives inside the object";
        if (!c.then.empty()) text->assign(c.then.data(), c.then.size());
        EXPECT_EQ(std::u16string(text->c_str()), c.then.empty() ? c.first : c.then) << c.what;
        text->~SecretText();
        EXPECT_FALSE(tracesOf(storage, sizeof storage, shortText)) << c.what;
    }
}
