#include "ptc_connector/block_cutter.h"

#include "win/win.h"

BlockCutter::BlockCutter(const std::string& text) : text_(text) {
    for (int byte = 0x80; byte <= 0xFF; ++byte) lead_[byte] = win::IsDBCSLeadByte(static_cast<BYTE>(byte)) != FALSE;
}

std::string BlockCutter::cut() {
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
        ++cuts_;
    }
    keep(pos, text_.size());
    return std::move(kept_);
}

std::size_t BlockCutter::names() const {
    std::size_t count = 0;
    const auto name = [this](std::size_t i) { return text_.compare(i, kName.size(), kName) == 0; };
    for (std::size_t at = find(0, name); at != std::string::npos; at = find(at + kName.size(), name)) ++count;
    return count;
}

std::size_t BlockCutter::next(std::size_t i) const {
    return i + (lead_[static_cast<unsigned char>(text_[i])] ? 2 : 1);
}

// The first character start at or after `from` where `match` holds.
template <typename Match>
std::size_t BlockCutter::find(std::size_t from, Match match) const {
    for (std::size_t i = from; i < text_.size(); i = next(i))
        if (match(i)) return i;
    return std::string::npos;
}

// Appends text_[from, to) to the text kept, marking where its characters start.
void BlockCutter::keep(std::size_t from, std::size_t to) {
    kept_.append(text_, from, to - from);
    starts_.resize(kept_.size(), false);
    for (std::size_t i = from; i < to; i = next(i)) starts_[kept_.size() - (to - i)] = true;
}

// Where in the kept text a name begins that runs on into text_ at `pos`:
// the text that a cut brought together.
std::size_t BlockCutter::joinedName(std::size_t pos) const {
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
bool BlockCutter::nameLineAt(std::size_t i) const {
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
std::size_t BlockCutter::findFrom(std::size_t from, std::size_t& found, std::size_t& searchedFrom, Match match) const {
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
std::size_t BlockCutter::blockEnd(std::size_t nameEnd) {
    const std::size_t end = findFrom(nameEnd, endLine_, endLineFrom_,
                                     [this](std::size_t i) { return text_.compare(i, kEndLine.size(), kEndLine) == 0; });
    if (end == std::string::npos) return end;
    const std::size_t next = findFrom(nameEnd, nameLine_, nameLineFrom_,
                                      [this](std::size_t i) { return text_[i] == '\n' && nameLineAt(i + 1); });
    if (next != std::string::npos && next < end) return next + 1;
    return end + kEndLine.size();
}
