#include "ptc_connector/protk_file.h"

#include <cerrno>
#include <cstring>

#include "support/handles.h"
#include "win/win.h"

std::string ToAnsi(const std::u16string& text, DWORD flags) {
    if (text.empty()) return std::string();
    const int chars = static_cast<int>(text.size());
    int bytes = win::WideCharToMultiByte(CP_ACP, flags, text.data(), chars, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return std::string();
    std::string out(static_cast<std::size_t>(bytes), '\0');
    bytes = win::WideCharToMultiByte(CP_ACP, flags, text.data(), chars, &out[0], bytes, nullptr, nullptr);
    out.resize(bytes > 0 ? static_cast<std::size_t>(bytes) : 0);
    return out;
}

std::string ToAnsiPath(const std::u16string& path) { return ToAnsi(path, WC_NO_BEST_FIT_CHARS); }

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
