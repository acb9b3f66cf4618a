// The registry fix-up program: its command-line text, cut into items, written
// into the default values of existing subkeys of HKEY_CLASSES_ROOT.
#include "registry_fixup/registry_fixup.h"

#include <map>
#include <optional>

#include "sim/process.h"
#include "test_support.h"
#include "win/win.h"

namespace {

const std::u16string kInproc = u"CLSID\\{0A1B2C3D-0000-4000-8000-00000000000A}\\InprocServer32";
const std::u16string kLocal = u"CLSID\\{0A1B2C3D-0000-4000-8000-00000000000B}\\LocalServer32";
const std::u16string kMissing = u"CLSID\\{0A1B2C3D-0000-4000-8000-00000000000C}\\InprocServer32";
const std::u16string kRoot = u"";

// The default value of each key after the run; nullopt: none was written.
using Defaults = std::map<std::u16string, std::optional<std::u16string>>;

// Where a key named in an item lies: the program runs as a 32-bit process on
// 64-bit Windows, which sees the class keys of its own view.
std::u16string physical(const std::u16string& key) {
    return key.rfind(u"CLSID\\", 0) == 0 ? u"Wow6432Node\\" + key : key;
}

std::optional<std::u16string> defaultValue(const std::u16string& name) {
    const std::u16string key = physical(name);
    auto v = sim::regValue(HKEY_CLASSES_ROOT, key, u"");
    if (!v) return std::nullopt;
    EXPECT_EQ(v->type, static_cast<DWORD>(REG_SZ)) << utf8(key);
    auto text = sim::regString(HKEY_CLASSES_ROOT, key, u"");
    EXPECT_EQ(v->data, sim::utf16Bytes(*text)) << utf8(key) << ": the terminator is written, nothing after it";
    return text;
}

}  // namespace

class RegistryFixupTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        sim::regCreateKey(HKEY_CLASSES_ROOT, physical(kInproc));
        sim::regCreateKey(HKEY_CLASSES_ROOT, physical(kLocal));
    }
    Defaults defaults() {
        return {{kInproc, defaultValue(kInproc)}, {kLocal, defaultValue(kLocal)}, {kRoot, defaultValue(kRoot)}};
    }
};

// Each case is what follows the program's name on the command line with which
// the installer starts it; the program gets it as its runtime cuts it.
TEST_F(RegistryFixupTest, ItemsOfTheCommandLine) {
    const std::u16string in = kInproc, lo = kLocal;
    const struct {
        const char* what;
        std::u16string arguments;
        Defaults expected;
    } cases[] = {
        {"a list as the class list gives it",
         in + u"|C:\\PROGRA~1\\VAULT\\a.dll*" + lo + u"|C:\\PROGRA~1\\VAULT\\b.exe*",
         {{in, u"C:\\PROGRA~1\\VAULT\\a.dll"}, {lo, u"C:\\PROGRA~1\\VAULT\\b.exe"}, {kRoot, std::nullopt}}},
        {"the last item without its star", in + u"|x", {{in, u"x"}, {lo, std::nullopt}, {kRoot, std::nullopt}}},
        {"empty items are skipped", u"**" + in + u"|x**", {{in, u"x"}, {lo, std::nullopt}, {kRoot, std::nullopt}}},
        {"an item without a bar is one piece",
         in + u"*" + lo + u"|y*",
         {{in, std::nullopt}, {lo, u"y"}, {kRoot, std::nullopt}}},
        {"a trailing bar gives one piece", in + u"|*", {{in, std::nullopt}, {lo, std::nullopt}, {kRoot, std::nullopt}}},
        {"two bars give an empty value", in + u"||*", {{in, u""}, {lo, std::nullopt}, {kRoot, std::nullopt}}},
        {"a value followed by a bar", in + u"|v|*", {{in, u"v"}, {lo, std::nullopt}, {kRoot, std::nullopt}}},
        {"three pieces are skipped",
         in + u"|v|w*" + lo + u"|ok*",
         {{in, std::nullopt}, {lo, u"ok"}, {kRoot, std::nullopt}}},
        {"a leading bar names the root itself", u"|top*", {{in, std::nullopt}, {lo, std::nullopt}, {kRoot, u"top"}}},
        {"quotes are kept",
         u"\"" + in + u"|q*" + lo + u"|r*\"",
         {{in, std::nullopt}, {lo, u"r"}, {kRoot, std::nullopt}}},
        {"blanks are kept", lo + u"|C:\\a b.exe *", {{in, std::nullopt}, {lo, u"C:\\a b.exe "}, {kRoot, std::nullopt}}},
        {"a quoted server path keeps its quotes",
         in + u"|C:\\a b.dll*" + lo + u"|\"C:\\a b\\c.exe\"*",
         {{in, u"C:\\a b.dll"}, {lo, u"\"C:\\a b\\c.exe\""}, {kRoot, std::nullopt}}},
        {"blanks before the list are the runtime's", u"  \t" + in + u"|x*",
         {{in, u"x"}, {lo, std::nullopt}, {kRoot, std::nullopt}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::reset();
        SetUp();
        const std::u16string commandLine = u"\"C:\\Windows\\Installer\\MSI4F2A.tmp\" " + c.arguments;
        EXPECT_EQ(RunRegistryFixup(sim::winMainCommandLine(commandLine).c_str()), 0);
        EXPECT_EQ(defaults(), c.expected);
        EXPECT_EQ(sim::callCount("RegCreateKeyExW"), 0u);
        EXPECT_EQ(sim::openRegHandles(), 0u);
    }
}

TEST_F(RegistryFixupTest, EmptyCommandLineOpensNothing) {
    EXPECT_EQ(RunRegistryFixup(u""), 0);
    EXPECT_EQ(RunRegistryFixup(nullptr), 0);
    EXPECT_EQ(sim::callCount("RegOpenKeyExW"), 0u);
}

TEST_F(RegistryFixupTest, SubkeyThatDoesNotExistIsNeverCreated) {
    EXPECT_EQ(RunRegistryFixup((kMissing + u"|C:\\x.dll*" + kInproc + u"|C:\\y.dll*").c_str()), 0);
    EXPECT_FALSE(sim::regKeyExists(HKEY_CLASSES_ROOT, physical(u"CLSID\\{0A1B2C3D-0000-4000-8000-00000000000C}")));
    EXPECT_FALSE(sim::regKeyExists(HKEY_CLASSES_ROOT, u"CLSID")) << "nor anything in the other view";
    EXPECT_EQ(defaultValue(kInproc), u"C:\\y.dll") << "the items after it are still applied";
}

TEST_F(RegistryFixupTest, KeysThatCannotBeOpenedOrWrittenAreSkipped) {
    // Full access is asked for: a key that refuses any part of it is left alone.
    sim::regDenyAccess(HKEY_CLASSES_ROOT, physical(kInproc), DELETE);
    sim::failNthCall("RegSetValueExW", 1, ERROR_ACCESS_DENIED);
    sim::regCreateKey(HKEY_CLASSES_ROOT, physical(kMissing));
    EXPECT_EQ(RunRegistryFixup((kInproc + u"|a*" + kLocal + u"|b*" + kMissing + u"|c*").c_str()), 0);
    EXPECT_EQ(defaultValue(kInproc), std::nullopt);
    EXPECT_EQ(defaultValue(kLocal), std::nullopt) << "the failed write";
    EXPECT_EQ(defaultValue(kMissing), u"c") << "later items are still applied";
    EXPECT_EQ(sim::callCount("RegCloseKey"), 2u) << "each opened key is closed, also after a failed write";
}

TEST_F(RegistryFixupTest, OneItemWritesTheDefaultValueOnly) {
    sim::regSetString(HKEY_CLASSES_ROOT, physical(kInproc), u"ThreadingModel", u"Apartment");
    ApplyRegistryItem(kInproc + u"|C:\\new.dll");
    EXPECT_EQ(defaultValue(kInproc), u"C:\\new.dll");
    EXPECT_EQ(sim::regString(HKEY_CLASSES_ROOT, physical(kInproc), u"ThreadingModel"), u"Apartment");
    ApplyRegistryItem(u"");
    EXPECT_EQ(sim::callCount("RegOpenKeyExW"), 1u);
}

// The program adds no view flag: it writes the class keys of its own view.
TEST_F(RegistryFixupTest, ClassKeysOfTheProcessView) {
    const struct {
        bool windows64, process32;
        std::u16string written, untouched;
    } cases[] = {
        {true, true, u"Wow6432Node\\" + kInproc, kInproc},
        {true, false, kInproc, u"Wow6432Node\\" + kInproc},
        {false, true, kInproc, u"Wow6432Node\\" + kInproc},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(utf8(c.written));
        sim::reset();
        sim::setMachine(c.windows64, c.process32);
        sim::regCreateKey(HKEY_CLASSES_ROOT, c.written);
        sim::regCreateKey(HKEY_CLASSES_ROOT, c.untouched);
        EXPECT_EQ(RunRegistryFixup((kInproc + u"|C:\\x.dll*").c_str()), 0);
        EXPECT_EQ(sim::regString(HKEY_CLASSES_ROOT, c.written, u""), u"C:\\x.dll");
        EXPECT_EQ(sim::regValue(HKEY_CLASSES_ROOT, c.untouched, u""), std::nullopt);
    }
}
