// Simulated Windows Installer: sessions with their properties, records, and
// the messages that custom actions send to the installer.
#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <variant>

#include "sim/state/msi.h"
#include "sim/sim.h"
#include "win/win.h"

namespace sim {
namespace msi {
namespace {

MsiState& state() {
    static MsiState st;
    return st;
}

detail::ResetHook resetHook([] { state() = MsiState{}; });

}  // namespace

MsiState& installer() { return state(); }

MSIHANDLE addHandle(Object object) {
    auto& st = state();
    MSIHANDLE h = st.nextHandle++;
    st.handles[h] = std::move(object);
    return h;
}

Session* session(MSIHANDLE h) {
    auto it = state().handles.find(h);
    if (it == state().handles.end()) return nullptr;
    auto* s = std::get_if<std::shared_ptr<Session>>(&it->second);
    return s ? s->get() : nullptr;
}

Record* record(MSIHANDLE h) {
    auto it = state().handles.find(h);
    if (it == state().handles.end()) return nullptr;
    return std::get_if<Record>(&it->second);
}

UINT copyOut(const std::u16string& value, char16_t* buffer, DWORD* chars) {
    // The installer's size protocol: the count never includes the terminator;
    // a buffer that cannot hold the text and its terminator gets what fits
    // and ERROR_MORE_DATA.
    if (!chars) return buffer ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    DWORD len = static_cast<DWORD>(value.size());
    UINT status = ERROR_SUCCESS;
    if (buffer) {
        if (*chars > 0) {
            DWORD n = std::min<DWORD>(len, *chars - 1);
            std::memcpy(buffer, value.data(), n * sizeof(char16_t));
            buffer[n] = 0;
        }
        if (len >= *chars) status = ERROR_MORE_DATA;
    }
    *chars = len;
    return status;
}

}  // namespace msi

MSIHANDLE newSession() { return msi::addHandle(std::make_shared<msi::Session>()); }

MSIHANDLE newDeferredSession() {
    auto s = std::make_shared<msi::Session>();
    s->deferred = true;
    return msi::addHandle(s);
}

void setProperty(MSIHANDLE s, const std::u16string& name, const std::u16string& value) {
    auto* session = msi::session(s);
    if (value.empty())
        session->properties.erase(name);
    else
        session->properties[name] = value;
}

void setRunMode(MSIHANDLE s, MSIRUNMODE mode, bool on) {
    auto* session = msi::session(s);
    if (on)
        session->modes.insert(mode);
    else
        session->modes.erase(mode);
}

void setTargetPath(MSIHANDLE s, const std::u16string& directory, const std::u16string& path) {
    msi::session(s)->targetPaths[directory] = path;
}

std::optional<std::u16string> property(MSIHANDLE s, const std::u16string& name) {
    auto* session = msi::session(s);
    auto it = session->properties.find(name);
    if (it == session->properties.end()) return std::nullopt;
    return it->second;
}

const std::vector<Message>& messages() { return msi::installer().messages; }

std::vector<std::u16string> logLines() {
    std::vector<std::u16string> lines;
    for (const auto& m : msi::installer().messages)
        if ((m.type & 0xFF000000) == INSTALLMESSAGE_INFO && !m.fields.empty()) lines.push_back(m.logText);
    return lines;
}

void setFilePath(MSIHANDLE s, const std::u16string& fileKey, const std::u16string& fullPath,
                 const std::u16string& shortPath) {
    msi::session(s)->filePaths[fileKey] = {fullPath, shortPath};
}

void setMessageReply(std::function<int(const Message&)> reply) { msi::installer().reply = std::move(reply); }

std::size_t openMsiHandles() {
    std::size_t n = 0;
    for (const auto& [h, obj] : msi::installer().handles)
        if (!std::holds_alternative<std::shared_ptr<msi::Session>>(obj)) ++n;
    return n;
}

}  // namespace sim

// Formatting of record templates, as MsiFormatRecordW does it and as
// MsiProcessMessage does it to field 0 before the log sees it.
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
        constexpr std::size_t none = std::u16string::npos;
        Result out;
        for (std::size_t i = begin; i < end;) {
            const char16_t c = s[i];
            const bool logOnly = c == u'{' && i + 1 < end && s[i + 1] == u'{';
            std::size_t close = none;
            if (c == u'[') {
                close = closeBracket(s, i, end);
            } else if (logOnly) {
                close = s.find(u"}}", i + 2);
                if (close != none && close + 2 > end) close = none;
            } else if (c == u'{') {
                close = closeBrace(s, i, end);
            }
            if (close == none) {  // a plain character, or a bracket or brace without its partner
                out.text.push_back(c);
                ++i;
                continue;
            }
            if (c == u'[') {
                Result part = bracket(s, i + 1, close);
                out.text += part.text;
                out.bracket = true;
                out.missing = out.missing || part.missing;
                i = close + 1;
            } else if (logOnly) {
                Result part = sequence(s, i + 2, close);
                if (forLog_) out.text += part.text;
                i = close + 2;
            } else {
                Result part = sequence(s, i + 1, close);
                if (!part.bracket)
                    out.text += s.substr(i, close + 1 - i);
                else if (!part.missing)
                    out.text += part.text;
                i = close + 1;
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

namespace sim {
namespace {
const detail::SimulatedFunctions simulated{
    "MsiGetPropertyW", "MsiSetPropertyW", "MsiGetTargetPathW", "MsiCreateRecord", "MsiRecordSetStringW",
    "MsiRecordGetStringW", "MsiRecordGetFieldCount", "MsiCloseHandle", "MsiProcessMessage", "MsiFormatRecordW",
    "MsiGetMode"
};
}  // namespace
}  // namespace sim

namespace win {

using sim::msi::Record;
using sim::msi::Session;

UINT MsiGetPropertyW(MSIHANDLE install, const char16_t* name, char16_t* value, DWORD* valueChars) {
    if (auto f = sim::detail::enter("MsiGetPropertyW", name)) return static_cast<UINT>(*f);
    sim::detail::AtWork own;  // its copy of the value
    Session* s = sim::msi::session(install);
    if (!s) return ERROR_INVALID_HANDLE;
    if (!name) return ERROR_INVALID_PARAMETER;
    const std::u16string key(name);
    const bool readable =
        !s->deferred || key == u"CustomActionData" || key == u"ProductCode" || key == u"UserSID";
    auto it = s->properties.find(key);
    std::u16string v = !readable || it == s->properties.end() ? std::u16string() : it->second;
    return sim::msi::copyOut(v, value, valueChars);
}

UINT MsiGetTargetPathW(MSIHANDLE install, const char16_t* folder, char16_t* path, DWORD* pathChars) {
    if (auto f = sim::detail::enter("MsiGetTargetPathW", folder)) return static_cast<UINT>(*f);
    Session* s = sim::msi::session(install);
    if (!s) return ERROR_INVALID_HANDLE;
    if (!folder || !pathChars) return ERROR_INVALID_PARAMETER;
    auto it = s->targetPaths.find(folder);
    if (it == s->targetPaths.end()) return ERROR_DIRECTORY;
    return sim::msi::copyOut(it->second, path, pathChars);
}

UINT MsiSetPropertyW(MSIHANDLE install, const char16_t* name, const char16_t* value) {
    if (auto f = sim::detail::enter("MsiSetPropertyW", name)) return static_cast<UINT>(*f);
    Session* s = sim::msi::session(install);
    if (!s) return ERROR_INVALID_HANDLE;
    if (!name) return ERROR_INVALID_PARAMETER;
    if (!*name) return ERROR_FUNCTION_FAILED;
    if (!value || !*value)
        s->properties.erase(name);
    else
        s->properties[name] = value;
    return ERROR_SUCCESS;
}

MSIHANDLE MsiCreateRecord(UINT fields) {
    if (auto f = sim::detail::enter("MsiCreateRecord")) return 0;
    if (fields > 65535) return 0;
    Record r;
    r.fields.resize(fields + 1);
    return sim::msi::addHandle(std::move(r));
}

UINT MsiRecordSetStringW(MSIHANDLE record, UINT field, const char16_t* value) {
    if (auto f = sim::detail::enter("MsiRecordSetStringW", value)) return static_cast<UINT>(*f);
    Record* r = sim::msi::record(record);
    if (!r) return ERROR_INVALID_HANDLE;
    if (field >= r->fields.size()) return ERROR_INVALID_PARAMETER;
    r->fields[field] = value ? std::u16string(value) : std::u16string();
    r->integers.erase(field);
    return ERROR_SUCCESS;
}

UINT MsiRecordGetStringW(MSIHANDLE record, UINT field, char16_t* value, DWORD* valueChars) {
    if (auto f = sim::detail::enter("MsiRecordGetStringW")) return static_cast<UINT>(*f);
    Record* r = sim::msi::record(record);
    if (!r) return ERROR_INVALID_HANDLE;
    std::u16string v = field < r->fields.size() ? r->fields[field] : std::u16string();
    return sim::msi::copyOut(v, value, valueChars);
}

UINT MsiRecordGetFieldCount(MSIHANDLE record) {
    if (auto f = sim::detail::enter("MsiRecordGetFieldCount")) return static_cast<UINT>(-1);
    Record* r = sim::msi::record(record);
    if (!r) return static_cast<UINT>(-1);
    return static_cast<UINT>(r->fields.size() - 1);
}

UINT MsiCloseHandle(MSIHANDLE handle) {
    if (auto f = sim::detail::enter("MsiCloseHandle")) return static_cast<UINT>(*f);
    if (handle == 0) return ERROR_SUCCESS;
    auto& handles = sim::msi::installer().handles;
    auto it = handles.find(handle);
    if (it == handles.end()) return ERROR_INVALID_HANDLE;
    handles.erase(it);
    return ERROR_SUCCESS;
}

int MsiProcessMessage(MSIHANDLE install, INSTALLMESSAGE type, MSIHANDLE record) {
    if (auto f = sim::detail::enter("MsiProcessMessage")) return static_cast<int>(*f);
    Session* s = sim::msi::session(install);
    Record* r = sim::msi::record(record);
    if (!s || !r) return -1;
    sim::Message m{type, r->fields, sim::msi::formatRecord(s, *r, true)};
    auto& st = sim::msi::installer();
    st.messages.push_back(m);
    return st.reply ? st.reply(m) : 0;
}

UINT MsiFormatRecordW(MSIHANDLE install, MSIHANDLE record, char16_t* result, DWORD* resultChars) {
    if (auto f = sim::detail::enter("MsiFormatRecordW")) return static_cast<UINT>(*f);
    Record* r = sim::msi::record(record);
    Session* s = install ? sim::msi::session(install) : nullptr;
    if (!r || (install && !s)) return ERROR_INVALID_HANDLE;
    return sim::msi::copyOut(sim::msi::formatRecord(s, *r, false), result, resultChars);
}

BOOL MsiGetMode(MSIHANDLE install, MSIRUNMODE mode) {
    if (sim::detail::enter("MsiGetMode")) return FALSE;
    Session* s = sim::msi::session(install);
    return s != nullptr && s->modes.count(mode) ? TRUE : FALSE;
}

}  // namespace win

// Products installed on this machine, as the installer enumerates them by upgrade code.
namespace sim {
namespace {

const detail::SimulatedFunctions relatedSimulated{"MsiEnumRelatedProductsW"};

struct RelatedProduct {
    std::u16string upgradeCode;
    std::u16string productCode;
};

std::vector<RelatedProduct>& relatedProducts() {
    static std::vector<RelatedProduct> products;
    return products;
}

detail::ResetHook relatedReset([] { relatedProducts().clear(); });

// A GUID in braced text form: {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
bool bracedGuid(const std::u16string& s) {
    if (s.size() != 38 || s.front() != u'{' || s.back() != u'}') return false;
    for (std::size_t i = 1; i < 37; ++i) {
        const char16_t c = s[i];
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (c != u'-') return false;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f'))) {
            return false;
        }
    }
    return true;
}

}  // namespace

void addRelatedProduct(const std::u16string& upgradeCode, const std::u16string& productCode) {
    relatedProducts().push_back({upgradeCode, productCode});
}

}  // namespace sim

namespace win {

UINT MsiEnumRelatedProductsW(const char16_t* upgradeCode, DWORD reserved, DWORD index, char16_t* productCode) {
    if (auto f = sim::detail::enter("MsiEnumRelatedProductsW", upgradeCode)) return static_cast<UINT>(*f);
    if (!upgradeCode || reserved != 0 || !productCode || !sim::bracedGuid(upgradeCode)) return ERROR_INVALID_PARAMETER;
    DWORD seen = 0;
    for (const auto& p : sim::relatedProducts()) {
        if (!sim::detail::iequal(p.upgradeCode, upgradeCode)) continue;
        if (seen++ != index) continue;
        std::copy(p.productCode.begin(), p.productCode.begin() + std::min<std::size_t>(p.productCode.size(), 38),
                  productCode);
        productCode[std::min<std::size_t>(p.productCode.size(), 38)] = 0;
        return ERROR_SUCCESS;
    }
    return ERROR_NO_MORE_ITEMS;
}

}  // namespace win
