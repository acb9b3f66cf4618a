#include "support/installer_log.h"

#include <algorithm>
#include <exception>
#include <new>
#include <vector>

#include "support/handles.h"
#include "support/record_template.h"
#include "support/text.h"
#include "win/win.h"

void gvLogMessage(MSIHANDLE install, const char16_t* message, const char16_t* label, DWORD code) {
    std::u16string line = label ? label : u"";
    line += u": (";
    line += decimal(code);
    line += u") ";
    line += message ? message : u"";

    // The installer formats the template field: escaped, the line reaches the
    // log exactly as built, whatever brackets or braces its message holds.
    gvSendLogTemplate(install, EscapeRecordTemplate(line).c_str());
}

void gvSendLogTemplate(MSIHANDLE install, const char16_t* text) {
    MsiHandle record(win::MsiCreateRecord(0));
    if (win::MsiRecordSetStringW(record.get(), 0, text) == ERROR_SUCCESS)
        win::MsiProcessMessage(install, INSTALLMESSAGE(INSTALLMESSAGE_INFO), record.get());
}

bool gbGetProperty(MSIHANDLE install, const char16_t* name, WString& out) {
    std::vector<char16_t> buffer(1, 0);
    DWORD size = 0;
    if (win::MsiGetPropertyW(install, name, buffer.data(), &size) != ERROR_MORE_DATA) return false;
    ++size;
    try {
        buffer.assign(size, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    DWORD capacity = size;
    if (win::MsiGetPropertyW(install, name, buffer.data(), &size) != ERROR_SUCCESS) return false;
    buffer[capacity - 1] = 0;
    std::u16string text(buffer.data());
    if (text.empty())
        out.clear();
    else
        out = text;
    return true;
}

namespace {

// The installer's size-query-then-read protocol into a Buffer of characters;
// after a successful read `store` takes the text up to its first 0.
template <typename Buffer, typename Store>
UINT readProperty(MSIHANDLE install, const char16_t* name, Store store) {
    char16_t empty[1] = {0};
    DWORD size = 0;
    UINT status = win::MsiGetPropertyW(install, name, empty, &size);
    if (status != ERROR_MORE_DATA) return status;
    ++size;
    Buffer buffer;
    try {
        buffer.assign(size, 0);
    } catch (const std::exception&) {  // no memory, or more than a vector can hold
        return ERROR_OUTOFMEMORY;
    }
    const DWORD capacity = size;
    status = win::MsiGetPropertyW(install, name, buffer.data(), &size);
    if (status == ERROR_SUCCESS) {
        const char16_t* text = buffer.data();
        store(text, static_cast<std::size_t>(std::find(text, text + capacity, u'\0') - text));
    }
    return status;
}

}  // namespace

UINT guGetProperty(MSIHANDLE install, const char16_t* name, WString& out) {
    return readProperty<std::vector<char16_t>>(
        install, name, [&](const char16_t* text, std::size_t length) { out = std::u16string(text, length); });
}

UINT guGetProperty(MSIHANDLE install, const char16_t* name, SecretText& out) {
    return readProperty<SecretBuffer<char16_t>>(
        install, name, [&](const char16_t* text, std::size_t length) { out.assign(text, length); });
}

bool gbSetProperty(MSIHANDLE install, const char16_t* name, const char16_t* value) {
    UINT status = win::MsiSetPropertyW(install, name, value);
    gvLogMessage(install, name, u"gbSetProperty", status);
    return status == ERROR_SUCCESS;
}
