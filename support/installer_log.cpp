#include "support/installer_log.h"

#include <memory>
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

UINT guGetProperty(MSIHANDLE install, const char16_t* name, WString& out) {
    char16_t empty[1] = {0};
    DWORD size = 0;
    UINT status = win::MsiGetPropertyW(install, name, empty, &size);
    if (status != ERROR_MORE_DATA) return status;
    ++size;
    std::unique_ptr<char16_t[]> buffer(new (std::nothrow) char16_t[size]);
    if (!buffer) return ERROR_OUTOFMEMORY;
    buffer[0] = 0;
    DWORD capacity = size;
    status = win::MsiGetPropertyW(install, name, buffer.get(), &size);
    if (status == ERROR_SUCCESS) {
        std::u16string text(buffer.get(), capacity);
        out = text.substr(0, text.find(u'\0'));
    }
    return status;
}

bool gbSetProperty(MSIHANDLE install, const char16_t* name, const char16_t* value) {
    UINT status = win::MsiSetPropertyW(install, name, value);
    gvLogMessage(install, name, u"gbSetProperty", status);
    return status == ERROR_SUCCESS;
}
