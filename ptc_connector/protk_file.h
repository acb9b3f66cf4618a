// A protk.dat as the C runtime reads and writes it: in the ANSI code page and
// in text mode, rewritten in place, with its hidden or system attribute lifted
// while it is written and put back after.
#pragma once

#include <string>

#include "support/handles.h"
#include "win/types.h"

// UTF-16 text in the ANSI code page, never with a best fit: a character that
// the code page cannot hold becomes "?", not a similar one that would name
// another folder. `replaced`, when given, tells whether any did. Where the
// code page holds every character (UTF-8, GB18030) only a surrogate without
// its pair is such a character.
std::string ToAnsi(const std::u16string& text, bool* replaced = nullptr);

// A path for the C runtime's fopen, converted as ToAnsi converts it: "?" is in
// no file name, so that a path that the code page cannot express opens
// nothing rather than another file.
std::string ToAnsiPath(const std::u16string& path);

// What reading a whole file gave.
enum class Read {
    Whole,
    Unreadable,  // it cannot be opened, or a read failed: `error` holds errno
    HoldsNul,    // then it is no text file of this kind
};

// Reads a whole file in the given mode.
Read ReadFile(const std::string& path, const char* mode, std::string& content, int& error);

// What became of a rewrite in place. Gathered while nothing that allocates or
// throws may run, and logged once the file is whole again.
struct Rewrite {
    enum Outcome { Written, NotOpened, PutBack, NotPutBack } outcome = Written;
    int error = 0;         // errno of the open, the write or the close that failed
    int putBackError = 0;  // errno of the write-back that failed
};

// Writes `content` over the file in text mode, in place, so that the file
// keeps its other names and links, its owner and its security. When the write
// fails part way, `before` is written back at once; when it throws, `before`
// is written back before the exception goes on. Allocates nothing.
Rewrite WriteInPlace(const std::string& ansiPath, const std::string& content, const std::string& before);

// What became of an append. One that failed has put the file back as it was.
struct Append {
    enum Outcome { Written, PutBack, NotPutBack, Removed, NotRemoved } outcome = Written;
    int error = 0;          // errno of the write or the close that failed
    DWORD undoError = 0;    // errno of the write-back, or the error of the removal, that failed
    bool hidingPutBack = true;
    DWORD hidingError = 0;  // why the hidden or system attribute could not be put back
};

// Writes `bytes` to the end of `file` (opened for appending, in text mode)
// and closes it. When the write or the close fails, the file is put back as
// it was: `before` (its bytes as read) written over it in place, its hidden or
// system attribute lifted meanwhile and put back, or, when the append created
// it (`before` is null), it is removed. Allocates nothing; when the write
// throws, the file is put back before the exception goes on.
Append AppendAndClose(CrtStreamHandle file, const std::u16string& path, const std::string& ansiPath,
                      const std::string& bytes, const std::string* before);

// The hidden and system attributes of a file, taken off for a rewrite in text
// mode (which cannot open such a file for writing) and put back on every way
// out: by restore(), or by the destructor when an exception leaves first.
class HidingLifted {
public:
    HidingLifted(const std::u16string& path, DWORD attributes);
    ~HidingLifted();
    HidingLifted(const HidingLifted&) = delete;
    HidingLifted& operator=(const HidingLifted&) = delete;

    // Takes the attributes off; true when there were none or that worked.
    bool lift();
    // Puts them back on what the rewrite left; true when nothing was to be
    // put back or that worked. Allocates nothing. A call that throws leaves
    // them lifted, for the destructor to try again.
    bool restore();

private:
    const std::u16string& path_;
    const DWORD hiding_;
    const DWORD shown_;
    bool lifted_ = false;
};
