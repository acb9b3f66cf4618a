#include "ptc_connector/protk_dat.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "support/entry_guard.h"
#include "support/handles.h"
#include "support/installer_log.h"
#include "support/text.h"
#include "win/win.h"

namespace {

constexpr const char16_t* kUpdateLabel = u"UpdateProtkDat";
constexpr const char16_t* kUninstallLabel = u"UninstallProtkDat";

// Folder values are read into a buffer of this many characters, terminator included.
constexpr DWORD kFolderChars = MAX_PATH;

struct Target {
    const char16_t* name;
    bool directory;  // an installer directory; otherwise a property
};

// The CAD installations, in the order they are worked through: the Wildfire
// folders are installer directories of the package, the Creo folders are
// properties that detection sets.
constexpr Target kTargets[] = {
    {u"WF364", true},
    {u"WF464", true},
    {u"WF564", true},
    {u"WF3", true},
    {u"WF4", true},
    {u"WF5", true},
    {u"INSTALLED_CREO1_COMMON_64", false},
    {u"INSTALLED_CREO2_COMMON_64", false},
    {u"INSTALLED_CREO3_COMMON_64", false},
    {u"INSTALLED_CREO1_COMMON", false},
    {u"INSTALLED_CREO2_COMMON", false},
    {u"INSTALLED_CREO3_COMMON", false},
};

bool is64BitTarget(const std::u16string& name) {
    return name.size() >= 2 && name.compare(name.size() - 2, 2, u"64") == 0;
}

struct FolderValue {
    std::u16string text;
    bool tooLong = false;  // the value does not fit the buffer: never used cut short
};

// A directory's target path or a property's value. A read that fails gives an
// empty value.
FolderValue readFolder(MSIHANDLE install, const char16_t* name, bool directory) {
    char16_t buffer[kFolderChars] = {};
    DWORD size = kFolderChars;
    UINT status = directory ? win::MsiGetTargetPathW(install, name, buffer, &size)
                            : win::MsiGetPropertyW(install, name, buffer, &size);
    FolderValue value;
    if (status == ERROR_MORE_DATA)
        value.tooLong = true;
    else if (status == ERROR_SUCCESS)
        value.text.assign(buffer, std::find(buffer, buffer + kFolderChars, u'\0'));
    return value;
}

std::u16string withoutTrailingBackslash(const std::u16string& folder) {
    std::vector<char16_t> buffer(folder.begin(), folder.end());
    buffer.resize(std::max<std::size_t>(folder.size() + 1, kFolderChars), 0);
    win::PathRemoveBackslashW(buffer.data());
    return std::u16string(buffer.data());
}

bool exists(const std::u16string& path) { return win::_waccess(path.c_str(), 0) == 0; }

// UTF-16 text in the ANSI code page; a character the code page cannot hold
// becomes its default character, or with flags 0 possibly a similar one (its
// best fit).
std::string toAnsi(const std::u16string& text, DWORD flags = 0) {
    if (text.empty()) return std::string();
    const int chars = static_cast<int>(text.size());
    int bytes = win::WideCharToMultiByte(CP_ACP, flags, text.data(), chars, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return std::string();
    std::string out(static_cast<std::size_t>(bytes), '\0');
    bytes = win::WideCharToMultiByte(CP_ACP, flags, text.data(), chars, &out[0], bytes, nullptr, nullptr);
    out.resize(bytes > 0 ? static_cast<std::size_t>(bytes) : 0);
    return out;
}

// A path for the C runtime's fopen. A character that the ANSI code page
// cannot hold becomes "?", which no file name holds, so that the open fails
// rather than reach another file whose name is the character's best fit.
std::string toAnsiPath(const std::u16string& path) { return toAnsi(path, WC_NO_BEST_FIT_CHARS); }

std::u16string quoted(const std::u16string& text) { return u"\"" + text + u"\""; }

std::u16string signedDecimal(int n) {
    std::u16string text(n < 0 ? u"-" : u"");
    text += decimal(static_cast<std::uint64_t>(n < 0 ? -static_cast<std::int64_t>(n) : n));
    return text;
}

void logFolderTooLong(MSIHANDLE install, const char16_t* label, const char16_t* name) {
    gvLogMessage(install, (u"The folder of " + quoted(name) + u" does not fit in 260 characters; it is skipped.").c_str(),
                 label, 0);
}

// The add-in block for a 32-bit or a 64-bit CAD installation, naming the
// add-in's files below `installFolder`. Lines end with a line feed; text mode
// writes each as CR LF.
std::u16string addInBlock(bool target64, const std::u16string& installFolder) {
    std::u16string block = u"name KESTROVANE\n";
    if (!target64) block += u"startup dll\n";
    block += u"exec_file " + installFolder + u"\\FileFormats\\" +
             (target64 ? u"Kestrovane_x64.exe" : u"Kestrovane.dll") + u"\n";
    block += u"text_dir " + installFolder + u"\\FileFormats\n";
    block += u"delay_start false\nallow_stop true\nrevision Wildfire\nend\n";
    return block;
}

// Why a protk.dat is left as it is. Each reason follows the quoted path in a log line.
constexpr const char16_t* kCannotBeRead = u" cannot be read";
constexpr const char16_t* kHoldsNul = u" holds NUL bytes, so it is not read as text";

// What reading a whole file gave.
enum class Read {
    Whole,
    Unreadable,  // it cannot be opened, or a read failed: `error` holds errno
    HoldsNul,    // then it is no text file of this kind
};

// Reads a whole file in the given mode.
Read readFile(const std::string& path, const char* mode, std::string& content, int& error) {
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

// Who leaves a protk.dat as it is: the removal, which leaves any block of
// the add-in in it, or registration, which registers no add-in in it.
enum class Step { Removal, Registration };

// Logs that a protk.dat is left as it is, for the reason that follows its path
// in the line; with the error, when there is one.
void logLeft(MSIHANDLE install, Step step, const std::u16string& path, const char16_t* reason,
             const std::u16string& error = {}) {
    std::u16string line = quoted(path) + reason +
                          (step == Step::Removal ? u"; it is left as it is, with any block of the add-in in it."
                                                 : u"; it is left as it is, and no add-in is registered in it.");
    if (!error.empty()) line += u" Error " + error;
    gvLogMessage(install, line.c_str(), step == Step::Removal ? kUninstallLabel : kUpdateLabel, 0);
}

// The same for a file that could not be read whole.
void logUnread(MSIHANDLE install, Step step, const std::u16string& path, Read read, int error) {
    if (read == Read::HoldsNul)
        logLeft(install, step, path, kHoldsNul);
    else
        logLeft(install, step, path, kCannotBeRead, signedDecimal(error));
}

// Closes a stream after writing all of `bytes` to it; true when both worked.
bool writeAndClose(CrtStreamHandle file, const std::string& bytes) {
    bool written = bytes.empty() || win::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
    return win::fclose(file.release()) == 0 && written;
}

// What became of a rewrite in place. Gathered while nothing that allocates or
// throws may run, and logged once the file is whole again.
struct Rewrite {
    enum Outcome { Written, NotOpened, PutBack, NotPutBack } outcome = Written;
    int error = 0;         // errno of the open, the write or the close that failed
    int putBackError = 0;  // errno of the write-back that failed
};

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

// Writes `content` over the file in text mode, in place, so that the file
// keeps its other names and links, its owner and its security. When the write
// fails part way, `before` is written back at once; when it throws, `before`
// is written back before the exception goes on. Allocates nothing.
Rewrite writeInPlace(const std::string& ansiPath, const std::string& content, const std::string& before) {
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

// The hidden and system attributes of a file, taken off for a rewrite in text
// mode (which cannot open such a file for writing) and put back on every way
// out: by restore(), or by the destructor when an exception leaves first.
class HidingLifted {
public:
    HidingLifted(const std::u16string& path, DWORD attributes)
        : path_(path), hiding_(attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)),
          shown_(attributes & ~hiding_) {}
    ~HidingLifted() {
        try {
            restore();
        } catch (...) {
        }
    }
    HidingLifted(const HidingLifted&) = delete;
    HidingLifted& operator=(const HidingLifted&) = delete;

    // Takes the attributes off; true when there were none or that worked.
    bool lift() {
        if (!hiding_ || win::SetFileAttributesW(path_.c_str(), shown_ ? shown_ : FILE_ATTRIBUTE_NORMAL)) {
            lifted_ = hiding_ != 0;
            return true;
        }
        return false;
    }
    // Puts them back on what the rewrite left; true when nothing was to be
    // put back or that worked. Allocates nothing. A call that throws leaves
    // them lifted, for the destructor to try again.
    bool restore() {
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

private:
    const std::u16string& path_;
    const DWORD hiding_;
    const DWORD shown_;
    bool lifted_ = false;
};

// Rewrites the file in place (see writeInPlace). A read-only file, or one that
// cannot be opened for writing, stays as it is. A hidden or system file has
// those attributes taken off for the rewrite and put back after it. The file
// is whole again, bytes and attributes, before anything is logged.
void rewriteText(MSIHANDLE install, const std::u16string& path, const std::string& ansiPath,
                 const std::string& content, const std::string& before) {
    const DWORD attributes = win::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        logLeft(install, Step::Removal, path, u": its attributes cannot be read", decimal(win::GetLastError()));
        return;
    }
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        logLeft(install, Step::Removal, path, u" is read-only");
        return;
    }
    HidingLifted hiding(path, attributes);
    if (!hiding.lift()) {
        logLeft(install, Step::Removal, path, u" is hidden or a system file, and that attribute cannot be taken off",
                decimal(win::GetLastError()));
        return;
    }
    const Rewrite rewrite = writeInPlace(ansiPath, content, before);
    const bool restored = hiding.restore();
    const DWORD restoreError = restored ? 0 : win::GetLastError();

    switch (rewrite.outcome) {
        case Rewrite::Written: break;
        case Rewrite::NotOpened:
            logLeft(install, Step::Removal, path, u" cannot be opened for writing", signedDecimal(rewrite.error));
            break;
        case Rewrite::PutBack:
        case Rewrite::NotPutBack:
            gvLogMessage(install,
                         (u"Failed to write " + quoted(path) + u". Error " + signedDecimal(rewrite.error)).c_str(),
                         kUninstallLabel, 0);
            if (rewrite.outcome == Rewrite::PutBack)
                gvLogMessage(install, (u"The former content of " + quoted(path) + u" was put back.").c_str(),
                             kUninstallLabel, 0);
            else
                gvLogMessage(install,
                             (u"The former content of " + quoted(path) + u" could not be put back. Error " +
                              signedDecimal(rewrite.putBackError))
                                 .c_str(),
                             kUninstallLabel, 0);
            break;
    }
    if (!restored)
        gvLogMessage(install,
                     (u"The hidden or system attribute of " + quoted(path) + u" could not be put back. Error " +
                      decimal(restoreError))
                         .c_str(),
                     kUninstallLabel, 0);
}

// Cuts the add-in blocks out of text in the ANSI code page in one pass, with
// the result of cutting the first block, searching again from the start and
// so on: a cut can join the text around it into a further "name KESTROVANE".
// The text is searched character by character: under a double-byte code page
// no match begins on the second byte of a character.
class BlockCutter {
public:
    explicit BlockCutter(const std::string& text) : text_(text) {
        for (int byte = 0x80; byte <= 0xFF; ++byte) lead_[byte] = win::IsDBCSLeadByte(static_cast<BYTE>(byte)) != FALSE;
    }

    std::string cut() {
        std::size_t pos = 0;  // the text from here on is not looked at yet; a character starts here
        for (;;) {
            std::size_t nameEnd;  // behind the add-in's name
            const std::size_t joined = joinedName(pos);
            std::size_t start = std::string::npos;
            if (joined != std::string::npos) {
                nameEnd = pos + kName.size() - (kept_.size() - joined);
            } else {
                start = find(pos, [this](std::size_t i) { return text_.compare(i, kName.size(), kName) == 0; });
                if (start == std::string::npos) break;
                nameEnd = start + kName.size();
            }
            const std::size_t end = blockEnd(nameEnd);
            if (end == std::string::npos) break;
            if (joined != std::string::npos) {
                kept_.resize(joined);
                starts_.resize(joined);
            } else {
                keep(pos, start);
            }
            pos = end;
        }
        keep(pos, text_.size());
        return std::move(kept_);
    }

private:
    static constexpr std::string_view kName = "name KESTROVANE";
    static constexpr std::string_view kEndLine = "\nend\n";

    std::size_t next(std::size_t i) const { return i + (lead_[static_cast<unsigned char>(text_[i])] ? 2 : 1); }

    // The first character start at or after `from` where `match` holds.
    template <typename Match>
    std::size_t find(std::size_t from, Match match) const {
        for (std::size_t i = from; i < text_.size(); i = next(i))
            if (match(i)) return i;
        return std::string::npos;
    }

    // Appends text_[from, to) to the text kept, marking where its characters start.
    void keep(std::size_t from, std::size_t to) {
        kept_.append(text_, from, to - from);
        starts_.resize(kept_.size(), false);
        for (std::size_t i = from; i < to; i = next(i)) starts_[kept_.size() - (to - i)] = true;
    }

    // Where in the kept text a name begins that runs on into text_ at `pos`:
    // the text that a cut brought together.
    std::size_t joinedName(std::size_t pos) const {
        const std::size_t size = kept_.size();
        for (std::size_t i = size >= kName.size() ? size - (kName.size() - 1) : 0; i < size; ++i) {
            const std::size_t inKept = size - i;
            if (starts_[i] && kept_.compare(i, inKept, kName.substr(0, inKept)) == 0 &&
                text_.compare(pos, kName.size() - inKept, kName.substr(inKept)) == 0)
                return i;
        }
        return std::string::npos;
    }

    // A line whose first word, after optional blanks, is "name" in any case:
    // the start of an add-in block.
    bool nameLineAt(std::size_t i) const {
        while (i < text_.size() && (text_[i] == ' ' || text_[i] == '\t')) ++i;
        if (text_.size() - i < 4) return false;
        for (std::size_t k = 0; k < 4; ++k)
            if ((text_[i + k] | 0x20) != "name"[k]) return false;
        i += 4;
        return i == text_.size() || text_[i] == ' ' || text_[i] == '\t' || text_[i] == '\r' || text_[i] == '\n';
    }

    // The first occurrence at or after `from`, remembered: the searches go
    // only forward, so none looks at a character twice.
    template <typename Match>
    std::size_t findFrom(std::size_t from, std::size_t& found, std::size_t& searchedFrom, Match match) const {
        if (searchedFrom == std::string::npos || from < searchedFrom || (found != std::string::npos && found < from)) {
            found = find(from, match);
            searchedFrom = from;
        }
        return found;
    }

    // Where the add-in block whose name ends at `nameEnd` ends: behind the
    // first "end" line after it, or, when another block's name line comes
    // first (a block of ours that lost its end line), at the start of that
    // line. npos when no "end" line follows.
    std::size_t blockEnd(std::size_t nameEnd) {
        const std::size_t end = findFrom(nameEnd, endLine_, endLineFrom_,
                                         [this](std::size_t i) { return text_.compare(i, kEndLine.size(), kEndLine) == 0; });
        if (end == std::string::npos) return end;
        const std::size_t next = findFrom(nameEnd, nameLine_, nameLineFrom_,
                                          [this](std::size_t i) { return text_[i] == '\n' && nameLineAt(i + 1); });
        if (next != std::string::npos && next < end) return next + 1;
        return end + kEndLine.size();
    }

    const std::string& text_;
    bool lead_[256] = {};
    std::string kept_;
    std::vector<bool> starts_;  // for each byte kept: a character starts there
    std::size_t endLine_ = std::string::npos, endLineFrom_ = std::string::npos;
    std::size_t nameLine_ = std::string::npos, nameLineFrom_ = std::string::npos;
};

}  // namespace

void RemoveProtkBlocks(MSIHANDLE install, const std::u16string& path) {
    std::string content;
    const std::string ansiPath = toAnsiPath(path);
    std::string bytes;
    int error = 0;
    Read read = readFile(ansiPath, "rt", content, error);
    if (read == Read::Whole) read = readFile(ansiPath, "rb", bytes, error);
    if (read != Read::Whole) {
        logUnread(install, Step::Removal, path, read, error);
        return;
    }
    // Text mode ends the content at a Ctrl-Z: what follows one would be lost.
    std::size_t eof = bytes.find('\x1a');
    if (eof != std::string::npos && bytes.find_first_not_of('\x1a', eof) != std::string::npos) {
        logLeft(install, Step::Removal, path, u" holds text after a Ctrl-Z, at which reading it as text stops");
        return;
    }
    rewriteText(install, path, ansiPath, BlockCutter(content).cut(), bytes);
}

static UINT uninstallProtkDat(MSIHANDLE install) {
    gvLogMessage(install, u"Updating protk.dat!", kUninstallLabel, 0);
    for (const Target& target : kTargets) {
        FolderValue folder = readFolder(install, target.name, target.directory);
        if (folder.tooLong) {
            logFolderTooLong(install, kUninstallLabel, target.name);
            continue;
        }
        if (folder.text.empty() || !exists(folder.text)) continue;
        gvLogMessage(install, (u"Found install in " + quoted(folder.text) + u"!").c_str(), kUninstallLabel, 0);
        const std::u16string path = withoutTrailingBackslash(folder.text) + u"\\text\\protk.dat";
        if (exists(path)) RemoveProtkBlocks(install, path);
    }
    return ERROR_SUCCESS;
}

extern "C" UINT WINAPI UninstallProtkDat(MSIHANDLE install) {
    return guRunGuarded(install, kUninstallLabel, uninstallProtkDat);
}

namespace {

struct FoundTarget {
    std::u16string name;
    std::u16string folder;
};

// Appends the block to protk.dat, starting a new line first when asked.
void appendBlock(MSIHANDLE install, const std::u16string& path, const std::u16string& block, bool lineEndFirst) {
    CrtStreamHandle file(win::fopen(toAnsiPath(path).c_str(), "at"));
    if (!file) {
        gvLogMessage(install, (u"Failed to open file for append-text. Error " + signedDecimal(win::crtErrno())).c_str(),
                     kUpdateLabel, 0);
        return;
    }
    gvLogMessage(install, u"Updating existing protk.dat", kUpdateLabel, 0);
    std::string bytes = (lineEndFirst ? "\n" : "") + toAnsi(block);
    win::fwrite(bytes.data(), 1, bytes.size(), file.get());
}

}  // namespace

static UINT updateProtkDat(MSIHANDLE install) {
    gvLogMessage(install, u"Updating protk.dat!", kUpdateLabel, 0);
    uninstallProtkDat(install);

    struct InstallFolder {
        const char16_t* directory;
        std::u16string text;  // empty when it could not be read
    } install32{u"INSTALLDIR32", {}}, install64{u"INSTALLDIR", {}};
    for (InstallFolder* f : {&install32, &install64}) {
        FolderValue value = readFolder(install, f->directory, true);
        if (!value.tooLong && !value.text.empty()) f->text = withoutTrailingBackslash(value.text);
    }

    std::vector<FoundTarget> found;
    for (const Target& target : kTargets) {
        FolderValue folder = readFolder(install, target.name, target.directory);
        if (folder.tooLong)
            logFolderTooLong(install, kUpdateLabel, target.name);
        else if (!folder.text.empty())
            found.push_back({target.name, folder.text});
    }

    for (const FoundTarget& target : found) {
        const bool target64 = is64BitTarget(target.name);
        const InstallFolder& own = target64 ? install64 : install32;
        if (!exists(target.folder)) continue;
        gvLogMessage(install, (u"Found install in " + quoted(target.folder) + u"!").c_str(), kUpdateLabel, 0);
        if (own.text.empty()) {
            gvLogMessage(install,
                         (u"The folder " + quoted(own.directory) + u" could not be read; no add-in is registered in " +
                          quoted(target.folder) + u".")
                             .c_str(),
                         kUpdateLabel, 0);
            continue;
        }
        const std::u16string block = addInBlock(target64, own.text);

        const std::u16string textFolder = withoutTrailingBackslash(target.folder) + u"\\text";
        if (!exists(textFolder)) {
            gvLogMessage(install, (u"Directory not found " + quoted(textFolder) + u". Creating it.").c_str(),
                         kUpdateLabel, 0);
            if (!win::CreateDirectoryW(textFolder.c_str(), nullptr))
                gvLogMessage(install,
                             (u"Failed to create directory " + quoted(textFolder) + u". Error " +
                              decimal(win::GetLastError()))
                                 .c_str(),
                             kUpdateLabel, 0);
        }

        const std::u16string path = textFolder + u"\\protk.dat";
        bool lineEndFirst = false;  // the file's last line has no line end
        if (exists(path)) {
            const std::string ansiPath = toAnsiPath(path);
            std::string bytes;
            int error = 0;
            const Read read = readFile(ansiPath, "rb", bytes, error);
            // Appending to a file that cannot be read whole would add a block
            // on every run that no removal could take out again.
            if (read != Read::Whole) {
                logUnread(install, Step::Registration, path, read, error);
                continue;
            }
            // A reader in text mode stops at a Ctrl-Z, and appending leaves it
            // in place: a block behind it would never be read.
            if (bytes.find('\x1a') != std::string::npos) {
                logLeft(install, Step::Registration, path, u" holds a Ctrl-Z, at which reading it as text stops");
                continue;
            }
            gvLogMessage(install,
                         u"A previous protk.dat file was found. Attempting to remove read-only attribute (if any).",
                         kUpdateLabel, 0);
            DWORD attributes = win::GetFileAttributesW(path.c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES ||
                !win::SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))) {
                gvLogMessage(install,
                             (u"Failed to set protk.dat file-attributes. Error " + decimal(win::GetLastError())).c_str(),
                             kUpdateLabel, 0);
            } else if (attributes & FILE_ATTRIBUTE_READONLY) {
                // The removal could not rewrite the file while it was
                // read-only: the blocks of ours that it left (an earlier
                // version's) go now, so that the new block is the only one.
                RemoveProtkBlocks(install, path);
                std::string after;
                if (readFile(ansiPath, "rb", after, error) == Read::Whole) bytes.swap(after);
            }
            lineEndFirst = !bytes.empty() && bytes.back() != '\n';
        }
        appendBlock(install, path, block, lineEndFirst);
    }
    return ERROR_SUCCESS;
}

extern "C" UINT WINAPI UpdateProtkDat(MSIHANDLE install) { return guRunGuarded(install, kUpdateLabel, updateProtkDat); }
