#include "ptc_connector/protk_file.h"

#include <cerrno>
#include <cstring>

#include "support/handles.h"
#include "win/win.h"

namespace {

// Code pages that hold every character. There is no best fit to keep out
// there, and WideCharToMultiByte refuses WC_NO_BEST_FIT_CHARS and the
// default-character pointers for them.
bool holdsEveryCharacter(UINT codePage) { return codePage == CP_UTF8 || codePage == 54936; }

bool highSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool lowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The text with each surrogate that lacks its pair made "?".
std::u16string pairedSurrogatesOnly(const std::u16string& text, bool& replaced) {
    std::u16string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (highSurrogate(out[i]) && i + 1 < out.size() && lowSurrogate(out[i + 1])) {
            ++i;
        } else if (highSurrogate(out[i]) || lowSurrogate(out[i])) {
            out[i] = u'?';
            replaced = true;
        }
    }
    return out;
}

}  // namespace

std::string ToAnsi(const std::u16string& text, bool* replaced) {
    bool used = false;
    std::string out;
    if (!text.empty()) {
        const bool whole = holdsEveryCharacter(win::GetACP());
        const std::u16string source = whole ? pairedSurrogatesOnly(text, used) : text;
        const DWORD flags = whole ? 0 : WC_NO_BEST_FIT_CHARS;
        BOOL usedDefault = FALSE;
        const int chars = static_cast<int>(source.size());
        int bytes = win::WideCharToMultiByte(CP_ACP, flags, source.data(), chars, nullptr, 0, nullptr, nullptr);
        if (bytes > 0) {
            out.assign(static_cast<std::size_t>(bytes), '\0');
            bytes = win::WideCharToMultiByte(CP_ACP, flags, source.data(), chars, &out[0], bytes, nullptr,
                                             whole ? nullptr : &usedDefault);
        }
        if (bytes <= 0) out.clear();  // nothing of it can be used
        used = used || usedDefault || bytes <= 0;
    }
    if (replaced) *replaced = used;
    return out;
}

std::string ToAnsiPath(const std::u16string& path) { return ToAnsi(path); }

Read ReadFile(const std::string& path, const char* mode, std::string& content, int& error) {
    CrtStreamHandle file(win::fopen(path.c_str(), mode));
    if (!file) {
        error = win::crtErrno();
        return Read::Unreadable;
    }
    bool nul = false;
    char piece[100];
    for (;;) {
        std::size_t got = win::fread(piece, 1, sizeof piece - 1, file.get());
        if (got == 0) break;
        if (std::memchr(piece, '\0', got)) nul = true;
        content.append(piece, got);
    }
    if (win::ferror(file.get())) {
        error = win::crtErrno();
        return Read::Unreadable;
    }
    return nul ? Read::HoldsNul : Read::Whole;
}

namespace {

// Closes a stream after writing all of `bytes` to it; true when both worked.
bool writeAndClose(CrtStreamHandle file, const std::string& bytes) {
    bool written = bytes.empty() || win::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
    return win::fclose(file.release()) == 0 && written;
}

// Writes `before` (the file's bytes as read) back over the file, in binary.
// Allocates nothing; an exception from the platform is taken for a failure.
bool putBack(const std::string& ansiPath, const std::string& before, int& error) noexcept {
    try {
        CrtStreamHandle again(win::fopen(ansiPath.c_str(), "wb"));
        if (again && writeAndClose(std::move(again), before)) return true;
        error = win::crtErrno();
    } catch (...) {
        error = EIO;
    }
    return false;
}

}  // namespace

Rewrite WriteInPlace(const std::string& ansiPath, const std::string& content, const std::string& before) {
    Rewrite result;
    CrtStreamHandle file(win::fopen(ansiPath.c_str(), "wt"));
    if (!file) {
        result.outcome = Rewrite::NotOpened;
        result.error = win::crtErrno();
        return result;
    }
    bool written;
    try {
        written = writeAndClose(std::move(file), content);
    } catch (...) {
        int ignored = 0;
        putBack(ansiPath, before, ignored);
        throw;
    }
    if (written) return result;
    result.error = win::crtErrno();
    result.outcome = putBack(ansiPath, before, result.putBackError) ? Rewrite::PutBack : Rewrite::NotPutBack;
    return result;
}

namespace {

// Puts a file back as it was before an append: its former bytes in place, or
// no file when the append created it. Allocates nothing.
void undoAppend(const std::u16string& path, const std::string& ansiPath, const std::string* before,
                Append& result) noexcept {
    try {
        if (!before) {
            const bool removed = win::DeleteFileW(path.c_str()) != FALSE;
            result.outcome = removed ? Append::Removed : Append::NotRemoved;
            if (!removed) result.undoError = win::GetLastError();
            return;
        }
        const DWORD attributes = win::GetFileAttributesW(path.c_str());
        HidingLifted hiding(path, attributes == INVALID_FILE_ATTRIBUTES ? 0 : attributes);
        hiding.lift();
        int error = 0;
        const bool putBackDone = putBack(ansiPath, *before, error);
        result.outcome = putBackDone ? Append::PutBack : Append::NotPutBack;
        result.undoError = static_cast<DWORD>(error);
        result.hidingPutBack = hiding.restore();
        if (!result.hidingPutBack) result.hidingError = win::GetLastError();
    } catch (...) {
        result.outcome = before ? Append::NotPutBack : Append::NotRemoved;
        result.undoError = EIO;
    }
}

}  // namespace

Append AppendAndClose(CrtStreamHandle file, const std::u16string& path, const std::string& ansiPath,
                      const std::string& bytes, const std::string* before) {
    Append result;
    bool written;
    try {
        written = writeAndClose(std::move(file), bytes);
    } catch (...) {
        undoAppend(path, ansiPath, before, result);
        throw;
    }
    if (written) return result;
    result.error = win::crtErrno();
    undoAppend(path, ansiPath, before, result);
    return result;
}

HidingLifted::HidingLifted(const std::u16string& path, DWORD attributes)
    : path_(path), hiding_(attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)), shown_(attributes & ~hiding_) {}

HidingLifted::~HidingLifted() {
    try {
        restore();
    } catch (...) {
    }
}

bool HidingLifted::lift() {
    if (!hiding_ || win::SetFileAttributesW(path_.c_str(), shown_ ? shown_ : FILE_ATTRIBUTE_NORMAL)) {
        lifted_ = hiding_ != 0;
        return true;
    }
    return false;
}

bool HidingLifted::restore() {
    if (!lifted_) return true;
    DWORD now = INVALID_FILE_ATTRIBUTES;
    try {
        now = win::GetFileAttributesW(path_.c_str());
    } catch (...) {
    }
    const bool restored =
        win::SetFileAttributesW(path_.c_str(), (now == INVALID_FILE_ATTRIBUTES ? shown_ : now) | hiding_) != FALSE;
    lifted_ = false;
    return restored;
}
