// Add-in blocks written into and removed from the CAD system's protk.dat files.
#include "ptc_connector/protk_dat.h"

#include <cerrno>

#include "sim/files.h"
#include "test_support.h"

namespace {

using Lines = std::vector<std::u16string>;

// Text as it lies on disk: every line feed written as CR LF.
std::string onDisk(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string block32(const std::string& folder) {
    return onDisk("name KESTROVANE\nstartup dll\nexec_file " + folder + "\\FileFormats\\Kestrovane.dll\ntext_dir " +
                  folder + "\\FileFormats\ndelay_start false\nallow_stop true\nrevision Wildfire\nend\n");
}
std::string block64(const std::string& folder) {
    return onDisk("name KESTROVANE\nexec_file " + folder + "\\FileFormats\\Kestrovane_x64.exe\ntext_dir " + folder +
                  "\\FileFormats\ndelay_start false\nallow_stop true\nrevision Wildfire\nend\n");
}

const std::string kOther = onDisk("name OTHER\nexec_file C:\\Other\\other.dll\nend\n");
const std::string kThird = onDisk("name THIRD\nstartup dll\ndelay_start true\nend\n");

const std::u16string kUpdating = u"UpdateProtkDat: (0) Updating protk.dat!";
const std::u16string kRemoving = u"UninstallProtkDat: (0) Updating protk.dat!";
const std::u16string kPrevious =
    u"UpdateProtkDat: (0) A previous protk.dat file was found. Attempting to remove read-only attribute (if any).";
const std::u16string kAppending = u"UpdateProtkDat: (0) Updating existing protk.dat";

std::u16string found(const char16_t* label, const std::u16string& folder) {
    return std::u16string(label) + u": (0) Found install in \"" + folder + u"\"!";
}

}  // namespace

class ProtkDat : public SimTest {
protected:
    // The package's install folders of the add-in's 32-bit and 64-bit files.
    void installFolders() {
        sim::setTargetPath(session, u"INSTALLDIR32", u"D:\\Vault32\\");
        sim::setTargetPath(session, u"INSTALLDIR", u"D:\\Vault\\");
    }
    std::string file(const std::u16string& path) { return sim::fsReadFile(path).value_or("<missing>"); }
};

TEST_F(ProtkDat, TwelveTargetsInOrderWithTheirBlockForms) {
    struct Target {
        const char16_t* name;
        bool directory;
        std::u16string folder;  // as the installer gives it
        bool is64;
    } targets[] = {
        {u"WF364", true, u"C:\\WF3-64\\", true},
        {u"WF464", true, u"C:\\WF4-64\\", true},
        {u"WF564", true, u"C:\\WF5-64\\", true},
        {u"WF3", true, u"C:\\WF3\\", false},
        {u"WF4", true, u"C:\\WF4\\", false},
        {u"WF5", true, u"C:\\WF5\\", false},
        {u"INSTALLED_CREO1_COMMON_64", false, u"C:\\Creo1-64", true},
        {u"INSTALLED_CREO2_COMMON_64", false, u"C:\\Creo2-64", true},
        {u"INSTALLED_CREO3_COMMON_64", false, u"C:\\Creo3-64", true},
        {u"INSTALLED_CREO1_COMMON", false, u"C:\\Creo1", false},
        {u"INSTALLED_CREO2_COMMON", false, u"C:\\Creo2", false},
        {u"INSTALLED_CREO3_COMMON", false, u"C:\\Creo3", false},
    };
    for (const auto& t : targets) {
        if (t.directory)
            sim::setTargetPath(session, t.name, t.folder);
        else
            sim::setProperty(session, t.name, t.folder);
        sim::fsCreateFolder(t.folder + u"\\text");
    }
    installFolders();

    EXPECT_EQ(UpdateProtkDat(session), 0u);
    Lines expected{kUpdating, kRemoving};
    for (const auto& t : targets) expected.push_back(found(u"UninstallProtkDat", t.folder));
    for (const auto& t : targets) {
        expected.push_back(found(u"UpdateProtkDat", t.folder));
        expected.push_back(kAppending);
        std::u16string folder = t.folder;
        if (folder.back() == u'\\') folder.pop_back();
        EXPECT_EQ(file(folder + u"\\text\\protk.dat"), t.is64 ? block64("D:\\Vault") : block32("D:\\Vault32"))
            << utf8(t.name);
    }
    EXPECT_EQ(sim::logLines(), expected);
}

TEST_F(ProtkDat, NoTargetsOnlyTheStartLines) {
    installFolders();
    EXPECT_EQ(UpdateProtkDat(session), 0u);
    EXPECT_EQ(sim::logLines(), (Lines{kUpdating, kRemoving}));
}

TEST_F(ProtkDat, MissingFoldersAndTextFolders) {
    installFolders();
    sim::setTargetPath(session, u"WF5", u"C:\\Gone\\");   // no such folder: passed over silently
    sim::setTargetPath(session, u"WF4", u"C:\\WF4\\");    // no text folder: created
    sim::fsCreateFolder(u"C:\\WF4");
    sim::setTargetPath(session, u"WF3", u"C:\\WF3\\");    // the text folder cannot be created
    sim::fsCreateFolder(u"C:\\WF3");
    sim::addFault({"CreateDirectoryW", u"C:\\WF3\\text", 0, ERROR_ACCESS_DENIED});

    EXPECT_EQ(UpdateProtkDat(session), 0u);
    EXPECT_EQ(sim::logLines(), (Lines{
                                   kUpdating,
                                   kRemoving,
                                   found(u"UninstallProtkDat", u"C:\\WF3\\"),
                                   found(u"UninstallProtkDat", u"C:\\WF4\\"),
                                   found(u"UpdateProtkDat", u"C:\\WF3\\"),
                                   u"UpdateProtkDat: (0) Directory not found \"C:\\WF3\\text\". Creating it.",
                                   u"UpdateProtkDat: (0) Failed to create directory \"C:\\WF3\\text\". Error 5",
                                   u"UpdateProtkDat: (0) Failed to open file for append-text. Error 2",
                                   found(u"UpdateProtkDat", u"C:\\WF4\\"),
                                   u"UpdateProtkDat: (0) Directory not found \"C:\\WF4\\text\". Creating it.",
                                   kAppending,
                               }));
    EXPECT_EQ(file(u"C:\\WF4\\text\\protk.dat"), block32("D:\\Vault32"));
    EXPECT_FALSE(sim::fsExists(u"C:\\Gone"));
}

TEST_F(ProtkDat, OtherAddInsStayLineForLine) {
    installFolders();
    sim::setProperty(session, u"INSTALLED_CREO2_COMMON_64", u"C:\\Creo");
    const std::string others = kOther + onDisk("  indented line\n\n") + kThird;
    sim::fsWriteFile(u"C:\\Creo\\text\\protk.dat",
                     block64("E:\\Old") + kOther + onDisk("  indented line\n\n") + block32("E:\\Old") + kThird +
                         block64("E:\\Older"));
    EXPECT_EQ(UninstallProtkDat(session), 0u);
    EXPECT_EQ(file(u"C:\\Creo\\text\\protk.dat"), others) << "every block of ours goes";
    EXPECT_EQ(sim::logLines(), (Lines{kRemoving, found(u"UninstallProtkDat", u"C:\\Creo")}));

    EXPECT_EQ(UninstallProtkDat(session), 0u);
    EXPECT_EQ(file(u"C:\\Creo\\text\\protk.dat"), others) << "a second removal changes nothing";

    EXPECT_EQ(UpdateProtkDat(session), 0u);
    EXPECT_EQ(file(u"C:\\Creo\\text\\protk.dat"), others + block64("D:\\Vault"));
    EXPECT_EQ(UpdateProtkDat(session), 0u);
    EXPECT_EQ(file(u"C:\\Creo\\text\\protk.dat"), others + block64("D:\\Vault"))
        << "installing again leaves one block";
    EXPECT_FALSE(sim::fsExists(u"C:\\Creo\\text\\protk.dat.new"));
}

TEST_F(ProtkDat, CuttingRules) {
    const std::u16string path = u"C:\\WF\\text\\protk.dat";
    struct Case {
        const char* what;
        std::string before;
        std::string after;
    } cases[] = {
        {"only our block: an empty file", block32("E:\\V"), ""},
        {"line feeds alone are written back as pairs", "name A\nend\n", onDisk("name A\nend\n")},
        {"a Ctrl-Z that only ends the file goes", block32("E:\\V") + kOther + "\x1a", kOther},
        {"an end line in capitals stays with its block",
         kOther + onDisk("name KESTROVANE\nEND\n"), kOther + onDisk("name KESTROVANE\nEND\n")},
        {"a last end line without its line end stays", kOther + onDisk("name KESTROVANE\n") + "end",
         kOther + onDisk("name KESTROVANE\n") + "end"},
        {"a block without its end line stops at the next add-in's name line",
         kOther + onDisk("name KESTROVANE\nstartup dll\nexec_file E:\\V\\Kestrovane.dll\n") + kThird + kOther,
         kOther + kThird + kOther},
        {"an end line after it still ends a block of ours", onDisk("name KESTROVANE\nname_suffix x\nend\n") + kThird,
         kThird},
    };
    sim::setTargetPath(session, u"WF3", u"C:\\WF\\");
    for (const auto& c : cases) {
        sim::fsWriteFile(path, c.before);
        EXPECT_EQ(UninstallProtkDat(session), 0u);
        EXPECT_EQ(file(path), c.after) << c.what;
    }
}

TEST_F(ProtkDat, ReadOnlyFileKeepsItsBlockAndGetsAnother) {
    installFolders();
    sim::setTargetPath(session, u"WF4", u"C:\\WF4\\");
    const std::u16string path = u"C:\\WF4\\text\\protk.dat";
    sim::fsWriteFile(path, block32("E:\\Old") + kOther, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);

    EXPECT_EQ(UninstallProtkDat(session), 0u);
    EXPECT_EQ(file(path), block32("E:\\Old") + kOther);
    EXPECT_EQ(UpdateProtkDat(session), 0u);
    EXPECT_EQ(file(path), block32("E:\\Old") + kOther + block32("D:\\Vault32"));
    EXPECT_EQ(sim::fsAttributes(path), static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN))
        << "only the read-only attribute is cleared";
    EXPECT_EQ(sim::logLines(), (Lines{kRemoving, found(u"UninstallProtkDat", u"C:\\WF4\\"), kUpdating, kRemoving,
                                      found(u"UninstallProtkDat", u"C:\\WF4\\"), found(u"UpdateProtkDat", u"C:\\WF4\\"),
                                      kPrevious, kAppending}));
}

TEST_F(ProtkDat, AttributeAndOpenFailuresAreLogged) {
    installFolders();
    sim::setTargetPath(session, u"WF5", u"C:\\WF5\\");
    const std::u16string path = u"C:\\WF5\\text\\protk.dat";
    sim::fsWriteFile(path, kOther, FILE_ATTRIBUTE_READONLY);
    sim::addFault({"SetFileAttributesW", path, 0, ERROR_ACCESS_DENIED});

    EXPECT_EQ(UpdateProtkDat(session), 0u);
    EXPECT_EQ(file(path), kOther);
    const Lines lines = sim::logLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(Lines(lines.end() - 3, lines.end()),
              (Lines{kPrevious, u"UpdateProtkDat: (0) Failed to set protk.dat file-attributes. Error 5",
                     u"UpdateProtkDat: (0) Failed to open file for append-text. Error 13"}));
}

TEST_F(ProtkDat, AppendStartsANewLineAfterAnUnfinishedLastLine) {
    installFolders();
    sim::setTargetPath(session, u"WF364", u"C:\\WF\\");
    sim::fsWriteFile(u"C:\\WF\\text\\protk.dat", onDisk("name OTHER\n") + "end");
    EXPECT_EQ(UpdateProtkDat(session), 0u);
    EXPECT_EQ(file(u"C:\\WF\\text\\protk.dat"), onDisk("name OTHER\nend\n") + block64("D:\\Vault"));
}

// A protk.dat is rewritten only from a content read whole, and only replaced
// once the new content is completely written.
TEST_F(ProtkDat, FailuresLeaveTheFileWhole) {
    const std::u16string path = u"C:\\WF\\text\\protk.dat";
    const std::string before = kOther + block32("E:\\Old") + std::string(300, 'x') + onDisk("\n") + kThird;
    struct Case {
        const char* what;
        std::optional<sim::Fault> fault;
        std::string content = "";
    } cases[] = {
        {"cannot be opened for reading", sim::Fault{"fopen", std::nullopt, 1, EACCES}},
        {"a read fails part way", sim::Fault{"fread", std::nullopt, 2, EIO}},
        {"the write fails part way", sim::Fault{"fwrite", std::nullopt, 1, ENOSPC}},
        {"the close fails", sim::Fault{"fclose", std::nullopt, 3, ENOSPC}},
        {"the new content cannot take the old file's place", sim::Fault{"MoveFileExW", std::nullopt, 0, ERROR_ACCESS_DENIED}},
        {"NUL bytes: no text of this kind", std::nullopt, std::string("n\0a\0m\0e\0", 8) + block32("E:\\Old")},
        {"text after a Ctrl-Z, which ends what text mode reads", std::nullopt,
         block32("E:\\Old") + "\x1a" + kOther},
    };
    for (const auto& c : cases) {
        sim::reset();
        session = sim::newSession();
        sim::setTargetPath(session, u"WF3", u"C:\\WF\\");
        const std::string old = c.content.empty() ? before : c.content;
        sim::fsWriteFile(path, old, FILE_ATTRIBUTE_HIDDEN);
        if (c.fault) sim::addFault(*c.fault);
        EXPECT_EQ(UninstallProtkDat(session), 0u);
        EXPECT_EQ(file(path), old) << c.what;
        EXPECT_EQ(sim::fsAttributes(path), static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN)) << c.what;
        EXPECT_EQ(sim::fsList(u"C:\\WF\\text"), std::vector<std::u16string>{u"protk.dat"}) << c.what;
        EXPECT_EQ(sim::openCrtStreams(), 0u) << c.what;
    }
    // Without a fault the same file is rewritten, and keeps its attributes.
    sim::reset();
    session = sim::newSession();
    sim::setTargetPath(session, u"WF3", u"C:\\WF\\");
    sim::fsWriteFile(path, before, FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(UninstallProtkDat(session), 0u);
    EXPECT_EQ(file(path), kOther + std::string(300, 'x') + onDisk("\n") + kThird);
    EXPECT_EQ(sim::fsAttributes(path), static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
}

TEST_F(ProtkDat, FolderValuesThatCannotBeUsed) {
    const std::u16string tooLong = u"C:\\" + std::u16string(280, u'w');
    sim::fsCreateFolder(tooLong.substr(0, 259));  // what the value cut short would name
    sim::setTargetPath(session, u"WF3", tooLong + u"\\");
    sim::setProperty(session, u"INSTALLED_CREO1_COMMON", u"C:\\Creo1");
    sim::setProperty(session, u"INSTALLED_CREO1_COMMON_64", u"C:\\Creo1-64");
    sim::fsCreateFolder(u"C:\\Creo1\\text");
    sim::fsCreateFolder(u"C:\\Creo1-64\\text");
    sim::setTargetPath(session, u"INSTALLDIR", u"D:\\Vault\\");  // INSTALLDIR32 is not a directory of the package

    EXPECT_EQ(UpdateProtkDat(session), 0u);
    const std::u16string skipped = u": (0) The folder of \"WF3\" does not fit in 260 characters; it is skipped.";
    EXPECT_EQ(sim::logLines(), (Lines{
                                   kUpdating,
                                   kRemoving,
                                   u"UninstallProtkDat" + skipped,
                                   found(u"UninstallProtkDat", u"C:\\Creo1-64"),
                                   found(u"UninstallProtkDat", u"C:\\Creo1"),
                                   u"UpdateProtkDat" + skipped,
                                   found(u"UpdateProtkDat", u"C:\\Creo1-64"),
                                   kAppending,
                                   found(u"UpdateProtkDat", u"C:\\Creo1"),
                                   u"UpdateProtkDat: (0) The folder \"INSTALLDIR32\" could not be read; no add-in is "
                                   u"registered in \"C:\\Creo1\".",
                               }));
    EXPECT_EQ(file(u"C:\\Creo1-64\\text\\protk.dat"), block64("D:\\Vault"));
    EXPECT_FALSE(sim::fsExists(u"C:\\Creo1\\text\\protk.dat"));
}

TEST_F(ProtkDat, TextInTheAnsiCodePage) {
    sim::setAnsiCodePage(1252);
    sim::setTargetPath(session, u"INSTALLDIR", u"D:\\Caf\u00e9 \u4e2d\\");
    sim::setProperty(session, u"INSTALLED_CREO3_COMMON_64", u"C:\\Cr\u00e9o");
    sim::setProperty(session, u"INSTALLED_CREO3_COMMON", u"C:\\Creo\u4e2d");  // no ANSI path names it
    sim::fsCreateFolder(u"C:\\Cr\u00e9o\\text");
    sim::fsCreateFolder(u"C:\\Creo\u4e2d\\text");
    sim::setTargetPath(session, u"INSTALLDIR32", u"D:\\V32\\");

    EXPECT_EQ(UpdateProtkDat(session), 0u);
    EXPECT_EQ(file(u"C:\\Cr\u00e9o\\text\\protk.dat"), block64("D:\\Caf\xe9 ?"));
    EXPECT_FALSE(sim::fsExists(u"C:\\Creo\u4e2d\\text\\protk.dat"));
    EXPECT_EQ(sim::logLines().back(), u"UpdateProtkDat: (0) Failed to open file for append-text. Error 22");
}

TEST_F(ProtkDat, DoubleByteCodePageMatchesWholeCharactersOnly) {
    sim::setTargetPath(session, u"WF3", u"C:\\WF\\");
    const std::u16string path = u"C:\\WF\\text\\protk.dat";
    // 0x83 0x6E is one character of code page 932: its second byte is the "n"
    // that seems to begin the add-in's name.
    const std::string text = onDisk("name OTHER\ndesc \x83") + "name KESTROVANE" + onDisk("\nend\n");
    sim::setAnsiCodePage(932);
    sim::fsWriteFile(path, text);
    EXPECT_EQ(UninstallProtkDat(session), 0u);
    EXPECT_EQ(file(path), text);

    sim::setAnsiCodePage(1252);
    EXPECT_EQ(UninstallProtkDat(session), 0u);
    EXPECT_EQ(file(path), onDisk("name OTHER\ndesc \x83")) << "in a single-byte code page it is the name";
}
