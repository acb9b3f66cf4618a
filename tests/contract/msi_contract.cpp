// Installer session behaviour that the helpers rely on.
#include <vector>

#include "contract_env.h"
#include "support/record_template.h"

#ifdef _WIN32
namespace {
void setVariable(const char16_t* name, const char16_t* value) {
    ::SetEnvironmentVariableW(win::wc(name), win::wc(value));
}
}  // namespace
#else
#include "sim/sim.h"
namespace {
void setVariable(const char16_t* name, const char16_t* value) { sim::setEnv(name, value); }
}  // namespace
#endif

class MsiContract : public contract::Test {
protected:
    void SetUp() override {
        contract::Test::SetUp();
        session = contract::openSession();
        ASSERT_NE(session, 0u);
    }
    void TearDown() override {
        contract::closeSession(session);
        contract::Test::TearDown();
    }
    MSIHANDLE session = 0;
};

TEST_F(MsiContract, PropertySizeProtocol) {
    char16_t empty[1] = {0};
    DWORD size = 0;
    EXPECT_EQ(win::MsiGetPropertyW(session, u"VAULT_MISSING", empty, &size), ERROR_MORE_DATA)
        << "a missing property is an empty value, and a size of 0 leaves no room for its terminator";
    EXPECT_EQ(size, 0u);
    size = 1;
    EXPECT_EQ(win::MsiGetPropertyW(session, u"VAULT_MISSING", empty, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 0u);

    const std::u16string value(300, u'v');
    ASSERT_EQ(win::MsiSetPropertyW(session, u"VAULT_LONG", value.c_str()), ERROR_SUCCESS);
    size = 0;
    EXPECT_EQ(win::MsiGetPropertyW(session, u"VAULT_LONG", empty, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 300u) << "the count never includes the terminator";
    std::vector<char16_t> buffer(301, u'#');
    size = 300;
    EXPECT_EQ(win::MsiGetPropertyW(session, u"VAULT_LONG", buffer.data(), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 300u);
    size = 301;
    EXPECT_EQ(win::MsiGetPropertyW(session, u"VAULT_LONG", buffer.data(), &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 300u);
    EXPECT_EQ(std::u16string(buffer.data()), value);

    size = 1;
    EXPECT_EQ(win::MsiGetPropertyW(session, u"vault_long", empty, &size), ERROR_SUCCESS)
        << "property names are case-sensitive";
    EXPECT_EQ(size, 0u);
}

TEST_F(MsiContract, EmptyOrNullValueRemovesAProperty) {
    for (const char16_t* remove : {u"", static_cast<const char16_t*>(nullptr)}) {
        ASSERT_EQ(win::MsiSetPropertyW(session, u"VAULT_P", u"x"), ERROR_SUCCESS);
        EXPECT_EQ(win::MsiSetPropertyW(session, u"VAULT_P", remove), ERROR_SUCCESS);
        char16_t buffer[8] = {u'#'};
        DWORD size = 8;
        EXPECT_EQ(win::MsiGetPropertyW(session, u"VAULT_P", buffer, &size), ERROR_SUCCESS);
        EXPECT_EQ(size, 0u);
    }
}

TEST_F(MsiContract, InvalidHandles) {
    char16_t buffer[8];
    DWORD size = 8;
    EXPECT_EQ(win::MsiGetPropertyW(0x7777, u"P", buffer, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(win::MsiSetPropertyW(0x7777, u"P", u"x"), ERROR_INVALID_HANDLE);
    EXPECT_EQ(win::MsiCloseHandle(0x7777), ERROR_INVALID_HANDLE);
    EXPECT_EQ(win::MsiCloseHandle(0), ERROR_SUCCESS);
    EXPECT_EQ(win::MsiRecordSetStringW(0, 0, u"x"), ERROR_INVALID_HANDLE);
}

TEST_F(MsiContract, RecordOfALogLine) {
    MSIHANDLE record = win::MsiCreateRecord(0);
    ASSERT_NE(record, 0u);
    EXPECT_EQ(win::MsiRecordGetFieldCount(record), 0u);
    EXPECT_EQ(win::MsiRecordSetStringW(record, 0, u"Label: (0) text"), ERROR_SUCCESS)
        << "field 0, the template, exists in a record without data fields";
    // A field the record does not have: ERROR_INVALID_PARAMETER, as documented
    // for the record setters. Known Wine deviation: it answers ERROR_INVALID_FIELD (1616).
    const UINT beyond = win::MsiRecordSetStringW(record, 1, u"x");
    if (contract::onWine())
        EXPECT_EQ(beyond, 1616u);
    else
        EXPECT_EQ(beyond, static_cast<UINT>(ERROR_INVALID_PARAMETER));
    char16_t buffer[32];
    DWORD size = 32;
    EXPECT_EQ(win::MsiRecordGetStringW(record, 0, buffer, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(buffer), u"Label: (0) text");
    EXPECT_NE(win::MsiProcessMessage(session, INSTALLMESSAGE(INSTALLMESSAGE_INFO), record), -1);
    EXPECT_EQ(win::MsiCloseHandle(record), ERROR_SUCCESS);
}

TEST_F(MsiContract, ErrorMessageFromTheTemplateField) {
    MSIHANDLE record = win::MsiCreateRecord(0);
    ASSERT_NE(record, 0u);
    ASSERT_EQ(win::MsiRecordSetStringW(record, 0, u"Failed to set Creo install path!"), ERROR_SUCCESS);
    EXPECT_NE(win::MsiProcessMessage(session, INSTALLMESSAGE(INSTALLMESSAGE_ERROR), record), -1)
        << "a session without a user interface takes the error";
    EXPECT_EQ(win::MsiCloseHandle(record), ERROR_SUCCESS);
    // Without a record: -1, as documented. Known Wine deviation: it answers ERROR_INVALID_HANDLE (6).
    EXPECT_EQ(win::MsiProcessMessage(session, INSTALLMESSAGE(INSTALLMESSAGE_ERROR), 0), contract::onWine() ? 6 : -1);
}

TEST_F(MsiContract, QuestionWithYesAndNo) {
    const char16_t* text = u"Could not upgrade vault: Main\nContinue installation anyway?";
    MSIHANDLE record = win::MsiCreateRecord(0);
    ASSERT_NE(record, 0u);
    ASSERT_EQ(win::MsiRecordSetStringW(record, 0, text), ERROR_SUCCESS);
    char16_t buffer[80];
    DWORD size = 80;
    EXPECT_EQ(win::MsiRecordGetStringW(record, 0, buffer, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(buffer), text) << "the line feed is kept";
    EXPECT_EQ(win::MsiProcessMessage(session, INSTALLMESSAGE(INSTALLMESSAGE_WARNING | MB_YESNO), record), 0)
        << "without a user interface the question is not shown: the answer is 0";
    EXPECT_EQ(win::MsiCloseHandle(record), ERROR_SUCCESS);
}

namespace {

// Field 0 of a record with these data fields, formatted by the installer
// (size query first, then a buffer of exactly the size asked for).
std::u16string formatted(MSIHANDLE session, const std::u16string& templ, const std::vector<std::u16string>& fields = {}) {
    MSIHANDLE record = win::MsiCreateRecord(static_cast<UINT>(fields.size()));
    EXPECT_NE(record, 0u);
    EXPECT_EQ(win::MsiRecordSetStringW(record, 0, templ.c_str()), ERROR_SUCCESS);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].empty()) continue;  // left null
        EXPECT_EQ(win::MsiRecordSetStringW(record, static_cast<UINT>(i + 1), fields[i].c_str()), ERROR_SUCCESS);
    }
    char16_t empty[1] = {u'#'};
    DWORD size = 0;
    const UINT query = win::MsiFormatRecordW(session, record, empty, &size);
    std::u16string out;
    if (query == ERROR_MORE_DATA) {
        std::vector<char16_t> buffer(size + 1, u'#');
        DWORD chars = size + 1;
        EXPECT_EQ(win::MsiFormatRecordW(session, record, buffer.data(), &chars), ERROR_SUCCESS);
        EXPECT_EQ(chars, size);
        EXPECT_EQ(buffer[size], 0) << "terminated";
        out.assign(buffer.data(), chars);
    } else {
        EXPECT_EQ(query, ERROR_SUCCESS);
        EXPECT_EQ(size, 0u) << "only an empty text fits a buffer of no characters";
    }
    win::MsiCloseHandle(record);
    return out;
}

}  // namespace

TEST_F(MsiContract, FormatRecordResolvesTemplates) {
    ASSERT_EQ(win::MsiSetPropertyW(session, u"VAULT_P", u"value"), ERROR_SUCCESS);
    ASSERT_EQ(win::MsiSetPropertyW(session, u"VAULT_REF", u"VAULT_P"), ERROR_SUCCESS);
    ASSERT_EQ(win::MsiSetPropertyW(session, u"VAULT_BRACKETS", u"[VAULT_P]"), ERROR_SUCCESS);
    setVariable(u"VAULT_CONTRACT_FORMAT", u"from env");
    const struct {
        std::u16string templ;
        std::vector<std::u16string> fields;
        std::u16string result;
    } cases[] = {
        {u"a [VAULT_P] b", {}, u"a value b"},
        {u"[VAULT_MISSING]|[vault_p]", {}, u"|"},
        {u"[[VAULT_REF]]", {}, u"value"},
        {u"[VAULT_BRACKETS]", {}, u"[VAULT_P]"},
        {u"[1]-[2]-[3]", {u"one", u""}, u"one--"},
        {u"[1]", {u"[VAULT_P]"}, u"value"},  // a field's text is formatted in turn
        {u"{plain}", {}, u"{plain}"},
        {u"a{{log only [VAULT_P]}}b", {}, u"ab"},  // shown in the log, never in formatted text
        {u"[]", {}, u""},
        {u"[%VAULT_CONTRACT_FORMAT]|[%VAULT_CONTRACT_UNSET]", {}, u"from env|"},
        {u"[\\[]x[\\]] [\\{]y[\\}] [\\abc]", {}, u"[x] {y} a"},
        {u"a[~]b", {}, std::u16string(u"a\0b", 3)},
        {u"{[VAULT_P] shown}|{[VAULT_MISSING] gone}|{[VAULT_P][VAULT_MISSING]}", {}, u"value shown||"},
        {u"{[1] field}{[2] none}", {u"f", u""}, u"f field"},
        {u"a]b[ {c", {}, u"a]b[ {c"},
        {u"[#VaultNoSuchFile]|[!VaultNoSuchFile]|[$VaultNoSuchComponent]", {}, u"||"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.templ.begin(), c.templ.end()));
        EXPECT_EQ(formatted(session, c.templ, c.fields), c.result);
    }
}

TEST_F(MsiContract, FormatRecordSizeProtocol) {
    MSIHANDLE record = win::MsiCreateRecord(0);
    ASSERT_EQ(win::MsiRecordSetStringW(record, 0, u"[\\[]12345[\\]]"), ERROR_SUCCESS);
    char16_t buffer[8];
    for (DWORD capacity : {0u, 6u, 7u}) {
        DWORD size = capacity;
        EXPECT_EQ(win::MsiFormatRecordW(session, record, buffer, &size), ERROR_MORE_DATA) << capacity;
        EXPECT_EQ(size, 7u) << "the formatted length, not that of the template";
    }
    DWORD size = 8;
    EXPECT_EQ(win::MsiFormatRecordW(session, record, buffer, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(std::u16string(buffer), u"[12345]");
    EXPECT_EQ(win::MsiFormatRecordW(session, 0x7777, buffer, &size), static_cast<UINT>(ERROR_INVALID_HANDLE));
    win::MsiCloseHandle(record);
}

TEST_F(MsiContract, EscapedTemplateFormatsToItsText) {
    // What a log line may carry from outside: property and field references,
    // groups, escapes and bracketed secrets.
    ASSERT_EQ(win::MsiSetPropertyW(session, u"VAULT_SECRET", u"hidden"), ERROR_SUCCESS);
    const std::u16string lines[] = {
        u"AutoCAD [ProductName] [1] {x}",
        u"Could not spawn 'C:\\X\\[VAULT_SECRET]\\[CustomActionData]\\Vornacle.exe'",
        u"{{[VAULT_SECRET]}} {[VAULT_SECRET]} [[VAULT_SECRET]] [\\[] [~] [%PATH] [#F] ]x[ }{",
        u"",
    };
    for (const auto& line : lines) EXPECT_EQ(formatted(session, EscapeRecordTemplate(line)), line);
}
