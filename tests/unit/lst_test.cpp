// The list whose nodes come from the COM task allocator.
#include "support/lst.h"

#include "support/wstring.h"
#include "test_support.h"

namespace {

// Checks the list's invariants and answers its values from head to tail.
template <typename T>
std::vector<T> walk(const Lst<T>& list) {
    std::vector<T> values;
    // Head and tail must be either both null or both set.
    EXPECT_EQ(list.head == nullptr, list.tail == nullptr);
    if (list.head) {
        EXPECT_EQ(list.head->prev, nullptr);
    }
    if (list.tail) {
        EXPECT_EQ(list.tail->next, nullptr);
    }
    // last trails the walk so each node's prev can be checked against the node before it; when the
    // walk ends, last must equal tail.
    const typename Lst<T>::Node* last = nullptr;
    // The walk stops after count + 1 values, so a cycle in the next pointers ends in a failed size
    // check instead of an endless loop.
    for (auto* n = list.head; n != nullptr && values.size() <= static_cast<std::size_t>(list.count); n = n->next) {
        EXPECT_EQ(n->prev, last);
        values.push_back(n->value);
        last = n;
    }
    EXPECT_EQ(last, list.tail);
    EXPECT_EQ(values.size(), static_cast<std::size_t>(list.count));
    return values;
}

std::vector<std::u16string> texts(const Lst<WString>& list) {
    std::vector<std::u16string> out;
    for (const auto& v : walk(list)) out.push_back(v.str());
    return out;
}

// A value that counts its live copies.
struct Counted {
    // Counts constructions minus destructions of every Counted, copies included, so a leaked value
    // leaves the total above zero and a value destroyed twice drives it below.
    static int live;
    int id;
    explicit Counted(int i) : id(i) { ++live; }
    Counted(const Counted& o) : id(o.id) { ++live; }
    ~Counted() { --live; }
};
int Counted::live = 0;

}  // namespace

class LstTest : public SimTest {};

// Removed values are joined in removal order; for example "abTHc" appends a and b, removes b from
// the tail and a from the head, then appends c, so "ba" is removed and c is left.
TEST_F(LstTest, AddAndRemoveKeepTheInvariants) {
    // Each step: 'a'/'b'/'c' appends, 'H' removes the head, 'T' the tail; then the expected list and removals.
    struct Case {
        const char* steps;
        std::u16string removed;
        std::vector<std::u16string> left;
    } cases[] = {
        {"a", u"", {u"a"}},
        {"aH", u"a", {}},
        {"aT", u"a", {}},
        {"abcHHH", u"abc", {}},
        {"abcTTT", u"cba", {}},
        {"abcH", u"a", {u"b", u"c"}},
        {"abcT", u"c", {u"a", u"b"}},
        {"abTHc", u"ba", {u"c"}},
        {"aHb", u"a", {u"b"}},
    };
    for (const auto& c : cases) {
        Lst<WString> list;
        std::u16string removed;
        for (const char* s = c.steps; *s; ++s) {
            if (*s == 'H')
                removed += list.RemoveHead().str();
            else if (*s == 'T')
                removed += list.RemoveTail().str();
            else
                ASSERT_NE(list.AddTail(WString(std::u16string(1, static_cast<char16_t>(*s)))), nullptr);
            // The invariants are checked after every step, not only at the end.
            walk(list);
        }
        EXPECT_EQ(removed, c.removed) << c.steps;
        EXPECT_EQ(texts(list), c.left) << c.steps;
        EXPECT_EQ(sim::liveTaskMemBlocks(), c.left.size()) << c.steps << ": one task-memory block per node";
    }
}

TEST_F(LstTest, AddTailAnswersTheNewTailNode) {
    Lst<WString> list;
    auto* first = list.AddTail(u"x");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(list.head, first);
    EXPECT_EQ(list.tail, first);
    auto* second = list.AddTail(u"y");
    EXPECT_EQ(list.tail, second);
    EXPECT_EQ(second->prev, first);
    EXPECT_EQ(second->value.str(), u"y");
}

// Four nodes are freed in all: the two removed here and the two still held when the list is
// destroyed at the end of the block.
TEST_F(LstTest, ValuesAreReleasedExactlyOnce) {
    {
        Lst<Counted> list;
        for (int i = 0; i < 4; ++i) list.AddTail(Counted(i));
        EXPECT_EQ(Counted::live, 4) << "each node holds its own copy";
        EXPECT_EQ(list.RemoveHead().id, 0);
        EXPECT_EQ(list.RemoveTail().id, 3);
        EXPECT_EQ(Counted::live, 2);
    }
    EXPECT_EQ(Counted::live, 0);
    EXPECT_EQ(sim::liveTaskMemBlocks(), 0u);
    EXPECT_EQ(sim::callCount("CoTaskMemFree"), 4u);

    // Call counts are cleared so that the empty list's destruction is measured alone.
    sim::clearCalls();
    { Lst<Counted> empty; }
    EXPECT_EQ(sim::callCount("CoTaskMemFree"), 0u) << "destroying an empty list does nothing";
}

TEST_F(LstTest, AddTailWithoutMemoryLeavesTheListAsItWas) {
    Lst<WString> list;
    list.AddTail(u"a");
    // Only the next allocation fails, so the following AddTail succeeds; failCall later makes
    // every allocation fail for the empty list.
    sim::failNthCall("CoTaskMemAlloc", 1, E_OUTOFMEMORY);
    EXPECT_EQ(list.AddTail(u"b"), nullptr);
    EXPECT_EQ(texts(list), (std::vector<std::u16string>{u"a"}));
    EXPECT_NE(list.AddTail(u"c"), nullptr) << "the list stays usable";
    EXPECT_EQ(texts(list), (std::vector<std::u16string>{u"a", u"c"}));

    Lst<WString> empty;
    sim::failCall("CoTaskMemAlloc", E_OUTOFMEMORY);
    EXPECT_EQ(empty.AddTail(u"x"), nullptr);
    EXPECT_TRUE(texts(empty).empty());
    EXPECT_EQ(empty.head, nullptr);
}
