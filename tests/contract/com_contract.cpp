// The COM task allocator behind the list nodes.
#include <cstring>

#include "contract_env.h"

class ComContract : public contract::Test {};

TEST_F(ComContract, TaskMemoryBlocks) {
    void* block = win::CoTaskMemAlloc(64);
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x5A, 64);
    win::CoTaskMemFree(block);

    void* empty = win::CoTaskMemAlloc(0);
    EXPECT_NE(empty, nullptr) << "a zero-length block is still a valid pointer";
    win::CoTaskMemFree(empty);
    win::CoTaskMemFree(nullptr);  // freeing null does nothing
}
