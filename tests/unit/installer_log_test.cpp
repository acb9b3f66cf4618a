// Installer log lines and property access.
#include "support/installer_log.h"

#include "test_support.h"
#include "win/win.h"

using Lines = std::vector<std::u16string>;

// Fixture only; the session that every test here uses comes from SimTest.
class InstallerLog : public SimTest {};

// Each line must read "label: (code) message" with the code printed as unsigned decimal, so
// 0xFFFFFFFF shows as 4294967295 and 0x80070005 as 2147942405; empty labels and messages keep
// their separators, and printf-style sequences stay literal.
TEST_F(InstallerLog, LineFormat) {
    struct Case {
        const char16_t* label;
        DWORD code;
        const char16_t* message;
        std::u16string line;
    } cases[] = {
        {u"FindInstalls", 0, u"Finding installed software!", u"FindInstalls: (0) Finding installed software!"},
        {u"X", 1603, u"failed", u"X: (1603) failed"},
        {u"X", 0xFFFFFFFFu, u"m", u"X: (4294967295) m"},
        {u"X", 0x80070005u, u"m", u"X: (2147942405) m"},
        {u"X", 10, u"", u"X: (10) "},
        {u"", 7, u"m", u": (7) m"},
        {u"L", 0, u"100% %s %d", u"L: (0) 100% %s %d"},
        // The installer formats the template field: text from outside that
        // looks like a reference, a group or an escape appears as it is.
        {u"Orvasket", 0, u"AutoCAD [ProductName] [1] {x} {{y}} {[SQLPWD]}",
         u"Orvasket: (0) AutoCAD [ProductName] [1] {x} {{y}} {[SQLPWD]}"},
        {u"[L]", 2, u"C:\\X\\[SQLPWD]\\[CustomActionData]\\[%PATH][\\[][~]]",
         u"[L]: (2) C:\\X\\[SQLPWD]\\[CustomActionData]\\[%PATH][\\[][~]]"},
    };
    // These properties have visible values, so any substitution of [ProductName], [SQLPWD] or
    // [CustomActionData] would change the logged text and fail the comparison.
    sim::setProperty(session, u"ProductName", u"Vault");
    sim::setProperty(session, u"SQLPWD", u"secret");
    sim::setProperty(session, u"CustomActionData", u"secret too");
    // The argument order is message first, then label.
    for (const auto& c : cases) gvLogMessage(session, c.message, c.label, c.code);
    ASSERT_EQ(sim::messages().size(), std::size(cases));
    Lines lines;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& m = sim::messages()[i];
        EXPECT_EQ(m.type, INSTALLMESSAGE_INFO);
        // A single field means the whole line is carried by field 0, with nothing for the
        // installer to insert from numbered fields.
        EXPECT_EQ(m.fields.size(), 1u) << "the record has no data fields, only the template field";
        lines.push_back(cases[i].line);
    }
    EXPECT_EQ(sim::logLines(), lines);
}

// When filling the record fails, the record that was created is still closed once; when creating
// it fails, there is nothing to close and nothing is sent.
TEST_F(InstallerLog, RecordFailuresSendNothingAndCloseTheRecord) {
    sim::failCall("MsiRecordSetStringW", ERROR_INVALID_PARAMETER);
    gvLogMessage(session, u"m", u"L", 0);
    EXPECT_EQ(sim::callCount("MsiProcessMessage"), 0u);
    EXPECT_EQ(sim::callCount("MsiCloseHandle"), 1u);

    // sim::reset clears the simulated state, so a fresh session is needed before the second half.
    sim::reset();
    session = sim::newSession();
    sim::failCall("MsiCreateRecord", 1);
    gvLogMessage(session, u"m", u"L", 0);
    EXPECT_TRUE(sim::messages().empty());
    EXPECT_EQ(sim::callCount("MsiCloseHandle"), 0u);
}

class PropertyRead : public SimTest {};

// Both readers must replace the old text completely, whether the value is a single character, ends
// in a backslash or runs to 5000 code units.
TEST_F(PropertyRead, ReadsValuesOfAnyLength) {
    const std::u16string longValue(5000, u'x');
    for (const std::u16string& value : {std::u16string(u"a"), std::u16string(u"C:\\Program Files\\"), longValue}) {
        sim::setProperty(session, u"P", value);
        WString gb(u"old"), gu(u"old");
        EXPECT_TRUE(gbGetProperty(session, u"P", gb));
        EXPECT_EQ(guGetProperty(session, u"P", gu), ERROR_SUCCESS);
        EXPECT_EQ(gb.str(), value);
        EXPECT_EQ(gu.str(), value);
    }
}

// An absent property counts as a successful read of empty text, and that empty text replaces the
// old content.
TEST_F(PropertyRead, MissingPropertyReadsAsEmpty) {
    WString gb(u"old"), gu(u"old");
    EXPECT_TRUE(gbGetProperty(session, u"NOPE", gb));
    EXPECT_EQ(guGetProperty(session, u"NOPE", gu), ERROR_SUCCESS);
    EXPECT_TRUE(gb.empty());
    EXPECT_TRUE(gu.empty());
}

// Each reader runs in its own fresh session so the nth-call count starts over; the first
// MsiGetPropertyW call is the size query and the second the read. Whatever fails, both readers
// leave the output as "old": gbGetProperty answers false, and guGetProperty passes the status on,
// even ERROR_SUCCESS when the size query answers success and nothing is read.
TEST_F(PropertyRead, FailuresLeaveOutUnchanged) {
    struct Case {
        int nth;           // which MsiGetPropertyW call fails
        UINT status;       // with what
        UINT guExpected;   // what guGetProperty answers
    } cases[] = {
        {1, ERROR_SUCCESS, ERROR_SUCCESS},               // size query answers success: nothing read
        {1, ERROR_INVALID_HANDLE, ERROR_INVALID_HANDLE},
        {2, ERROR_FUNCTION_FAILED, ERROR_FUNCTION_FAILED},
        {2, ERROR_MORE_DATA, ERROR_MORE_DATA},
    };
    for (const auto& c : cases) {
        sim::reset();
        session = sim::newSession();
        sim::setProperty(session, u"P", u"value");
        sim::failNthCall("MsiGetPropertyW", c.nth, c.status);
        WString gb(u"old");
        EXPECT_FALSE(gbGetProperty(session, u"P", gb));
        EXPECT_EQ(gb.str(), u"old");

        sim::reset();
        session = sim::newSession();
        sim::setProperty(session, u"P", u"value");
        sim::failNthCall("MsiGetPropertyW", c.nth, c.status);
        WString gu(u"old");
        EXPECT_EQ(guGetProperty(session, u"P", gu), c.guExpected);
        EXPECT_EQ(gu.str(), u"old");
    }
}

// 12345 names no session the simulator made, so both readers fail and leave the output untouched.
TEST_F(PropertyRead, InvalidSessionHandle) {
    WString gu(u"old");
    EXPECT_EQ(guGetProperty(12345, u"P", gu), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(gbGetProperty(12345, u"P", gu));
    EXPECT_EQ(gu.str(), u"old");
}

class PropertyWrite : public SimTest {};

// A null value removes the property; each call logs one line whose code is the status returned,
// 1627 being the value of ERROR_FUNCTION_FAILED.
TEST_F(PropertyWrite, SetsRemovesAndLogs) {
    EXPECT_TRUE(gbSetProperty(session, u"LOCALSQLSERVER", u"PC\\SQL"));
    EXPECT_EQ(sim::property(session, u"LOCALSQLSERVER"), u"PC\\SQL");
    EXPECT_TRUE(gbSetProperty(session, u"LOCALSQLSERVER", nullptr));
    EXPECT_EQ(sim::property(session, u"LOCALSQLSERVER"), std::nullopt);
    sim::failCallWithArg("MsiSetPropertyW", u"BAD", ERROR_FUNCTION_FAILED);
    EXPECT_FALSE(gbSetProperty(session, u"BAD", u"1"));
    EXPECT_EQ(sim::logLines(), (Lines{u"gbSetProperty: (0) LOCALSQLSERVER", u"gbSetProperty: (0) LOCALSQLSERVER",
                                      u"gbSetProperty: (1627) BAD"}));
}
