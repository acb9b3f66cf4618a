// The viewer's folder from its COM registration, or the default folder.
#include "ptc_connector/glimmeron.h"

#include <functional>

#include "sim/shell.h"
#include "test_support.h"

namespace {

using Lines = std::vector<std::u16string>;

// Without a view flag, a 32-bit process on 64-bit Windows reads the class
// registrations of the 32-bit view: the machine's lie below
// HKLM\SOFTWARE\Classes\Wow6432Node\CLSID.
const std::u16string kServerKey = u"SOFTWARE\\Classes\\Wow6432Node\\CLSID\\" GLIMMERON_CLASS_ID u"\\LocalServer32";
// A user's own registrations, in both views.
const std::u16string kUserServerKeys[] = {
    u"Software\\Classes\\Wow6432Node\\CLSID\\" GLIMMERON_CLASS_ID u"\\LocalServer32",
    u"Software\\Classes\\CLSID\\" GLIMMERON_CLASS_ID u"\\LocalServer32"};
// A 32-bit process on 64-bit Windows gets the 32-bit Program Files folder.
const std::u16string kDefault = u"C:\\Program Files (x86)\\Marrowdale Corp\\Marrowdale Glimmeron\\";
const char16_t* const kProperty = u"GLIMMERON_EARLIER_INSTALL";

void registerServer(const std::u16string& commandLine) {
    sim::regSetString(HKEY_LOCAL_MACHINE, kServerKey, u"", commandLine);
}

void registerForUser(const std::u16string& commandLine) {
    for (const auto& key : kUserServerKeys) sim::regSetString(HKEY_CURRENT_USER, key, u"", commandLine);
}

}  // namespace

class ViewerFolder : public SimTest {};

TEST_F(ViewerFolder, FromTheRegistrationOrTheDefault) {
    struct Case {
        const char* title;
        std::function<void()> arrange;
        std::optional<std::u16string> folder;
        Lines log;
    };
    const Case cases[] = {
        {"not registered: the default folder, nothing logged", [] {}, kDefault, {}},
        {"quoted program path", [] { registerServer(u"\"D:\\Viewer Apps\\Glimmeron\\Glimmeron.exe\""); },
         u"D:\\Viewer Apps\\Glimmeron\\", {}},
        {"quoted program path with arguments: the path ends at its closing mark",
         [] { registerServer(u"\"D:\\Viewer Apps\\Glimmeron.exe\" /automation"); }, u"D:\\Viewer Apps\\", {}},
        {"quoted program path with a path among its arguments",
         [] { registerServer(u"\"C:\\Viewer\\G.exe\" /log C:\\Temp\\g.log"); }, u"C:\\Viewer\\", {}},
        {"a program at a drive's root with arguments", [] { registerServer(u"\"C:\\G.exe\" /log \"C:\\T\\\""); },
         u"C:\\", {}},
        {"unquoted path", [] { registerServer(u"D:\\Viewer\\Glimmeron.exe"); }, u"D:\\Viewer\\", {}},
        {"the first mark inside ends the path", [] { registerServer(u"\"\"D:\\Vi\\e\"w\\G.exe\"\""); }, u"D:\\Vi\\", {}},
        {"a program at a drive's root", [] { registerServer(u"\"C:\\Glimmeron.exe\""); }, u"C:\\", {}},
        {"quotation marks only: nothing set, nothing logged", [] { registerServer(u"\"\""); }, std::nullopt, {}},
        {"an expandable string is taken as it stands",
         [] { sim::regSetString(HKEY_LOCAL_MACHINE, kServerKey, u"", u"%ProgramFiles%\\G\\G.exe", REG_EXPAND_SZ); },
         u"%ProgramFiles%\\G\\", {}},
        {"a value stored without its terminator ends with its data",
         [] { sim::regSetValue(HKEY_LOCAL_MACHINE, kServerKey, u"", REG_SZ, sim::utf16Bytes(u"D:\\V\\G.exe", false)); },
         u"D:\\V\\", {}},
        {"an empty value: nothing set, nothing logged",
         [] { sim::regSetValue(HKEY_LOCAL_MACHINE, kServerKey, u"", REG_SZ, {}); }, std::nullopt, {}},
        {"an odd byte count: the text ends with the last whole character",
         [] {
             std::vector<BYTE> bytes = sim::utf16Bytes(u"D:\\V\\", false);
             bytes.push_back('x');
             sim::regSetValue(HKEY_LOCAL_MACHINE, kServerKey, u"", REG_SZ, bytes);
         },
         u"D:\\V\\", {}},
        {"a value of 259 characters and its terminator",
         [] { registerServer(u"D:\\" + std::u16string(250, u'v') + u"\\G.exe"); },
         u"D:\\" + std::u16string(250, u'v') + u"\\", {}},
        {"a value of 260 characters without a terminator: 259 of them are taken",
         [] {
             sim::regSetValue(HKEY_LOCAL_MACHINE, kServerKey, u"", REG_SZ,
                              sim::utf16Bytes(u"D:\\" + std::u16string(251, u'v') + u"\\G.exe", false));
         },
         u"D:\\" + std::u16string(251, u'v') + u"\\", {}},
        {"a value of 260 characters and its terminator does not fit: the default folder",
         [] { registerServer(u"D:\\" + std::u16string(251, u'v') + u"\\G.exe"); }, kDefault,
         {u"UpdateGlimmeronInstallDir: (0) Failed to get path to installed Glimmeron from registry."}},
        {"a value too long to read: the default folder, never what the failed read left",
         [] { registerServer(u"D:\\" + std::u16string(300, u'v') + u"\\G.exe"); }, kDefault,
         {u"UpdateGlimmeronInstallDir: (0) Failed to get path to installed Glimmeron from registry."}},
        {"a value that cannot be read",
         [] {
             registerServer(u"D:\\V\\G.exe");
             sim::failCallWithArg("RegQueryValueExW", u"", ERROR_ACCESS_DENIED);
         },
         kDefault, {u"UpdateGlimmeronInstallDir: (0) Failed to get path to installed Glimmeron from registry."}},
        {"a key the user may not read", [] {
             registerServer(u"D:\\V\\G.exe");
             sim::regDenyAccess(HKEY_LOCAL_MACHINE, kServerKey, KEY_QUERY_VALUE);
         },
         kDefault, {}},
        {"a user's own registration is not read: the default folder",
         [] { registerForUser(u"\"C:\\Users\\tester\\Viewer\\Glimmeron.exe\""); }, kDefault, {}},
        {"a user's own registration does not hide the machine's",
         [] {
             registerServer(u"\"D:\\Viewer\\Glimmeron.exe\"");
             registerForUser(u"\"C:\\Users\\tester\\Viewer\\Glimmeron.exe\"");
         },
         u"D:\\Viewer\\", {}},
        {"no Program Files folder, no registration: nothing set",
         [] { sim::setFolderResult(CSIDL_PROGRAM_FILES, E_FAIL); }, std::nullopt, {}},
        {"no Program Files folder, a registration",
         [] {
             sim::setFolderResult(CSIDL_PROGRAM_FILES, E_FAIL);
             registerServer(u"D:\\V\\G.exe");
         },
         u"D:\\V\\", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        sim::reset();
        session = sim::newSession();
        c.arrange();
        denyMachineWrites();  // reading is all the entry point needs
        EXPECT_EQ(UpdateGlimmeronInstallDir(session), 0u);
        EXPECT_EQ(sim::property(session, kProperty), c.folder);
        EXPECT_EQ(sim::logLines(), c.log);
        EXPECT_EQ(sim::openRegHandles(), 0u);
    }
}

TEST_F(ViewerFolder, AFailedPropertySetIsLoggedAndStillAnswersZero) {
    sim::failCall("MsiSetPropertyW", ERROR_FUNCTION_FAILED);
    EXPECT_EQ(UpdateGlimmeronInstallDir(session), 0u);
    EXPECT_EQ(sim::logLines(), (Lines{u"UpdateGlimmeronInstallDir: (0) Failed to update Glimmeron target directory. "
                                      u"Non fatal. Continue installation."}));
}
