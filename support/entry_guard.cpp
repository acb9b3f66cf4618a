#include "support/entry_guard.h"

#include <cstddef>
#include <new>

#include "support/installer_log.h"

namespace {

constexpr const char16_t* kMessage = u"An unexpected error stopped this action.";

// "label: (code) message" in a buffer of its own: it needs no memory from the
// heap, which may be what ran out.
class FixedLine {
public:
    FixedLine(const char16_t* label, DWORD code) {
        append(label);
        append(u": (");
        char16_t digits[10];
        int n = 0;
        do {
            digits[n++] = static_cast<char16_t>(u'0' + code % 10);
            code /= 10;
        } while (code != 0);
        while (n > 0) put(digits[--n]);
        append(u") ");
        append(kMessage);
    }
    const char16_t* c_str() const { return text_; }

private:
    void put(char16_t c) {
        if (length_ + 1 < kChars) text_[length_++] = c;
        text_[length_] = 0;
    }
    void append(const char16_t* text) {
        for (; text && *text; ++text) put(*text);
    }

    static constexpr std::size_t kChars = 160;
    char16_t text_[kChars] = {};
    std::size_t length_ = 0;
};

void logUnexpected(MSIHANDLE install, const char16_t* label, DWORD code) noexcept {
    try {
        gvSendLogTemplate(install, FixedLine(label, code).c_str());
    } catch (...) {
        // Nothing more can be told; the entry point still answers.
    }
}

}  // namespace

UINT guRunGuarded(MSIHANDLE install, const char16_t* label, EntryBody body) noexcept {
    DWORD code = ERROR_INSTALL_FAILURE;
    try {
        return body(install);
    } catch (const std::bad_alloc&) {
        code = ERROR_OUTOFMEMORY;
    } catch (...) {
    }
    // Logged once the exception is gone and the memory it held is free again.
    logUnexpected(install, label, code);
    return ERROR_INSTALL_FAILURE;
}
