// Simulated Windows Installer: sessions with their properties, records, and
// the messages that custom actions send to the installer.
#include <cstring>
#include <map>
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
        if ((m.type & 0xFF000000) == INSTALLMESSAGE_INFO && !m.fields.empty()) lines.push_back(m.fields[0]);
    return lines;
}

void setMessageReply(std::function<int(const Message&)> reply) { msi::installer().reply = std::move(reply); }

std::size_t openMsiHandles() {
    std::size_t n = 0;
    for (const auto& [h, obj] : msi::installer().handles)
        if (!std::holds_alternative<std::shared_ptr<msi::Session>>(obj)) ++n;
    return n;
}

}  // namespace sim

namespace sim {
namespace {
const detail::SimulatedFunctions simulated{
    "MsiGetPropertyW", "MsiSetPropertyW", "MsiCreateRecord", "MsiRecordSetStringW", "MsiRecordGetStringW",
    "MsiRecordGetFieldCount", "MsiCloseHandle", "MsiProcessMessage"
};
}  // namespace
}  // namespace sim

namespace win {

using sim::msi::Record;
using sim::msi::Session;

UINT MsiGetPropertyW(MSIHANDLE install, const char16_t* name, char16_t* value, DWORD* valueChars) {
    if (auto f = sim::detail::enter("MsiGetPropertyW", name)) return static_cast<UINT>(*f);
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
    sim::Message m{type, r->fields};
    auto& st = sim::msi::installer();
    st.messages.push_back(m);
    return st.reply ? st.reply(m) : 0;
}

}  // namespace win
