#include "support/registry_walk.h"

#include "win/win.h"

namespace {

// The characters of a name buffer that an enumeration call reported, up to the first null.
std::u16string nameIn(const std::vector<char16_t>& buffer, DWORD reportedChars) {
    const std::size_t limit = reportedChars < buffer.size() ? reportedChars : buffer.size() - 1;
    std::size_t length = 0;
    while (length < limit && buffer[length] != 0) ++length;
    return std::u16string(buffer.data(), length);
}

}  // namespace

RegSubkeyNames::RegSubkeyNames(HKEY key, Extent extent, DWORD nameChars, bool withClass)
    : key_(key), extent_(extent), withClass_(withClass), buffer_(nameChars, 0),
      className_(withClass ? nameChars : 0, 0) {}

bool RegSubkeyNames::start() {
    index_ = 0;
    status_ = ERROR_SUCCESS;
    if (extent_ == CountedSkippingFailures) {
        count_ = 0;
        status_ = win::RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, &count_, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
        if (status_ != ERROR_SUCCESS) return false;
    }
    return next();
}

bool RegSubkeyNames::next() {
    const DWORD size = static_cast<DWORD>(buffer_.size());
    for (;;) {
        if (extent_ == CountedSkippingFailures && index_ >= count_) return false;
        DWORD nameChars = size;
        DWORD classChars = static_cast<DWORD>(className_.size());
        FILETIME written{};
        const LONG st = win::RegEnumKeyExW(key_, index_++, buffer_.data(), &nameChars, nullptr,
                                           withClass_ ? className_.data() : nullptr, withClass_ ? &classChars : nullptr,
                                           &written);
        if (st == ERROR_SUCCESS) {
            name_ = nameIn(buffer_, nameChars);
            return true;
        }
        if (extent_ == UntilNoMoreItems) {
            status_ = st == ERROR_NO_MORE_ITEMS ? ERROR_SUCCESS : st;
            return false;
        }
    }
}

RegValuesRead::RegValuesRead(HKEY key, DWORD nameChars, std::size_t leadBytes)
    : key_(key), leadBytes_(leadBytes), buffer_(nameChars, 0) {}

bool RegValuesRead::next() {
    const DWORD size = static_cast<DWORD>(buffer_.size());
    DWORD nameChars = size, type = 0, dataBytes = 0;
    LONG st = win::RegEnumValueW(key_, index_, buffer_.data(), &nameChars, nullptr, &type, nullptr, &dataBytes);
    if (st == ERROR_NO_MORE_ITEMS) return false;
    // Any other answer goes on to the fetch, which tells whether the value can be read.
    std::vector<BYTE> bytes(leadBytes_ + dataBytes, 0);
    nameChars = size;
    st = win::RegEnumValueW(key_, index_, buffer_.data(), &nameChars, nullptr, &type, bytes.data() + leadBytes_,
                            &dataBytes);
    if (st != ERROR_SUCCESS) {
        status_ = st;
        return false;
    }
    ++index_;
    value_.name = nameIn(buffer_, nameChars);
    value_.type = type;
    value_.bytes = std::move(bytes);
    return true;
}
