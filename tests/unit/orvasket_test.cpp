// AutoCAD detection entry points.
#include "autocad_detection/orvasket.h"

#include "test_support.h"

namespace {

using Lines = std::vector<std::u16string>;
using sim::Fault;

// Registry record that Orvasket reads before any enumeration, holding the values ACADVERSION,
// ACADLOCATION and ACADREGKEY.
const std::u16string kRecord = u"Software\\Wow6432Node\\Marrowdale\\Applications\\Fennicor Veltrane\\Add-Ins\\AutoCAD";
// Root of the release keys in the 32-bit registry view; kAcad64 below is the same root in the
// 64-bit view.
const std::u16string kAcad32 = u"Software\\Wow6432Node\\Autodesk\\AutoCAD";
const std::u16string kAcad64 = u"Software\\Autodesk\\AutoCAD";

// Creates acad\version\entry under HKEY_LOCAL_MACHINE and writes Release, ProductName and
// AcadLocation, skipping each empty argument so a test can leave a value missing and make the
// entry incomplete.
void product(const std::u16string& acad, const std::u16string& version, const std::u16string& entry,
             const std::u16string& release, const std::u16string& name, const std::u16string& location) {
    const std::u16string key = acad + u"\\" + version + u"\\" + entry;
    sim::regCreateKey(HKEY_LOCAL_MACHINE, key);
    if (!release.empty()) sim::regSetString(HKEY_LOCAL_MACHINE, key, u"Release", release);
    if (!name.empty()) sim::regSetString(HKEY_LOCAL_MACHINE, key, u"ProductName", name);
    if (!location.empty()) sim::regSetString(HKEY_LOCAL_MACHINE, key, u"AcadLocation", location);
}

// The property log lines of a successful detection, in the order in which the properties are
// published.
const Lines kPublished = {u"gbSetProperty: (0) ACADVERSION", u"gbSetProperty: (0) ACADLOCATION",
                          u"gbSetProperty: (0) ACADREGKEY", u"gbSetProperty: (0) ACADINSTALLED"};

Lines concat(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

class AutocadDetection : public SimTest {};

// A record holding all three values is published as it stands: the preset ACADVERSION R99 and the
// installed R18.0 product are both ignored, no property is read and no key is enumerated.
TEST_F(AutocadDetection, CachedAddInRecordIsUsedAsIs) {
    sim::regSetString(HKEY_LOCAL_MACHINE, kRecord, u"ACADVERSION", u"R17.0");
    sim::regSetString(HKEY_LOCAL_MACHINE, kRecord, u"ACADLOCATION", u"");
    sim::regSetString(HKEY_LOCAL_MACHINE, kRecord, u"ACADREGKEY", u"SOFTWARE\\Autodesk\\AutoCAD\\R17.0\\X");
    sim::setProperty(session, u"ACADVERSION", u"R99");
    product(kAcad32, u"R18.0", u"ACAD-1", u"R18.0", u"AutoCAD 2010", u"C:\\Acad");
    denyMachineWrites();  // keys are only read: a standard user's rights suffice

    EXPECT_EQ(Orvasket(session), 0u);
    EXPECT_EQ(sim::logLines(),
              concat({u"Orvasket: (0) An add-in is already installed for AutoCAD R17.0. Using cached information."},
                     kPublished));
    EXPECT_EQ(sim::property(session, u"ACADVERSION"), u"R17.0");
    EXPECT_EQ(sim::property(session, u"ACADLOCATION"), std::nullopt) << "an empty value removes the property";
    EXPECT_EQ(sim::property(session, u"ACADREGKEY"), u"SOFTWARE\\Autodesk\\AutoCAD\\R17.0\\X");
    EXPECT_EQ(sim::property(session, u"ACADINSTALLED"), u"1");
    EXPECT_EQ(sim::callCount("MsiGetPropertyW"), 0u);
    EXPECT_EQ(sim::callCount("RegEnumKeyExW"), 0u);
}

// Release keys are compared by code units, so "R24.0" sorts below "R9.0" because '2' is less than
// '9', and R9.0 is chosen. ACADREGKEY is written with an upper-case SOFTWARE root and without the
// 32-bit view's extra key.
TEST_F(AutocadDetection, GreatestReleaseKeyByCodeUnits) {
    product(kAcad32, u"R9.0", u"ACAD-9", u"R9.0", u"AutoCAD 9", u"C:\\Acad9");
    product(kAcad32, u"R24.0", u"ACAD-24", u"R24.0", u"AutoCAD 24", u"C:\\Acad24");
    denyMachineWrites();
    EXPECT_EQ(Orvasket(session), 0u);
    EXPECT_EQ(sim::logLines(),
              concat({u"Orvasket: (0) Enumerating installed AutoCAD versions...",
                      u"Orvasket: (0) Product: AutoCAD 9, Version: R9.0, Release: R9.0, Location: C:\\Acad9",
                      u"Orvasket: (0) Enabling installation of AutoCAD add-in..."},
                     kPublished));
    EXPECT_EQ(sim::property(session, u"ACADVERSION"), u"R9.0");
    EXPECT_EQ(sim::property(session, u"ACADLOCATION"), u"C:\\Acad9");
    EXPECT_EQ(sim::property(session, u"ACADREGKEY"), u"SOFTWARE\\Autodesk\\AutoCAD\\R9.0\\ACAD-9");
    EXPECT_EQ(sim::property(session, u"ACADINSTALLED"), u"1");
}

// Worked comparisons: 'r' (0x72) is above 'R' (0x52), and 'Z' (0x5A) is above '2' (0x32).
TEST_F(AutocadDetection, ReleaseKeyOrdering) {
    struct Case {
        std::vector<std::u16string> releases;
        std::u16string chosen;
    } cases[] = {
        {{u"R9.0", u"R24.0"}, u"R9.0"},
        {{u"R24.0", u"r1"}, u"r1"},  // lower case sorts above upper case and digits
        {{u"R17", u"R17.0"}, u"R17.0"},  // a proper prefix is the smaller
        {{u"2021", u"Z"}, u"Z"},
    };
    for (const auto& c : cases) {
        sim::reset();
        session = sim::newSession();
        // Each release gets one complete entry whose location names the release.
        for (const auto& r : c.releases) product(kAcad32, r, u"P", u"rel", u"name", u"C:\\" + r);
        Orvasket(session);
        EXPECT_EQ(sim::property(session, u"ACADVERSION"), c.chosen);
    }
}

// Every case presets ACADINSTALLED to 1 and expects it to be removed along with ACADLOCATION; the
// log shows whether enumeration began. Entry A lacks a location and B lacks a release value, so
// neither counts. A preset release that does not exist stops detection without an enumeration line
// and without falling back to R18.0.
TEST_F(AutocadDetection, NothingFound) {
    struct Case {
        const char* what;
        std::function<void(MSIHANDLE)> setup;
        Lines lines;
    } cases[] = {
        {"no AutoCAD key", [](MSIHANDLE) {},
         {u"Orvasket: (0) No supported version of AutoCAD found.", u"gbSetProperty: (0) ACADINSTALLED"}},
        {"AutoCAD key without releases", [](MSIHANDLE) { sim::regCreateKey(HKEY_LOCAL_MACHINE, kAcad32); },
         {u"Orvasket: (0) Enumerating installed AutoCAD versions...",
          u"Orvasket: (0) No supported version of AutoCAD found.", u"gbSetProperty: (0) ACADINSTALLED"}},
        {"entries without a location",
         [](MSIHANDLE) {
             product(kAcad32, u"R18.0", u"A", u"R18.0", u"AutoCAD", u"");
             product(kAcad32, u"R18.0", u"B", u"", u"AutoCAD", u"C:\\x");
         },
         {u"Orvasket: (0) Enumerating installed AutoCAD versions...",
          u"Orvasket: (0) No supported version of AutoCAD found.", u"gbSetProperty: (0) ACADINSTALLED"}},
        {"release without product entries", [](MSIHANDLE) { sim::regCreateKey(HKEY_LOCAL_MACHINE, kAcad32 + u"\\R18.0"); },
         {u"Orvasket: (0) Enumerating installed AutoCAD versions...",
          u"Orvasket: (0) No supported version of AutoCAD found.", u"gbSetProperty: (0) ACADINSTALLED"}},
        {"preset release that does not exist",
         [](MSIHANDLE s) {
             sim::setProperty(s, u"ACADVERSION", u"R30.0");
             product(kAcad32, u"R18.0", u"A", u"R18.0", u"AutoCAD", u"C:\\x");
         },
         {u"Orvasket: (0) No supported version of AutoCAD found.", u"gbSetProperty: (0) ACADINSTALLED"}},
    };
    for (const auto& c : cases) {
        sim::reset();
        session = sim::newSession();
        sim::setProperty(session, u"ACADINSTALLED", u"1");
        c.setup(session);
        EXPECT_EQ(Orvasket(session), 0u) << c.what;
        EXPECT_EQ(sim::logLines(), c.lines) << c.what;
        EXPECT_EQ(sim::property(session, u"ACADINSTALLED"), std::nullopt) << c.what;
        EXPECT_EQ(sim::property(session, u"ACADLOCATION"), std::nullopt) << c.what;
    }
    // The session still belongs to the last case, whose preset is R30.0.
    EXPECT_EQ(sim::property(session, u"ACADVERSION"), u"R30.0") << "a preset stays when nothing is found";
}

// Each fault makes one numbered call fail. A release or entry name that cannot be read is skipped
// and the next candidate is taken; a key that cannot be counted ends detection with nothing
// published.
TEST_F(AutocadDetection, KeysThatCannotBeListed) {
    struct Case {
        const char* what;
        Fault fault;
        std::vector<std::u16string> releases;  // each with the complete entries P1 and P2
        std::optional<std::u16string> regKey;  // ACADREGKEY published, or none
    } cases[] = {
        // Release names: R1.0, R2.0, R3.0 are calls 1 to 3; the one that fails is skipped.
        {"a release name that cannot be read", {"RegEnumKeyExW", std::nullopt, 2, ERROR_KEY_DELETED},
         {u"R1.0", u"R2.0", u"R3.0"}, u"SOFTWARE\\Autodesk\\AutoCAD\\R3.0\\P1"},
        {"the greatest release name cannot be read", {"RegEnumKeyExW", std::nullopt, 3, ERROR_KEY_DELETED},
         {u"R1.0", u"R2.0", u"R3.0"}, u"SOFTWARE\\Autodesk\\AutoCAD\\R2.0\\P1"},
        // Call 1 names the release, call 2 its first product entry.
        {"a product entry name that cannot be read", {"RegEnumKeyExW", std::nullopt, 2, ERROR_KEY_DELETED},
         {u"R1.0"}, u"SOFTWARE\\Autodesk\\AutoCAD\\R1.0\\P2"},
        {"the AutoCAD key cannot be counted", {"RegQueryInfoKeyW", std::nullopt, 1, ERROR_ACCESS_DENIED},
         {u"R1.0"}, std::nullopt},
        {"the release key cannot be counted", {"RegQueryInfoKeyW", std::nullopt, 2, ERROR_ACCESS_DENIED},
         {u"R1.0"}, std::nullopt},
    };
    for (const auto& c : cases) {
        sim::reset();
        session = sim::newSession();
        for (const auto& r : c.releases)
            for (const char16_t* entry : {u"P1", u"P2"}) product(kAcad32, r, entry, r, u"AutoCAD", u"C:\\" + r);
        sim::addFault(c.fault);
        EXPECT_EQ(Orvasket(session), 0u) << c.what;
        EXPECT_EQ(sim::property(session, u"ACADREGKEY"), c.regKey) << c.what;
        EXPECT_EQ(sim::property(session, u"ACADINSTALLED"),
                  c.regKey ? std::optional<std::u16string>(u"1") : std::nullopt)
            << c.what;
        // Every key that was opened is closed on each failure path too.
        EXPECT_EQ(sim::openRegHandles(), 0u) << c.what;
    }
}

// With the release value R15.00, the product line is logged together with a note, and only the
// ACADINSTALLED log line follows; neither the location nor the installed flag is published, while
// the preset version stays.
TEST_F(AutocadDetection, ReleaseThatNeedsAManualInstall) {
    sim::setProperty(session, u"ACADVERSION", u"R15.0");
    product(kAcad32, u"R15.0", u"ACAD-1", u"R15.00", u"AutoCAD 2000i", u"C:\\Acad2000i");
    EXPECT_EQ(Orvasket(session), 0u);
    EXPECT_EQ(sim::logLines(),
              (Lines{u"Orvasket: (0) Product: AutoCAD 2000i, Version: R15.0, Release: R15.00, Location: C:\\Acad2000i",
                     u"Orvasket: (0) NOTE: The add-in for AutoCAD 2000i must be installed manually.",
                     u"gbSetProperty: (0) ACADINSTALLED"}));
    EXPECT_EQ(sim::property(session, u"ACADVERSION"), u"R15.0");
    EXPECT_EQ(sim::property(session, u"ACADLOCATION"), std::nullopt);
    EXPECT_EQ(sim::property(session, u"ACADINSTALLED"), std::nullopt);

    // Release values that differ from R15.00 in case or length are treated as ordinary ones and
    // published as installed.
    for (const std::u16string release : {u"r15.00", u"R15.0", u"R15.000"}) {
        sim::reset();
        session = sim::newSession();
        product(kAcad32, u"R15.0", u"ACAD-1", release, u"AutoCAD", u"C:\\Acad");
        Orvasket(session);
        EXPECT_EQ(sim::property(session, u"ACADINSTALLED"), u"1") << "release " << utf8(release);
    }
}

// The expected key shows that entries are enumerated without regard to case, as ACAD-0, acad-a,
// ACAD-B. ACAD-0 has no location, so acad-a is the first complete entry, and its name keeps its
// case in ACADREGKEY.
TEST_F(AutocadDetection, FirstCompleteEntryInEnumerationOrderWins) {
    product(kAcad32, u"R18.0", u"ACAD-B", u"R18.0", u"Second", u"C:\\B");
    product(kAcad32, u"R18.0", u"acad-a", u"R18.0", u"First", u"C:\\A");
    product(kAcad32, u"R18.0", u"ACAD-0", u"R18.0", u"Incomplete", u"");
    Orvasket(session);
    EXPECT_EQ(sim::property(session, u"ACADLOCATION"), u"C:\\A");
    EXPECT_EQ(sim::property(session, u"ACADREGKEY"), u"SOFTWARE\\Autodesk\\AutoCAD\\R18.0\\acad-a");
}

// The record lacks ACADREGKEY, so it is incomplete. With the property read failing, its version
// R17.0 stays, only R17.0's entries are listed, and the location comes from that entry rather than
// from the record's C:\\Old.
TEST_F(AutocadDetection, IncompleteRecordKeepsItsVersionWhenThePropertyCannotBeRead) {
    sim::regSetString(HKEY_LOCAL_MACHINE, kRecord, u"ACADVERSION", u"R17.0");
    sim::regSetString(HKEY_LOCAL_MACHINE, kRecord, u"ACADLOCATION", u"C:\\Old");
    product(kAcad32, u"R17.0", u"P", u"R17.0", u"AutoCAD 2007", u"C:\\Acad2007");
    product(kAcad32, u"R18.0", u"P", u"R18.0", u"AutoCAD 2010", u"C:\\Acad2010");
    sim::failCall("MsiGetPropertyW", ERROR_INVALID_HANDLE);
    Orvasket(session);
    EXPECT_EQ(sim::property(session, u"ACADVERSION"), u"R17.0");
    EXPECT_EQ(sim::property(session, u"ACADLOCATION"), u"C:\\Acad2007");
    EXPECT_EQ(sim::callCount("RegEnumKeyExW"), 1u) << "only the release's product entries are enumerated";
}

// Same record as before, but the property read now succeeds.
TEST_F(AutocadDetection, IncompleteRecordIsReplacedByThePropertyRead) {
    sim::regSetString(HKEY_LOCAL_MACHINE, kRecord, u"ACADVERSION", u"R17.0");
    product(kAcad32, u"R17.0", u"P", u"R17.0", u"AutoCAD 2007", u"C:\\Acad2007");
    product(kAcad32, u"R18.0", u"P", u"R18.0", u"AutoCAD 2010", u"C:\\Acad2010");
    Orvasket(session);  // the empty property read empties the version: enumeration takes R18.0
    EXPECT_EQ(sim::property(session, u"ACADVERSION"), u"R18.0");
}

// 6 is the value of ERROR_INVALID_HANDLE: the failed read's status becomes the first line's code.
TEST_F(AutocadDetection, EnumerationLineCarriesThePropertyReadStatus) {
    product(kAcad32, u"R18.0", u"P", u"R18.0", u"AutoCAD 2010", u"C:\\Acad2010");
    sim::failCall("MsiGetPropertyW", ERROR_INVALID_HANDLE);
    Orvasket(session);
    ASSERT_FALSE(sim::logLines().empty());
    EXPECT_EQ(sim::logLines()[0], u"Orvasket: (6) Enumerating installed AutoCAD versions...");
}

// Orvasket64 reads its record from the 64-bit view and enumerates only kAcad64, so the complete
// 32-bit record and the R18.0 product there are ignored; it publishes properties with a 64 suffix
// and leaves the plain ones unset.
TEST_F(AutocadDetection, SixtyFourBitVariant) {
    sim::regSetString(HKEY_LOCAL_MACHINE, u"Software\\Marrowdale\\Applications\\Fennicor Veltrane\\Add-Ins\\AutoCAD",
                      u"ACADVERSION", u"R99");  // incomplete record in the 64-bit view
    // A complete record only in the 32-bit view belongs to the 32-bit variant.
    sim::regSetString(HKEY_LOCAL_MACHINE, kRecord, u"ACADVERSION", u"R17.0");
    sim::regSetString(HKEY_LOCAL_MACHINE, kRecord, u"ACADLOCATION", u"C:\\Acad2007");
    sim::regSetString(HKEY_LOCAL_MACHINE, kRecord, u"ACADREGKEY", u"SOFTWARE\\Autodesk\\AutoCAD\\R17.0\\X");
    product(kAcad64, u"R24.0", u"ACAD-64", u"R24.0", u"AutoCAD 2021", u"C:\\Program Files\\AutoCAD");
    product(kAcad32, u"R18.0", u"ACAD-32", u"R18.0", u"AutoCAD 2010", u"C:\\Acad32");
    denyMachineWrites();

    EXPECT_EQ(Orvasket64(session), 0u);
    EXPECT_EQ(sim::logLines(),
              (Lines{u"Orvasket64: (0) Enumerating installed AutoCAD versions...",
                     u"Orvasket64: (0) Product: AutoCAD 2021, Version: R24.0, Release: R24.0, Location: C:\\Program "
                     u"Files\\AutoCAD",
                     u"Orvasket64: (0) Enabling installation of AutoCAD add-in...",
                     u"gbSetProperty: (0) ACADVERSION64", u"gbSetProperty: (0) ACADLOCATION64",
                     u"gbSetProperty: (0) ACADREGKEY64", u"gbSetProperty: (0) ACADINSTALLED64"}));
    EXPECT_EQ(sim::property(session, u"ACADREGKEY64"), u"SOFTWARE\\Autodesk\\AutoCAD\\R24.0\\ACAD-64");
    EXPECT_EQ(sim::property(session, u"ACADVERSION"), std::nullopt);

    sim::setMachine(false, false);  // 32-bit Windows: the flag changes nothing, one view
    sim::reset();
    session = sim::newSession();
    // Repeated after sim::reset so that the new session also sees the single view.
    sim::setMachine(false, false);
    // On that machine, the product written under kAcad64 is found by Orvasket64.
    product(kAcad64, u"R18.0", u"P", u"R18.0", u"AutoCAD 2010", u"C:\\Acad");
    Orvasket64(session);
    EXPECT_EQ(sim::property(session, u"ACADINSTALLED64"), u"1");
}

// The earlier Orvasket run finds R18.0 in the 32-bit view. Orvasket64 then keeps R18.0 rather than
// the greater R24.0 in its own view, but takes the location from its own view's entry and leaves
// the 32-bit location as it was.
TEST_F(AutocadDetection, SixtyFourBitVariantTakesTheReleaseFoundEarlier) {
    product(kAcad32, u"R18.0", u"P", u"R18.0", u"AutoCAD 2010", u"C:\\Acad32");
    product(kAcad64, u"R18.0", u"P", u"R18.0", u"AutoCAD 2010 x64", u"C:\\Acad64");
    product(kAcad64, u"R24.0", u"P", u"R24.0", u"AutoCAD 2021", u"C:\\Acad2021");
    Orvasket(session);
    sim::clearCalls();
    Orvasket64(session);
    EXPECT_EQ(sim::property(session, u"ACADVERSION64"), u"R18.0");
    EXPECT_EQ(sim::property(session, u"ACADLOCATION64"), u"C:\\Acad64");
    EXPECT_EQ(sim::property(session, u"ACADLOCATION"), u"C:\\Acad32");
}
