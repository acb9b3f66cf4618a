#include "ptc_connector/protk_dat.h"

#include <algorithm>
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
// becomes its default character.
std::string toAnsi(const std::u16string& text) {
    if (text.empty()) return std::string();
    const int chars = static_cast<int>(text.size());
    int bytes = win::WideCharToMultiByte(CP_ACP, 0, text.data(), chars, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return std::string();
    std::string out(static_cast<std::size_t>(bytes), '\0');
    bytes = win::WideCharToMultiByte(CP_ACP, 0, text.data(), chars, &out[0], bytes, nullptr, nullptr);
    out.resize(bytes > 0 ? static_cast<std::size_t>(bytes) : 0);
    return out;
}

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

// Reads a whole file in the given mode. False when it cannot be opened, a
// read fails, or it holds NUL bytes (then it is no text file of this kind).
bool readFile(const std::string& path, const char* mode, std::string& content) {
    CrtStreamHandle file(win::fopen(path.c_str(), mode));
    if (!file) return false;
    bool whole = true;
    char piece[100];
    for (;;) {
        std::size_t got = win::fread(piece, 1, sizeof piece - 1, file.get());
        if (got == 0) break;
        if (std::memchr(piece, '\0', got)) whole = false;
        content.append(piece, got);
    }
    return whole && !win::ferror(file.get());
}

// Closes a stream after writing all of `bytes` to it; true when both worked.
bool writeAndClose(CrtStreamHandle file, const std::string& bytes) {
    bool written = bytes.empty() || win::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
    return win::fclose(file.release()) == 0 && written;
}

// Writes `content` over the file in text mode, in place, so that the file
// keeps its other names and links, its owner and its security. When the write
// fails part way, `before` (the file's bytes as read) is written back.
void writeInPlace(MSIHANDLE install, const std::u16string& path, const std::string& ansiPath,
                  const std::string& content, const std::string& before) {
    CrtStreamHandle file(win::fopen(ansiPath.c_str(), "wt"));
    if (!file || writeAndClose(std::move(file), content)) return;
    gvLogMessage(install, (u"Failed to write " + quoted(path) + u". Error " + signedDecimal(win::crtErrno())).c_str(),
                 kUninstallLabel, 0);
    CrtStreamHandle again(win::fopen(ansiPath.c_str(), "wb"));
    if (again && writeAndClose(std::move(again), before))
        gvLogMessage(install, (u"The former content of " + quoted(path) + u" was put back.").c_str(), kUninstallLabel, 0);
    else
        gvLogMessage(install,
                     (u"The former content of " + quoted(path) + u" could not be put back. Error " +
                      signedDecimal(win::crtErrno()))
                         .c_str(),
                     kUninstallLabel, 0);
}

// Rewrites the file in place (see writeInPlace). A read-only file, or one that
// cannot be opened for writing, stays as it is. A hidden or system file cannot
// be opened for writing in text mode, which would create it anew: those two
// attributes are taken off for the rewrite and put back after it.
void rewriteText(MSIHANDLE install, const std::u16string& path, const std::string& ansiPath,
                 const std::string& content, const std::string& before) {
    const DWORD attributes = win::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY)) return;
    const DWORD hiding = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    const DWORD shown = attributes & ~hiding;
    if (hiding && !win::SetFileAttributesW(path.c_str(), shown ? shown : FILE_ATTRIBUTE_NORMAL)) return;
    writeInPlace(install, path, ansiPath, content, before);
    if (!hiding) return;
    const DWORD now = win::GetFileAttributesW(path.c_str());
    win::SetFileAttributesW(path.c_str(), (now == INVALID_FILE_ATTRIBUTES ? shown : now) | hiding);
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
    const std::string ansiPath = toAnsi(path);
    std::string bytes;
    if (!readFile(ansiPath, "rt", content) || !readFile(ansiPath, "rb", bytes)) return;
    // Text mode ends the content at a Ctrl-Z: what follows one would be lost.
    std::size_t eof = bytes.find('\x1a');
    if (eof != std::string::npos && bytes.find_first_not_of('\x1a', eof) != std::string::npos) return;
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
    CrtStreamHandle file(win::fopen(toAnsi(path).c_str(), "at"));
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
            std::string bytes;
            const bool whole = readFile(toAnsi(path), "rb", bytes);
            // A reader in text mode stops at a Ctrl-Z, and appending leaves it
            // in place: a block behind it would never be read.
            if (bytes.find('\x1a') != std::string::npos) {
                gvLogMessage(install,
                             (quoted(path) + u" holds a Ctrl-Z, at which reading it as text stops; it is left as it "
                                             u"is, and no add-in is registered in it.")
                                 .c_str(),
                             kUpdateLabel, 0);
                continue;
            }
            lineEndFirst = whole && !bytes.empty() && bytes.back() != '\n';
            gvLogMessage(install,
                         u"A previous protk.dat file was found. Attempting to remove read-only attribute (if any).",
                         kUpdateLabel, 0);
            DWORD attributes = win::GetFileAttributesW(path.c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES ||
                !win::SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)))
                gvLogMessage(install,
                             (u"Failed to set protk.dat file-attributes. Error " + decimal(win::GetLastError())).c_str(),
                             kUpdateLabel, 0);
        }
        appendBlock(install, path, block, lineEndFirst);
    }
    return ERROR_SUCCESS;
}

extern "C" UINT WINAPI UpdateProtkDat(MSIHANDLE install) { return guRunGuarded(install, kUpdateLabel, updateProtkDat); }
