#include "ptc_connector/report_error.h"

#include "support/handles.h"
#include "support/installer_log.h"
#include "support/record_template.h"
#include "win/win.h"

void ReportError(MSIHANDLE install, const char16_t* text, const char16_t* label, DWORD code) {
    gvLogMessage(install, text, label, code);
    MsiHandle record(win::MsiCreateRecord(0));
    // The installer formats the template field: escaped, the user sees the text as written.
    if (win::MsiRecordSetStringW(record.get(), 0, EscapeRecordTemplate(text).c_str()) == ERROR_SUCCESS)
        win::MsiProcessMessage(install, INSTALLMESSAGE(INSTALLMESSAGE_ERROR), record.get());
}
