#include "ptc_connector/protk_dat.h"

#include <algorithm>
#include <cstring>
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

// Replaces the file's content with `content` in text mode. The new content
// goes to a file beside it first, which takes the old file's place (and
// attributes) only once it is completely written, so that a failed write
// leaves the old file whole. A read-only file is left as it is.
void replaceText(const std::u16string& path, const std::string& content) {
    const DWORD attributes = win::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY)) return;
    const std::u16string fresh = path + u".new";
    CrtStreamHandle file(win::fopen(toAnsi(fresh).c_str(), "wt"));
    if (!file) return;
    bool written = content.empty() || win::fwrite(content.data(), 1, content.size(), file.get()) == content.size();
    written = win::fclose(file.release()) == 0 && written;
    if (!written || !win::MoveFileExW(fresh.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        win::DeleteFileW(fresh.c_str());
        return;
    }
    win::SetFileAttributesW(path.c_str(), attributes);
}

// Searches text in the ANSI code page character by character: under a
// double-byte code page no match begins on the second byte of a character.
class AnsiText {
public:
    explicit AnsiText(std::string& content) : content_(content) {
        for (int byte = 0x80; byte <= 0xFF; ++byte) lead_[byte] = win::IsDBCSLeadByte(static_cast<BYTE>(byte)) != FALSE;
    }
    // The first occurrence of `what` at or after `from` (a character's start).
    std::size_t find(const std::string& what, std::size_t from) const {
        for (std::size_t i = from; i + what.size() <= content_.size();) {
            if (content_.compare(i, what.size(), what) == 0) return i;
            i += lead_[static_cast<unsigned char>(content_[i])] ? 2 : 1;
        }
        return std::string::npos;
    }

    // Where the add-in block that begins at `start` ends: behind the first
    // "end" line after it, or, when another block's name line comes first (a
    // block of ours that lost its end line), at the start of that line. npos
    // when neither follows.
    std::size_t blockEnd(std::size_t start) const {
        static const std::string kEndLine = "\nend\n";
        static const std::string kNextName = "\nname ";
        std::size_t end = find(kEndLine, start);
        if (end == std::string::npos) return end;
        std::size_t next = find(kNextName, start);
        if (next != std::string::npos && next < end) return next + 1;
        return end + kEndLine.size();
    }

    void cutAddInBlocks() {
        static const std::string kName = "name KESTROVANE";
        for (;;) {
            std::size_t start = find(kName, 0);
            if (start == std::string::npos) return;
            std::size_t end = blockEnd(start);
            if (end == std::string::npos) return;
            content_.erase(start, end - start);
        }
    }

private:
    std::string& content_;
    bool lead_[256] = {};
};

}  // namespace

void RemoveProtkBlocks(const std::u16string& path) {
    std::string content;
    const std::string ansiPath = toAnsi(path);
    std::string bytes;
    if (!readFile(ansiPath, "rt", content) || !readFile(ansiPath, "rb", bytes)) return;
    // Text mode ends the content at a Ctrl-Z: what follows one would be lost.
    std::size_t eof = bytes.find('\x1a');
    if (eof != std::string::npos && bytes.find_first_not_of('\x1a', eof) != std::string::npos) return;
    AnsiText(content).cutAddInBlocks();
    replaceText(path, content);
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
        if (exists(path)) RemoveProtkBlocks(path);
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

// Appends the block to protk.dat, starting a new line first when the file's
// last line has no line end.
void appendBlock(MSIHANDLE install, const std::u16string& path, const std::u16string& block) {
    const std::string ansiPath = toAnsi(path);
    std::string existing;
    bool lineEndFirst = readFile(ansiPath, "rt", existing) && !existing.empty() && existing.back() != '\n';
    CrtStreamHandle file(win::fopen(ansiPath.c_str(), "at"));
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
        if (exists(path)) {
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
        appendBlock(install, path, block);
    }
    return ERROR_SUCCESS;
}

extern "C" UINT WINAPI UpdateProtkDat(MSIHANDLE install) { return guRunGuarded(install, kUpdateLabel, updateProtkDat); }
