// Simulated Windows Installer: formatting of record templates, as MsiFormatRecordW
// does it and as MsiProcessMessage does it to field 0 before the log sees it.
//
// "[name]" is a property, "[n]" a record field, "[%name]" an environment
// variable, "[#key]" and "[!key]" the full and short path of a file of the
// package, "[$key]" a component's folder (empty here), "[~]" a null character
// and "[\x]" the character x with nothing else of the brackets kept. Brackets
// nest and resolve from the inside out. A "{...}" group without brackets stays
// as it is; with brackets it shows its formatted text without the braces when
// every reference in it has a value, and nothing otherwise. "{{...}}" is text
// for the log only: a log line shows it formatted, MsiFormatRecordW leaves it
// out. A bracket or brace without its partner stays in the text; "[]" is empty.
// A record field's text is formatted in turn.
#include <optional>

#include "sim/state/msi.h"
#include "sim/sim.h"

namespace sim::msi {
namespace {

class Formatter {
public:
    Formatter(const Session* session, const Record& record, bool forLog, bool inField = false)
        : session_(session), record_(record), forLog_(forLog), inField_(inField) {}

    std::u16string run(const std::u16string& text) {
        Result r = sequence(text, 0, text.size());
        return r.text;
    }

private:
    struct Result {
        std::u16string text;
        bool bracket = false;  // held a bracketed part
        bool missing = false;  // a reference in it had no value
    };

    // Position of the "]" that closes the "[" at `open`, or npos.
    static std::size_t closeBracket(const std::u16string& s, std::size_t open, std::size_t end) {
        if (open + 1 < end && s[open + 1] == u'\\') {
            // "[\x...]": x is taken as it is, even when it is a bracket.
            std::size_t close = open + 3 <= end ? s.find(u']', open + 3) : std::u16string::npos;
            return close < end ? close : std::u16string::npos;
        }
        int depth = 0;
        for (std::size_t i = open; i < end; ++i) {
            if (s[i] == u'[') {
                if (i + 1 < end && s[i + 1] == u'\\' && i != open) {
                    std::size_t inner = closeBracket(s, i, end);
                    if (inner == std::u16string::npos) return inner;
                    i = inner;
                    continue;
                }
                ++depth;
            } else if (s[i] == u']' && --depth == 0) {
                return i;
            }
        }
        return std::u16string::npos;
    }

    // Position of the "}" that closes the "{" at `open`, or npos.
    static std::size_t closeBrace(const std::u16string& s, std::size_t open, std::size_t end) {
        int depth = 0;
        for (std::size_t i = open; i < end; ++i) {
            if (s[i] == u'[') {
                std::size_t close = closeBracket(s, i, end);
                if (close != std::u16string::npos) i = close;
            } else if (s[i] == u'{') {
                ++depth;
            } else if (s[i] == u'}' && --depth == 0) {
                return i;
            }
        }
        return std::u16string::npos;
    }

    Result sequence(const std::u16string& s, std::size_t begin, std::size_t end) {
        Result out;
        for (std::size_t i = begin; i < end;) {
            const char16_t c = s[i];
            if (c == u'[') {
                const std::size_t close = closeBracket(s, i, end);
                if (close == std::u16string::npos) {
                    out.text.push_back(c);
                    ++i;
                    continue;
                }
                Result part = bracket(s, i + 1, close);
                out.text += part.text;
                out.bracket = true;
                out.missing = out.missing || part.missing;
                i = close + 1;
            } else if (c == u'{' && i + 1 < end && s[i + 1] == u'{') {
                const std::size_t close = s.find(u"}}", i + 2);
                if (close == std::u16string::npos || close + 2 > end) {
                    out.text.push_back(c);
                    ++i;
                    continue;
                }
                Result part = sequence(s, i + 2, close);
                if (forLog_) out.text += part.text;
                i = close + 2;
            } else if (c == u'{') {
                const std::size_t close = closeBrace(s, i, end);
                if (close == std::u16string::npos) {
                    out.text.push_back(c);
                    ++i;
                    continue;
                }
                Result part = sequence(s, i + 1, close);
                if (!part.bracket)
                    out.text += s.substr(i, close + 1 - i);
                else if (!part.missing)
                    out.text += part.text;
                i = close + 1;
            } else {
                out.text.push_back(c);
                ++i;
            }
        }
        return out;
    }

    // The content of "[...]" between `begin` and `end`.
    Result bracket(const std::u16string& s, std::size_t begin, std::size_t end) {
        Result out;
        if (begin < end && s[begin] == u'\\') {
            if (begin + 1 < end) out.text.push_back(s[begin + 1]);
            return out;
        }
        Result inner = sequence(s, begin, end);
        const std::u16string& name = inner.text;
        if (name.empty()) return out;
        std::optional<std::u16string> value = resolve(name);
        out.missing = inner.missing || !value || value->empty();
        if (value) out.text = *value;
        return out;
    }

    std::optional<std::u16string> resolve(const std::u16string& name) {
        if (name == u"~") return std::u16string(1, u'\0');
        if (name.find_first_not_of(u"0123456789") == std::u16string::npos) {
            std::size_t field = 0;
            for (char16_t d : name) {
                field = field * 10 + static_cast<std::size_t>(d - u'0');
                if (field > 65535) return std::nullopt;
            }
            if (field == 0 || field >= record_.fields.size()) return std::nullopt;
            // A field's text is a template in turn; references to fields in it
            // stand for the fields' plain text.
            if (inField_) return record_.fields[field];
            return Formatter(session_, record_, forLog_, true).run(record_.fields[field]);
        }
        if (!session_) return std::nullopt;
        const std::u16string rest = name.substr(1);
        switch (name[0]) {
            case u'%':
                return envValue(rest);
            case u'#':
            case u'!': {
                if (session_->deferred) return std::nullopt;
                auto it = session_->filePaths.find(rest);
                if (it == session_->filePaths.end()) return std::nullopt;
                return name[0] == u'#' ? it->second.full : it->second.shortPath;
            }
            case u'$':
                return std::nullopt;  // no component has a folder before costing
            default:
                break;
        }
        if (session_->deferred && name != u"CustomActionData" && name != u"ProductCode") return std::nullopt;
        auto it = session_->properties.find(name);
        if (it == session_->properties.end()) return std::nullopt;
        return it->second;
    }

    const Session* session_;
    const Record& record_;
    bool forLog_;
    bool inField_;
};

}  // namespace

std::u16string formatRecord(const Session* session, const Record& record, bool forLog) {
    if (record.fields.empty()) return std::u16string();
    return Formatter(session, record, forLog).run(record.fields[0]);
}

}  // namespace sim::msi
