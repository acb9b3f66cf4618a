// Installer session behaviour that the helpers rely on.
#include <vector>

#include "contract_env.h"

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
