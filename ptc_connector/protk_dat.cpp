#include "ptc_connector/protk_dat.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "ptc_connector/block_cutter.h"
#include "ptc_connector/protk_file.h"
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

void logHidingNotPutBack(MSIHANDLE install, const char16_t* label, const std::u16string& path, DWORD error) {
    gvLogMessage(install,
                 (u"The hidden or system attribute of " + quoted(path) + u" could not be put back. Error " +
                  decimal(error))
                     .c_str(),
                 label, 0);
}

// Rewrites the file in place (see WriteInPlace). A read-only file, or one that
// cannot be opened for writing, stays as it is. A hidden or system file has
// those attributes taken off for the rewrite and put back after it. The file
// is whole again, bytes and attributes, before anything is logged. True when
// the new content was written.
bool rewriteText(MSIHANDLE install, const std::u16string& path, const std::string& ansiPath,
                 const std::string& content, const std::string& before) {
    const DWORD attributes = win::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        logLeft(install, Step::Removal, path, u": its attributes cannot be read", decimal(win::GetLastError()));
        return false;
    }
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        logLeft(install, Step::Removal, path, u" is read-only");
        return false;
    }
    HidingLifted hiding(path, attributes);
    if (!hiding.lift()) {
        logLeft(install, Step::Removal, path, u" is hidden or a system file, and that attribute cannot be taken off",
                decimal(win::GetLastError()));
        return false;
    }
    const Rewrite rewrite = WriteInPlace(ansiPath, content, before);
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
    if (!restored) logHidingNotPutBack(install, kUninstallLabel, path, restoreError);
    return rewrite.outcome == Rewrite::Written;
}

}  // namespace

std::optional<std::size_t> RemoveProtkBlocks(MSIHANDLE install, const std::u16string& path) {
    std::string content;
    const std::string ansiPath = ToAnsiPath(path);
    std::string bytes;
    int error = 0;
    Read read = ReadFile(ansiPath, "rt", content, error);
    if (read == Read::Whole) read = ReadFile(ansiPath, "rb", bytes, error);
    if (read != Read::Whole) {
        logUnread(install, Step::Removal, path, read, error);
        return std::nullopt;
    }
    // Text mode ends the content at a Ctrl-Z: what follows one would be lost.
    std::size_t eof = bytes.find('\x1a');
    if (eof != std::string::npos && bytes.find_first_not_of('\x1a', eof) != std::string::npos) {
        logLeft(install, Step::Removal, path, u" holds text after a Ctrl-Z, at which reading it as text stops");
        return std::nullopt;
    }
    BlockCutter cutter(content);
    const std::string kept = cutter.cut();
    if (!rewriteText(install, path, ansiPath, kept, bytes)) return std::nullopt;
    return cutter.cuts();
}

namespace {

// What this run did to the protk.dat files it appended to. Registration
// appends only to a file whose bytes, just read, hold no block of the add-in
// but the ones this run wrote into it: in any other a block of an earlier
// version (one the cut cannot take out, or one the removal could not reach)
// may still lie, and the CAD system would load both. Paths are compared as
// they are spelt: a file known under two spellings is unknown under the
// second, which costs a block, never a second add-in.
class KnownFiles {
public:
    struct Known {
        std::size_t blocks = 0;  // blocks of the add-in appended to it, each written whole
        bool spoilt = false;     // an append that failed could not be undone: half a block may lie in it
    };
    Known get(const std::u16string& path) const {
        for (const auto& known : files_)
            if (known.first == path) return known.second;
        return {};
    }
    void appended(const std::u16string& path) { ++at(path).blocks; }
    void spoil(const std::u16string& path) { at(path).spoilt = true; }

private:
    Known& at(const std::u16string& path) {
        for (auto& known : files_)
            if (known.first == path) return known.second;
        return files_.emplace_back(path, Known{}).second;
    }
    std::vector<std::pair<std::u16string, Known>> files_;
};

UINT uninstallProtkDat(MSIHANDLE install) {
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

}  // namespace

extern "C" UINT WINAPI UninstallProtkDat(MSIHANDLE install) {
    return guRunGuarded(install, kUninstallLabel, uninstallProtkDat);
}

namespace {

struct FoundTarget {
    std::u16string name;
    std::u16string folder;
};

// Appends `bytes` to protk.dat. An append that fails part way would leave
// half a block, which the CAD system reads as a broken add-in: the file is
// then put back as it was, `before` (its bytes as read; null when there was
// no file) before anything is logged. `known` learns what the append left.
void appendBlock(MSIHANDLE install, const std::u16string& path, const std::string& ansiPath, const std::string& bytes,
                 const std::string* before, KnownFiles& known) {
    CrtStreamHandle file(win::fopen(ansiPath.c_str(), "at"));
    if (!file) {
        gvLogMessage(install, (u"Failed to open file for append-text. Error " + signedDecimal(win::crtErrno())).c_str(),
                     kUpdateLabel, 0);
        return;
    }
    gvLogMessage(install, u"Updating existing protk.dat", kUpdateLabel, 0);
    const Append append = AppendAndClose(std::move(file), path, ansiPath, bytes, before);
    if (append.outcome == Append::Written) {
        known.appended(path);
        return;
    }
    // A file put back, or removed, is as it was before the append.
    if (append.outcome == Append::NotPutBack || append.outcome == Append::NotRemoved) known.spoil(path);
    std::u16string line = u"Failed to append to " + quoted(path);
    switch (append.outcome) {
        case Append::Written: break;
        case Append::PutBack: line += u"; its former content was put back."; break;
        case Append::NotPutBack:
            line += u", and its former content could not be put back (error " + decimal(append.undoError) + u").";
            break;
        case Append::Removed: line += u"; the file, which the append had created, was removed."; break;
        case Append::NotRemoved:
            line += u", and the file, which the append had created, could not be removed (error " +
                    decimal(append.undoError) + u").";
            break;
    }
    gvLogMessage(install, (line + u" Error " + signedDecimal(append.error)).c_str(), kUpdateLabel, 0);
    if (!append.hidingPutBack) logHidingNotPutBack(install, kUpdateLabel, path, append.hidingError);
}

// Why registration leaves a protk.dat without a block: it holds a block of the
// add-in that this run did not write (one that the cut leaves, such as one
// without its end line, or one that the removal could not reach); or an append
// to it failed and could not be undone.
constexpr const char16_t* kOldBlock =
    u" still holds an old or unfinished block of the add-in, which could not be cut";
constexpr const char16_t* kSpoilt = u" may hold half a block of the add-in, from an append that could not be undone";

// Cuts the old blocks of the add-in that the removal left in a protk.dat that
// was read-only, now that registration has taken the attribute off, and says
// how many went. True when the cut rewrote the file; any block that the cut
// leaves is still in it.
bool cutWhatTheRemovalLeft(MSIHANDLE install, const std::u16string& path) {
    const std::optional<std::size_t> cut = RemoveProtkBlocks(install, path);
    if (!cut) return false;
    if (*cut)
        gvLogMessage(install,
                     (quoted(path) + u" was read-only, so the removal left it as it was; with the attribute taken off, " +
                      decimal(*cut) +
                      (*cut == 1 ? u" old block of the add-in was cut from it."
                                 : u" old blocks of the add-in were cut from it."))
                         .c_str(),
                     kUpdateLabel, 0);
    return true;
}

// Takes the read-only attribute off a protk.dat, as registration does, and
// logs when that fails. True when it worked; `attributes` are those it had.
bool takeOffReadOnly(MSIHANDLE install, const std::u16string& path, DWORD& attributes) {
    gvLogMessage(install, u"A previous protk.dat file was found. Attempting to remove read-only attribute (if any).",
                 kUpdateLabel, 0);
    attributes = win::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        win::SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)))
        return true;
    gvLogMessage(install, (u"Failed to set protk.dat file-attributes. Error " + decimal(win::GetLastError())).c_str(),
                 kUpdateLabel, 0);
    return false;
}

// A CAD installation that gets no block all the same loses the old blocks of
// the add-in, as it does where the removal could rewrite its protk.dat: one
// that was read-only has the attribute taken off and is cut.
void cutWithoutRegistering(MSIHANDLE install, const std::u16string& folder) {
    const std::u16string path = withoutTrailingBackslash(folder) + u"\\text\\protk.dat";
    if (!exists(path)) return;
    const DWORD attributes = win::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY)) return;
    DWORD readAgain = 0;  // takeOffReadOnly reads them itself, after its line
    if (takeOffReadOnly(install, path, readAgain)) cutWhatTheRemovalLeft(install, path);
}

// Logs why no add-in is registered for the CAD installations of one kind.
void logFolderNotExpressible(MSIHANDLE install, const char16_t* directory, const std::u16string& folder,
                             bool target64) {
    gvLogMessage(install,
                 (u"The folder " + quoted(folder) + u" of " + quoted(directory) +
                  u" holds a character that the ANSI code page cannot express, so protk.dat cannot name it; no "
                  u"add-in is registered in the " +
                  (target64 ? u"64" : u"32") + u"-bit installations.")
                     .c_str(),
                 kUpdateLabel, 0);
}

}  // namespace

static UINT updateProtkDat(MSIHANDLE install) {
    gvLogMessage(install, u"Updating protk.dat!", kUpdateLabel, 0);
    KnownFiles known;
    uninstallProtkDat(install);

    struct InstallFolder {
        const char16_t* directory;
        std::u16string text;  // empty when it could not be read
        bool notExpressibleLogged = false;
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
        InstallFolder& own = target64 ? install64 : install32;
        if (!exists(target.folder)) continue;
        gvLogMessage(install, (u"Found install in " + quoted(target.folder) + u"!").c_str(), kUpdateLabel, 0);
        if (own.text.empty()) {
            gvLogMessage(install,
                         (u"The folder " + quoted(own.directory) + u" could not be read; no add-in is registered in " +
                          quoted(target.folder) + u".")
                             .c_str(),
                         kUpdateLabel, 0);
            cutWithoutRegistering(install, target.folder);
            continue;
        }
        // A block that named a look-alike of the folder (a best fit, or the
        // default character) would have the CAD system load another add-in,
        // or none: where the code page cannot express the folder, no block.
        bool replaced = false;
        const std::string block = ToAnsi(addInBlock(target64, own.text), &replaced);
        if (replaced) {
            if (!own.notExpressibleLogged) logFolderNotExpressible(install, own.directory, own.text, target64);
            own.notExpressibleLogged = true;
            cutWithoutRegistering(install, target.folder);
            continue;
        }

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
        const std::string ansiPath = ToAnsiPath(path);
        const bool existed = exists(path);
        std::string bytes;  // the file's bytes before the append
        if (existed) {
            int error = 0;
            const Read read = ReadFile(ansiPath, "rb", bytes, error);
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
            DWORD attributes = 0;
            if (takeOffReadOnly(install, path, attributes) && (attributes & FILE_ATTRIBUTE_READONLY)) {
                // The removal could not rewrite the file while it was
                // read-only: the blocks of ours that it left (an earlier
                // version's) go now. What decides, and what the block goes
                // after, is what the file holds after the cut, or after a cut
                // that failed.
                const bool cut = cutWhatTheRemovalLeft(install, path);
                std::string after;
                const Read again = ReadFile(ansiPath, "rb", after, error);
                if (again != Read::Whole) {
                    logLeft(install, Step::Registration, path,
                            cut ? u" cannot be read again after any old blocks of the add-in were cut from it"
                                : u" cannot be read again after the cut of any old blocks of the add-in failed",
                            again == Read::Unreadable ? signedDecimal(error) : std::u16string());
                    continue;
                }
                bytes.swap(after);
            }
            // A block of the add-in that this run did not write (one that the
            // cut leaves, or that the removal could not reach) keeps the new
            // one out: the CAD system would load both.
            const KnownFiles::Known mine = known.get(path);
            if (mine.spoilt) {
                logLeft(install, Step::Registration, path, kSpoilt);
                continue;
            }
            if (BlockCutter(bytes).names() > mine.blocks) {
                logLeft(install, Step::Registration, path, kOldBlock);
                continue;
            }
        }
        // After a last line without its line end, the block starts a new line.
        const bool lineEndFirst = !bytes.empty() && bytes.back() != '\n';
        appendBlock(install, path, ansiPath, (lineEndFirst ? "\n" : "") + block, existed ? &bytes : nullptr, known);
    }
    return ERROR_SUCCESS;
}

extern "C" UINT WINAPI UpdateProtkDat(MSIHANDLE install) { return guRunGuarded(install, kUpdateLabel, updateProtkDat); }
