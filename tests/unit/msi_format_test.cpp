// The simulated installer's formatting of record templates, where the contract
// checks cannot follow under Wine: file keys laid out by the test, deferred
// sessions, and text that only the log shows.
#include "test_support.h"
#include "win/win.h"

namespace {

// Puts templ in field 0 of a record with no data fields and formats it through the session into a
// 512-unit buffer; size comes back as the length written, which bounds the returned string.
std::u16string format(MSIHANDLE install, const std::u16string& templ) {
    MSIHANDLE record = win::MsiCreateRecord(0);
    win::MsiRecordSetStringW(record, 0, templ.c_str());
    char16_t buffer[512];
    DWORD size = 512;
    EXPECT_EQ(win::MsiFormatRecordW(install, record, buffer, &size), ERROR_SUCCESS);
    win::MsiCloseHandle(record);
    return std::u16string(buffer, size);
}

}  // namespace

class MsiFormat : public SimTest {};

// Key lookup is case-sensitive, so [#viewer.exe] gives nothing, and so do the unknown key and the
// [$...] form; a {...} group whose reference resolves to nothing is dropped whole, while the other
// group keeps its text.
TEST_F(MsiFormat, FileKeysGiveTheirFullOrShortPath) {
    sim::setFilePath(session, u"Viewer.exe", u"C:\\Program Files\\Vault\\Viewer.exe", u"C:\\PROGRA~1\\Vault\\Viewer.exe");
    EXPECT_EQ(utf8(format(session, u"[#Viewer.exe]|[!Viewer.exe]|[#viewer.exe]|[!Other]|[$Component]")),
              utf8(u"C:\\Program Files\\Vault\\Viewer.exe|C:\\PROGRA~1\\Vault\\Viewer.exe|||"));
    EXPECT_EQ(format(session, u"{[!Other] gone}{[!Viewer.exe]}"), u"C:\\PROGRA~1\\Vault\\Viewer.exe");
}

// Only CustomActionData and ProductCode resolve in a deferred session; the other two properties
// and the file key give empty text even though they were set.
TEST_F(MsiFormat, DeferredSessionsKnowOnlyTheirOwnData) {
    MSIHANDLE deferred = sim::newDeferredSession();
    for (const auto& [name, value] : {std::pair{u"CustomActionData", u"data"}, {u"ProductCode", u"{P}"},
                                      {u"UserSID", u"S-1"}, {u"INSTALLDIR", u"C:\\V"}})
        sim::setProperty(deferred, name, value);
    sim::setFilePath(deferred, u"F", u"C:\\F", u"C:\\F");
    EXPECT_EQ(format(deferred, u"[CustomActionData]|[ProductCode]|[UserSID]|[INSTALLDIR]|[#F]"), u"data|{P}|||");
}

// The log keeps the {{...}} text with [P] resolved; field 1's own text "[P]" is formatted again to
// p, and the group holding the valueless [2] is dropped. MsiFormatRecordW drops the {{...}} part
// entirely.
TEST_F(MsiFormat, TheLogShowsTextForTheLogOnly) {
    sim::setProperty(session, u"P", u"p");
    MSIHANDLE record = win::MsiCreateRecord(1);
    win::MsiRecordSetStringW(record, 0, u"a{{ log [P]}} [1]{ [2]}");
    win::MsiRecordSetStringW(record, 1, u"[P]");
    win::MsiProcessMessage(session, INSTALLMESSAGE(INSTALLMESSAGE_INFO), record);
    win::MsiCloseHandle(record);
    EXPECT_EQ(sim::logLines(), (std::vector<std::u16string>{u"a log p p"}));
    EXPECT_EQ(format(session, u"a{{ log [P]}}"), u"a");
}
