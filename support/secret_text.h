// Memory for secrets such as passwords, plain or scrambled: every block that
// held one is zeroed before it is given back.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "win/lsa.h"

// Zeroes each block before it is freed, so that containers that grow leave
// no copy behind in the blocks they give up.
template <typename T>
struct WipingAllocator {
    using value_type = T;
    WipingAllocator() = default;
    template <typename U>
    WipingAllocator(const WipingAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* block, std::size_t n) noexcept {
        win::SecureZeroMemory(block, n * sizeof(T));
        std::allocator<T>().deallocate(block, n);
    }
};
template <typename T, typename U>
bool operator==(const WipingAllocator<T>&, const WipingAllocator<U>&) noexcept {
    return true;
}
template <typename T, typename U>
bool operator!=(const WipingAllocator<T>&, const WipingAllocator<U>&) noexcept {
    return false;
}

// A buffer that holds a secret.
template <typename T>
using SecretBuffer = std::vector<T, WipingAllocator<T>>;

// Wide text that is a secret, whose heap blocks are wiped as they are freed. A
// short text lives inside the object: kept in a SecretStrings, it is wiped
// with the list's own block.
using SecretString = std::basic_string<char16_t, std::char_traits<char16_t>, WipingAllocator<char16_t>>;
using SecretStrings = std::vector<SecretString, WipingAllocator<SecretString>>;

// Wide text that is a secret. Its heap blocks are wiped as they are freed; a
// short text lives inside the object, whose storage is wiped before it takes
// another text and when it is destroyed. It is never copied.
class SecretText {
public:
    SecretText() = default;
    SecretText(const char16_t* text, std::size_t length) : text_(text, length) {}
    ~SecretText() { wipe(); }
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;

    const char16_t* c_str() const { return text_.c_str(); }
    char16_t* data() { return text_.data(); }
    std::size_t length() const { return text_.size(); }
    bool empty() const { return text_.empty(); }
    // `text` must not point into this object's own text.
    void assign(const char16_t* text, std::size_t length) {
        wipe();
        text_.assign(text, length);
    }

private:
    // The characters' storage, inside the object or on the heap, and its terminator.
    void wipe() { win::SecureZeroMemory(text_.data(), (text_.capacity() + 1) * sizeof(char16_t)); }

    SecretString text_;
};
