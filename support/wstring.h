// The reference-counted wide string of the helpers. Copies share one buffer;
// changing a string gives it a buffer of its own.
#pragma once

#include <memory>
#include <string>

class WString {
public:
    WString() = default;
    // A null pointer gives an empty text held in a buffer of its own.
    WString(const char16_t* text) { assign(text ? std::u16string(text) : std::u16string()); }
    WString(const std::u16string& text) { assign(text); }

    // A default or cleared string has no buffer and answers a valid empty text.
    const char16_t* c_str() const { return text_ ? text_->c_str() : u""; }
    std::size_t length() const { return text_ ? text_->size() : 0; }
    bool empty() const { return length() == 0; }
    // A copy: changing it leaves the shared buffer alone.
    std::u16string str() const { return text_ ? *text_ : std::u16string(); }
    // Drops only this string's share; copies keep the buffer.
    void clear() { text_.reset(); }

    WString& operator=(const char16_t* text) {
        assign(text ? std::u16string(text) : std::u16string());
        return *this;
    }
    WString& operator=(const std::u16string& text) {
        assign(text);
        return *this;
    }
    // Builds a new buffer, so copies sharing the old one keep their text.
    WString& operator+=(const WString& more) {
        assign(str() + more.str());
        return *this;
    }
    friend WString operator+(const WString& a, const WString& b) { return WString(a.str() + b.str()); }
    // Compares content, so an empty buffer equals no buffer.
    friend bool operator==(const WString& a, const WString& b) { return a.str() == b.str(); }
    friend bool operator!=(const WString& a, const WString& b) { return !(a == b); }

private:
    // Buffers are const, so every change replaces text_ instead of editing a buffer that copies
    // share.
    void assign(std::u16string text) { text_ = std::make_shared<const std::u16string>(std::move(text)); }
    std::shared_ptr<const std::u16string> text_;
};
