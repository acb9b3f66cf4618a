// Add-in blocks written into and removed from the CAD system's protk.dat files.
#include "ptc_connector/protk_dat.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <random>

#include "sim/files.h"
#include "win/win.h"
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

// The cut as it was first built, kept to check the one-pass cut against: find
// the first "name KESTROVANE" from the start of the content, cut its block out
// and search again from the start, until no block is found.
class CutFromTheStartEachTime {
public:
    explicit CutFromTheStartEachTime(std::string text) : text_(std::move(text)) {
        for (int byte = 0x80; byte <= 0xFF; ++byte) lead_[byte] = win::IsDBCSLeadByte(static_cast<BYTE>(byte)) != FALSE;
    }
    std::string result() {
        for (;;) {
            std::size_t start = find(0, [&](std::size_t i) { return text_.compare(i, 15, "name KESTROVANE") == 0; });
            if (start == std::string::npos) return text_;
            std::size_t end = find(start, [&](std::size_t i) { return text_.compare(i, 5, "\nend\n") == 0; });
            if (end == std::string::npos) return text_;
            std::size_t next = find(start, [&](std::size_t i) { return text_[i] == '\n' && nameLine(i + 1); });
            text_.erase(start, (next < end ? next + 1 : end + 5) - start);
        }
    }

private:
    template <typename Match>
    std::size_t find(std::size_t from, Match match) const {
        for (std::size_t i = from; i < text_.size(); i += lead_[static_cast<unsigned char>(text_[i])] ? 2 : 1)
            if (match(i)) return i;
        return std::string::npos;
    }
    bool nameLine(std::size_t i) const {
        i = std::min(text_.find_first_not_of(" \t", i), text_.size());
        std::string word = text_.substr(i, text_.find_first_of(" \t\r\n", i) - i);
        for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return word == "name";
    }
    std::string text_;
    bool lead_[256] = {};
};

}  // namespace

class ProtkDat : public SimTest {
protected:
    // The package's install folders of the add-in's 32-bit and 64-bit files.
    void installFolders() {
        sim::setTargetPath(session, u"INSTALLDIR32", u"D:\\Vault32\\");
        sim::setTargetPath(session, u"INSTALLDIR", u"D:\\Vault\\");
    }
    std::string file(const std::u16string& path) { return sim::fsReadFile(path).value_or("<missing>"); }
    // Registration's line for a protk.dat that keeps a block of the add-in it did not write.
    static std::u16string stillHolds(const std::u16string& path) {
        return u"UpdateProtkDat: (0) \"" + path +
               u"\" still holds an old or unfinished block of the add-in, which could not be cut; it is left as it is, "
               u"and no add-in is registered in it.";
    }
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
        {"the next add-in's name line stops it in capitals",
         kOther + onDisk("name KESTROVANE\nstartup dll\nNAME OTHER\nend\n") + kThird,
         kOther + onDisk("NAME OTHER\nend\n") + kThird},
        {"... in mixed case after blanks", onDisk("name KESTROVANE\nstartup dll\n  Name OTHER\nend\n") + kThird,
         onDisk("  Name OTHER\nend\n") + kThird},
        {"... after a tab, and when the name is its only word", onDisk("name KESTROVANE\n\tnAmE\nend\n") + kThird,
         onDisk("\tnAmE\nend\n") + kThird},
        {"a line whose first word only begins with name belongs to the block",
         onDisk("name KESTROVANE\nnamed x\n names\nend\n") + kThird, kThird},
    };
    sim::setTargetPath(session, u"WF3", u"C:\\WF\\");
    for (const auto& c : cases) {
        sim::fsWriteFile(path, c.before);
        EXPECT_EQ(UninstallProtkDat(session), 0u);
        EXPECT_EQ(file(path), c.after) << c.what;
    }
}

// One pass over the content cuts what cutting from the start again after each
// block cuts: a name that a cut brings together, blocks without an end line,
// and characters of a double-byte code page.
TEST_F(ProtkDat, OnePassCutsWhatCuttingFromTheStartEachTimeCuts) {
    const std::u16string path = u"C:\\WF\\text\\protk.dat";
    const std::string block = "name KESTROVANE\nstartup dll\nend\n";
    std::vector<std::string> texts = {
        "name KEST" + block + "ROVANE\nx\nend\nkept\n",
        "name KE" + ("name KEST" + block + "ROVANE\nend\n") + "STROVANE\nend\nkept\n",
        "\x83name KEST" + block + "ROVANE\nend\n",
        "\x83" + block + "name KESTROVANE\nx\n",
        "name KESTROVANE\nx\n" + block,
        "name KESTROVANE\nx\n  NAME KESTROVANE\nend\nname KESTROVANE\nend\n",
        "x name KESTROVANEx\nend\nend\n\nend\n",
    };
    // Random texts of pieces that make and break names, end lines and name
    // lines; a null piece is a name split around a block of ours.
    const std::string name = "name KESTROVANE";
    const char* pieces[] = {"name KESTROVANE\n", "\nend\n", "end\n", "\n", "x\n", "NAME X\n", "  name y\n", "\tName\n",
                            "named\n", "\x83", "\x81", nullptr, nullptr, nullptr};
    const char* blockEnds[] = {"end\n", "x\nend\n", "y\n"};
    std::mt19937 random(20240611);
    std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1), count(0, 16), split(1, name.size() - 1),
        blockEnd(0, std::size(blockEnds) - 1);
    for (int i = 0; i < 1000; ++i) {
        std::string text;
        for (std::size_t n = count(random); n > 0; --n) {
            if (const char* p = pieces[piece(random)]) {
                text += p;
            } else {
                const std::size_t k = split(random);
                text += name.substr(0, k) + name + "\n" + blockEnds[blockEnd(random)] + name.substr(k);
            }
        }
        texts.push_back(text);
    }
    for (UINT codePage : {1252u, 932u}) {
        sim::setAnsiCodePage(codePage);
        for (const std::string& text : texts) {
            sim::fsWriteFile(path, text);
            RemoveProtkBlocks(session, path);
            ASSERT_EQ(file(path), onDisk(CutFromTheStartEachTime(text).result())) << codePage << ": " << text;
        }
    }
    EXPECT_EQ(sim::logLines(), Lines{});
}

// The removal leaves a read-only file as it is. Registration, which takes the
// attribute off, first cuts what the removal left of ours (an earlier
// version's blocks), says so, and appends the new block as the only one.
TEST_F(ProtkDat, ReadOnlyFileGetsTheNewBlockInPlaceOfItsOldOne) {
    installFolders();
    sim::setTargetPath(session, u"WF4", u"C:\\WF4\\");
    sim::setTargetPath(session, u"WF464", u"C:\\WF464\\");
    const std::u16string path = u"C:\\WF4\\text\\protk.dat";
    // The old block begins inside a line: what the cut leaves has no line end.
    const std::u16string inLine = u"C:\\WF464\\text\\protk.dat";
    sim::fsWriteFile(path, block32("E:\\Old") + kOther + block32("E:\\Older"),
                     FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    sim::fsWriteFile(inLine, kOther + "x " + block64("E:\\Old"), FILE_ATTRIBUTE_READONLY);
    const std::u16string readOnly = u"\" is read-only; it is left as it is, with any block of the add-in in it.";

    EXPECT_EQ(UninstallProtkDat(session), 0u);
    EXPECT_EQ(file(path), block32("E:\\Old") + kOther + block32("E:\\Older"));
    EXPECT_EQ(sim::logLines(), (Lines{kRemoving, found(u"UninstallProtkDat", u"C:\\WF464\\"),
                                      u"UninstallProtkDat: (0) \"" + inLine + readOnly,
                                      found(u"UninstallProtkDat", u"C:\\WF4\\"),
                                      u"UninstallProtkDat: (0) \"" + path + readOnly}));
    const std::size_t before = sim::logLines().size();
    const std::u16string cut = u"\" was read-only, so the removal left it as it was; with the attribute taken off, ";

    EXPECT_EQ(UpdateProtkDat(session), 0u);
    EXPECT_EQ(file(path), kOther + block32("D:\\Vault32"));
    EXPECT_EQ(sim::fsAttributes(path), static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN))
        << "only the read-only attribute is cleared";
    EXPECT_EQ(file(inLine), kOther + onDisk("x \n") + block64("D:\\Vault"));
    const Lines lines = sim::logLines();
    EXPECT_EQ(Lines(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()),
              (Lines{kUpdating, kRemoving, found(u"UninstallProtkDat", u"C:\\WF464\\"),
                                      u"UninstallProtkDat: (0) \"" + inLine + readOnly,
                                      found(u"UninstallProtkDat", u"C:\\WF4\\"),
                                      u"UninstallProtkDat: (0) \"" + path + readOnly,
                                      found(u"UpdateProtkDat", u"C:\\WF464\\"), kPrevious,
                                      u"UpdateProtkDat: (0) \"" + inLine + cut +
                                          u"1 old block of the add-in was cut from it.",
                                      kAppending, found(u"UpdateProtkDat", u"C:\\WF4\\"), kPrevious,
                                      u"UpdateProtkDat: (0) \"" + path + cut +
                                          u"2 old blocks of the add-in were cut from it.",
                                      kAppending}));

    // Installed again, the files are writable: still one block of ours, and
    // the removal cut the old one.
    EXPECT_EQ(UpdateProtkDat(session), 0u);
    EXPECT_EQ(file(path), kOther + block32("D:\\Vault32"));
    EXPECT_EQ(file(inLine), kOther + onDisk("x \n") + block64("D:\\Vault"));
    const Lines again = sim::logLines();
    ASSERT_EQ(again.size(), lines.size() + 10);
    for (auto line = again.begin() + static_cast<std::ptrdiff_t>(lines.size()); line != again.end(); ++line)
        EXPECT_EQ(line->find(u"was cut"), std::u16string::npos) << utf8(*line);
}

// Registration appends only where the bytes it has just read whole hold no
// block of the add-in. Where the removal (a file held open by another program
// for a moment), or registration's own cut of a read-only file, could not take
// the old block out, or the file cannot be read again after the cut, it gets
// no block and stays as that step left it, and one line says why, after that
// step's own. The next run, without the fault, finds one block.
TEST_F(ProtkDat, TheNewBlockGoesOnlyWhereTheOldOnesAreGone) {
    const std::u16string path = u"C:\\WF4\\text\\protk.dat";
    const std::u16string removal = u"UninstallProtkDat: (0) \"" + path + u"\"";
    const std::u16string removalLeft = u"; it is left as it is, with any block of the add-in in it.";
    const std::u16string registration = u"UpdateProtkDat: (0) \"" + path + u"\"";
    const std::u16string noBlock = u"; it is left as it is, and no add-in is registered in it.";
    const std::u16string writeFailed = u"UninstallProtkDat: (0) Failed to write \"" + path + u"\". Error 28";
    const std::u16string putBack = u"UninstallProtkDat: (0) The former content of \"" + path + u"\" was put back.";
    const std::u16string cutOne = registration +
                                  u" was read-only, so the removal left it as it was; with the attribute taken off, "
                                  u"1 old block of the add-in was cut from it.";
    // A cut that leaves a last line without its line end: a block appended
    // after the bytes from before the cut would begin inside that line.
    const std::string old = kOther + "x " + block32("E:\\Old");
    const std::string leftByTheCut = kOther + "x ";
    const DWORD readOnly = FILE_ATTRIBUTE_READONLY;
    // For a writable file the removal opens it three times (read as text, read
    // whole, write) and registration once more to read it; for a read-only
    // one the removal opens it twice, registration reads it (3), cuts it (4 to
    // 6) and reads it again (7; 8 after a failed write, whose put-back opens
    // it once more).
    struct Case {
        const char* what;
        DWORD attributes;
        std::vector<sim::Fault> faults;
        Lines removalLines;       // after the removal's "Found install"
        Lines registrationLines;  // after registration's "Found install"
        std::string after = "";   // empty: as it was
    } cases[] = {
        {"the removal cannot read the file", FILE_ATTRIBUTE_ARCHIVE, {{"fopen", path, 1, EACCES}},
         {removal + u" cannot be read" + removalLeft + u" Error 13"}, {kPrevious, stillHolds(path)}},
        {"the removal cannot open it for writing", FILE_ATTRIBUTE_ARCHIVE, {{"fopen", path, 3, EACCES}},
         {removal + u" cannot be opened for writing" + removalLeft + u" Error 13"}, {kPrevious, stillHolds(path)}},
        {"the removal's write fails", FILE_ATTRIBUTE_ARCHIVE, {{"fwrite", std::nullopt, 1, ENOSPC}},
         {writeFailed, putBack}, {kPrevious, stillHolds(path)}},
        {"a hidden file whose attribute the removal cannot take off", FILE_ATTRIBUTE_HIDDEN,
         {{"SetFileAttributesW", path, 1, ERROR_ACCESS_DENIED}},
         {removal + u" is hidden or a system file, and that attribute cannot be taken off" + removalLeft + u" Error 5"},
         {kPrevious, stillHolds(path)}},
        {"the removal cannot read the attributes", FILE_ATTRIBUTE_ARCHIVE,
         {{"GetFileAttributesW", path, 2, ERROR_ACCESS_DENIED}},
         {removal + u": its attributes cannot be read" + removalLeft + u" Error 5"}, {kPrevious, stillHolds(path)}},
        {"read-only: the cut cannot read the file", readOnly, {{"fopen", path, 4, EACCES}},
         {removal + u" is read-only" + removalLeft},
         {kPrevious, removal + u" cannot be read" + removalLeft + u" Error 13", stillHolds(path)}},
        {"read-only: the cut's write fails", readOnly, {{"fwrite", std::nullopt, 1, ENOSPC}},
         {removal + u" is read-only" + removalLeft}, {kPrevious, writeFailed, putBack, stillHolds(path)}},
        {"read-only: the attribute cannot be taken off", readOnly,
         {{"SetFileAttributesW", path, 1, ERROR_ACCESS_DENIED}}, {removal + u" is read-only" + removalLeft},
         {kPrevious, u"UpdateProtkDat: (0) Failed to set protk.dat file-attributes. Error 5", stillHolds(path)}},
        {"read-only: the file cannot be read again after the cut", readOnly, {{"fopen", path, 7, EACCES}},
         {removal + u" is read-only" + removalLeft},
         {kPrevious, cutOne,
          registration + u" cannot be read again after any old blocks of the add-in were cut from it" + noBlock +
              u" Error 13"},
         leftByTheCut},
        {"read-only: the cut's write fails, and the file cannot be read again", readOnly,
         {{"fwrite", std::nullopt, 1, ENOSPC}, {"fopen", path, 8, EACCES}}, {removal + u" is read-only" + removalLeft},
         {kPrevious, writeFailed, putBack,
          registration + u" cannot be read again after the cut of any old blocks of the add-in failed" + noBlock +
              u" Error 13"}},
    };
    for (const auto& c : cases) {
        sim::reset();
        session = sim::newSession();
        installFolders();
        sim::setTargetPath(session, u"WF4", u"C:\\WF4\\");
        sim::fsWriteFile(path, old, c.attributes);
        for (const auto& fault : c.faults) sim::addFault(fault);

        EXPECT_EQ(UpdateProtkDat(session), 0u) << c.what;
        EXPECT_EQ(file(path), c.after.empty() ? old : c.after) << c.what;
        EXPECT_EQ(sim::openCrtStreams(), 0u) << c.what;
        Lines expected{kUpdating, kRemoving, found(u"UninstallProtkDat", u"C:\\WF4\\")};
        expected.insert(expected.end(), c.removalLines.begin(), c.removalLines.end());
        expected.push_back(found(u"UpdateProtkDat", u"C:\\WF4\\"));
        expected.insert(expected.end(), c.registrationLines.begin(), c.registrationLines.end());
        EXPECT_EQ(sim::logLines(), expected) << c.what;

        // Each fault named one call, which has been made.
        EXPECT_EQ(UpdateProtkDat(session), 0u) << c.what;
        EXPECT_EQ(file(path), kOther + onDisk("x \n") + block32("D:\\Vault32")) << c.what << ", run again";
    }
}

// The same passing faults on a file that holds no block of the add-in cost it
// nothing: registration has just read its bytes whole, and they hold none,
// so the block goes after them.
TEST_F(ProtkDat, APassingFaultOnAFileWithoutABlockStillRegisters) {
    const std::u16string path = u"C:\\WF4\\text\\protk.dat";
    const std::string none = kOther + "x ";  // the block begins a new line after it
    // The calls counted as in TheNewBlockGoesOnlyWhereTheOldOnesAreGone.
    const struct {
        const char* what;
        DWORD attributes;
        std::vector<sim::Fault> faults;
    } cases[] = {
        {"the removal cannot read the file", FILE_ATTRIBUTE_ARCHIVE, {{"fopen", path, 1, EACCES}}},
        {"the removal cannot open it for writing", FILE_ATTRIBUTE_ARCHIVE, {{"fopen", path, 3, EACCES}}},
        {"the removal's write fails", FILE_ATTRIBUTE_ARCHIVE, {{"fwrite", std::nullopt, 1, ENOSPC}}},
        {"a hidden file whose attribute the removal cannot take off", FILE_ATTRIBUTE_HIDDEN,
         {{"SetFileAttributesW", path, 1, ERROR_ACCESS_DENIED}}},
        {"the removal cannot read the attributes", FILE_ATTRIBUTE_ARCHIVE,
         {{"GetFileAttributesW", path, 2, ERROR_ACCESS_DENIED}}},
        {"read-only: the cut cannot read the file", FILE_ATTRIBUTE_READONLY, {{"fopen", path, 4, EACCES}}},
        {"read-only: the cut's write fails", FILE_ATTRIBUTE_READONLY, {{"fwrite", std::nullopt, 1, ENOSPC}}},
    };
    for (const auto& c : cases) {
        sim::reset();
        session = sim::newSession();
        installFolders();
        sim::setTargetPath(session, u"WF4", u"C:\\WF4\\");
        sim::fsWriteFile(path, none, c.attributes);
        for (const auto& fault : c.faults) sim::addFault(fault);

        EXPECT_EQ(UpdateProtkDat(session), 0u) << c.what;
        EXPECT_EQ(file(path), none + onDisk("\n") + block32("D:\\Vault32")) << c.what;
        EXPECT_EQ(sim::logLines().back(), kAppending) << c.what;
    }
}

// A block of the add-in that the cut leaves as it is (its end line without a
// line end, in capitals, or with a blank after "end"; a name inside a line
// with no end line after it), or half a block that an earlier run's failed
// append left, is still in the file after the removal. A new block beside it
// would have the CAD system load the add-in twice, or read ours as part of the
// broken one: the file keeps what it holds and gets no block, and one line
// says what is in it. A read-only file is cut first all the same.
TEST_F(ProtkDat, NoNewBlockBesideOneThatTheCutLeaves) {
    const std::u16string path = u"C:\\WF\\text\\protk.dat";
    const std::string head = onDisk("name KESTROVANE\nstartup dll\nexec_file E:\\Old\\FileFormats\\Kestrovane.dll\n");
    const struct {
        const char* what;
        std::string tail;  // after another add-in's block
    } cases[] = {
        {"an end line without its line end", head + "end"},
        {"an end line in capitals", head + onDisk("END\n")},
        {"an end line with a blank after it", head + onDisk("end \n")},
        {"half a block, cut off inside a line", block32("D:\\Vault32").substr(0, 40)},
        {"a name inside a line, no end line after it", onDisk("desc see name KESTROVANE\n")},
    };
    for (const DWORD attributes : {DWORD{FILE_ATTRIBUTE_ARCHIVE}, DWORD{FILE_ATTRIBUTE_READONLY}}) {
        for (const auto& c : cases) {
            sim::reset();
            session = sim::newSession();
            installFolders();
            sim::setTargetPath(session, u"WF5", u"C:\\WF\\");
            const std::string before = kOther + c.tail;
            sim::fsWriteFile(path, before, attributes);

            EXPECT_EQ(UpdateProtkDat(session), 0u) << c.what << ", attributes " << attributes;
            EXPECT_EQ(file(path), before) << c.what << ", attributes " << attributes;
            const Lines lines = sim::logLines();
            ASSERT_GE(lines.size(), 3u);
            EXPECT_EQ(Lines(lines.end() - 3, lines.end()),
                      (Lines{found(u"UpdateProtkDat", u"C:\\WF\\"), kPrevious, stillHolds(path)}))
                << c.what << ", attributes " << attributes;
        }
    }
}

// Two targets that name one folder (a 64-bit and a 32-bit installation) where
// an old block stays, because registration's cut of the read-only file or the
// removal of the writable one fails: the second target finds it as the first
// did, and neither adds a block beside it.
TEST_F(ProtkDat, TwoTargetsOfOneFolderAddNoBlockBesideAnOldOne) {
    const std::u16string path = u"C:\\WF\\text\\protk.dat";
    const std::string old = block64("E:\\Old") + kOther;
    const struct {
        const char* what;
        DWORD attributes;
        std::vector<sim::Fault> faults;
    } cases[] = {
        // The removal does not write a read-only file: the first write is the cut's.
        {"read-only, and the cut's write fails", FILE_ATTRIBUTE_READONLY, {{"fwrite", std::nullopt, 1, ENOSPC}}},
        // The removal runs once for each target, opening the file three times.
        // The later fault goes first: a call that one fault answers is not
        // counted by the faults after it.
        {"writable, and the removal cannot open it for writing", FILE_ATTRIBUTE_ARCHIVE,
         {{"fopen", path, 6, EACCES}, {"fopen", path, 3, EACCES}}},
    };
    for (const auto& c : cases) {
        sim::reset();
        session = sim::newSession();
        installFolders();
        sim::setTargetPath(session, u"WF564", u"C:\\WF\\");
        sim::setTargetPath(session, u"WF5", u"C:\\WF\\");
        sim::fsWriteFile(path, old, c.attributes);
        for (const auto& fault : c.faults) sim::addFault(fault);

        EXPECT_EQ(UpdateProtkDat(session), 0u) << c.what;
        EXPECT_EQ(file(path), old) << c.what;
        const Lines lines = sim::logLines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), stillHolds(path)), 2) << c.what;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), kAppending), 0) << c.what;
    }
}

// What registration knows of a file it appended to holds for that file alone:
// folder A, clean, gets its block; folder B, whose protk.dat path has the
// length of A's and differs from it only in the middle, keeps the old block
// that its removal could not cut and gets none.
TEST_F(ProtkDat, WhatOneFileWasGivenCountsForNoOther) {
    installFolders();
    sim::setTargetPath(session, u"WF564", u"C:\\CAD-A\\WF\\");
    sim::setTargetPath(session, u"WF5", u"C:\\CAD-B\\WF\\");
    const std::u16string pathA = u"C:\\CAD-A\\WF\\text\\protk.dat";
    const std::u16string pathB = u"C:\\CAD-B\\WF\\text\\protk.dat";
    sim::fsWriteFile(pathA, kOther);
    sim::fsWriteFile(pathB, kOther + block32("E:\\Old"));
    sim::addFault({"fopen", pathB, 3, EACCES});  // the removal's open for writing

    EXPECT_EQ(UpdateProtkDat(session), 0u);
    EXPECT_EQ(file(pathA), kOther + block64("D:\\Vault"));
    EXPECT_EQ(file(pathB), kOther + block32("E:\\Old"));
    EXPECT_EQ(sim::logLines().back(), stillHolds(pathB));
}

// Only a block that this run wrote whole lets a file hold one of the add-in.
// Another program writes an old block into the file between two targets of
// one folder: the second target finds more blocks than this run wrote, whether
// the first one's append was written, could not open the file, or failed and
// was put back.
TEST_F(ProtkDat, OnlyBlocksWrittenWholeLetTheFileHoldOne) {
    const std::u16string path = u"C:\\WF\\text\\protk.dat";
    const std::string outside = block32("E:\\Old");
    // The removal runs once for each target (three opens and a write each);
    // registration reads the file (the 7th open) and appends (the 8th open, the
    // 3rd write).
    const struct {
        const char* what;
        std::vector<sim::Fault> faults;
        std::string first;  // the file after the first target
    } cases[] = {
        {"the first block is written", {}, kOther + block64("D:\\Vault")},
        {"the first append cannot open the file", {{"fopen", path, 8, EACCES}}, kOther},
        {"the first append fails and is put back", {{"fwrite", std::nullopt, 3, ENOSPC}}, kOther},
    };
    for (const auto& c : cases) {
        sim::reset();
        session = sim::newSession();
        installFolders();
        sim::setTargetPath(session, u"WF564", u"C:\\WF\\");
        sim::setProperty(session, u"INSTALLED_CREO1_COMMON", u"C:\\WF");
        sim::fsWriteFile(path, kOther);
        for (const auto& fault : c.faults) sim::addFault(fault);
        // The other program writes while registration logs that it found the
        // second target; that line is lost.
        sim::addFault({"MsiRecordSetStringW", u"UpdateProtkDat: (0) Found install in \"C:\\WF\"!", 1,
                       ERROR_FUNCTION_FAILED, [&] { sim::fsWriteFile(path, file(path) + outside); }});

        EXPECT_EQ(UpdateProtkDat(session), 0u) << c.what;
        EXPECT_EQ(file(path), c.first + outside) << c.what;
        EXPECT_EQ(sim::logLines().back(), stillHolds(path)) << c.what;
    }
}

// Two targets that name one folder (a 64-bit and a 32-bit installation) each
// get their block, after the old ones are cut: also where the file was
// read-only, or registration makes it.
TEST_F(ProtkDat, TwoTargetsOfOneFolderEachGetTheirBlock) {
    const std::u16string path = u"C:\\WF\\text\\protk.dat";
    const std::string both = block64("D:\\Vault") + block32("D:\\Vault32");
    const struct {
        const char* what;
        std::optional<DWORD> attributes;  // none: no protk.dat
    } cases[] = {{"writable", FILE_ATTRIBUTE_ARCHIVE}, {"read-only", FILE_ATTRIBUTE_READONLY}, {"none yet", {}}};
    for (const auto& c : cases) {
        sim::reset();
        session = sim::newSession();
        installFolders();
        sim::setTargetPath(session, u"WF464", u"C:\\WF\\");
        sim::setTargetPath(session, u"WF4", u"C:\\WF\\");
        if (c.attributes)
            sim::fsWriteFile(path, block32("E:\\Old") + kOther, *c.attributes);
        else
            sim::fsCreateFolder(u"C:\\WF\\text");
        EXPECT_EQ(UpdateProtkDat(session), 0u) << c.what;
        EXPECT_EQ(file(path), (c.attributes ? kOther : "") + both) << c.what;
    }
}

// An append that failed and could not be undone may have left half a block,
// or half the file's former text: a second target of the same folder appends
// nothing after it, whether or not the add-in's name is left in it.
TEST_F(ProtkDat, NoBlockAfterAnAppendThatCouldNotBeUndone) {
    const std::u16string path = u"C:\\WF\\text\\protk.dat";
    // The removal rewrites the file once for each target, opening it three
    // times each; then registration reads it, appends (the third write) and
    // opens it (the ninth open) to write its former content back (the fourth
    // write). The later fault goes first: a call that one fault answers is not
    // counted by the faults after it.
    const struct {
        const char* what;
        std::vector<sim::Fault> faults;
        bool nameLeft;  // the add-in's name is in what the failure left
    } cases[] = {
        {"the former content cannot be written back: half a block stays",
         {{"fwrite", std::nullopt, 3, ENOSPC}, {"fopen", path, 9, EACCES}},
         true},
        {"half the former content is written back: no name is left",
         {{"fwrite", std::nullopt, 4, ENOSPC}, {"fwrite", std::nullopt, 3, ENOSPC}},
         false},
    };
    for (const auto& c : cases) {
        sim::reset();
        session = sim::newSession();
        installFolders();
        sim::setTargetPath(session, u"WF464", u"C:\\WF\\");
        sim::setTargetPath(session, u"WF4", u"C:\\WF\\");
        sim::fsWriteFile(path, kOther);
        for (const auto& fault : c.faults) sim::addFault(fault);
        EXPECT_EQ(UpdateProtkDat(session), 0u) << c.what;
        const Lines lines = sim::logLines();
        ASSERT_GE(lines.size(), 2u) << c.what;
        EXPECT_EQ(Lines(lines.end() - 2, lines.end()),
                  (Lines{kPrevious, u"UpdateProtkDat: (0) \"" + path +
                                        u"\" may hold half a block of the add-in, from an append that could not be "
                                        u"undone; it is left as it is, and no add-in is registered in it."}))
            << c.what;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), kAppending), 1) << c.what;
        EXPECT_EQ(file(path).find("name KESTROVANE") != std::string::npos, c.nameLeft) << c.what;
    }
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

// A protk.dat is rewritten only from a content read whole. A write that fails
// part way is logged, and the bytes read are written back. Whatever the
// removal leaves as it is, it says so.
TEST_F(ProtkDat, FailuresLeaveTheFileWhole) {
    const std::u16string path = u"C:\\WF\\text\\protk.dat";
    const std::string before = kOther + block32("E:\\Old") + std::string(300, 'x') + onDisk("\n") + kThird;
    const std::string ctrlZ = block32("E:\\Old") + "\x1a" + kOther;
    const std::u16string failed = u"UninstallProtkDat: (0) Failed to write \"C:\\WF\\text\\protk.dat\". Error ";
    const std::u16string formerContent = u"UninstallProtkDat: (0) The former content of \"C:\\WF\\text\\protk.dat\" ";
    const std::u16string putBack = formerContent + u"was put back.";
    const std::u16string notPutBack = formerContent + u"could not be put back. Error ";
    const std::u16string quotedPath = u"UninstallProtkDat: (0) \"C:\\WF\\text\\protk.dat\"";
    const std::u16string leftAsItIs = u"; it is left as it is, with any block of the add-in in it.";
    const std::u16string cannotBeRead = quotedPath + u" cannot be read" + leftAsItIs + u" Error ";
    const std::u16string thrown = u"UninstallProtkDat: (14) An unexpected error stopped this action.";
    const DWORD hidden = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    struct Case {
        const char* what;
        std::vector<sim::Fault> faults;
        Lines lines;  // after the removal's own
        std::string content = "";  // empty: `before`
        DWORD attributes = FILE_ATTRIBUTE_ARCHIVE;
        bool whole = true;  // the file ends as it was
        UINT status = 0;
    } cases[] = {
        {"cannot be opened for reading", {{"fopen", std::nullopt, 1, EACCES}}, {cannotBeRead + u"13"}},
        {"a read fails part way", {{"fread", std::nullopt, 2, EIO}}, {cannotBeRead + u"5"}},
        {"the binary read fails: text after a Ctrl-Z is not lost", {{"fopen", std::nullopt, 2, EACCES}},
         {cannotBeRead + u"13"}, ctrlZ},
        {"NUL bytes: no text of this kind", {}, {quotedPath + u" holds NUL bytes, so it is not read as text" + leftAsItIs},
         std::string("n\0a\0m\0e\0", 8) + block32("E:\\Old")},
        {"text after a Ctrl-Z, which ends what text mode reads", {},
         {quotedPath + u" holds text after a Ctrl-Z, at which reading it as text stops" + leftAsItIs}, ctrlZ},
        {"read-only", {}, {quotedPath + u" is read-only" + leftAsItIs}, "", FILE_ATTRIBUTE_READONLY | hidden},
        {"the attributes cannot be read", {{"GetFileAttributesW", path, 2, ERROR_ACCESS_DENIED}},
         {quotedPath + u": its attributes cannot be read" + leftAsItIs + u" Error 5"}},
        {"hidden, and the attribute cannot be taken off for the rewrite",
         {{"SetFileAttributesW", std::nullopt, 0, ERROR_ACCESS_DENIED}},
         {quotedPath + u" is hidden or a system file, and that attribute cannot be taken off" + leftAsItIs +
          u" Error 5"},
         "",
         FILE_ATTRIBUTE_HIDDEN},
        {"cannot be opened for writing", {{"fopen", std::nullopt, 3, EACCES}},
         {quotedPath + u" cannot be opened for writing" + leftAsItIs + u" Error 13"}, "", hidden},
        {"hidden and system: the write fails part way", {{"fwrite", std::nullopt, 1, ENOSPC}},
         {failed + u"28", putBack}, "", hidden},
        {"the write fails part way", {{"fwrite", std::nullopt, 1, ENOSPC}}, {failed + u"28", putBack}},
        {"the close fails", {{"fclose", std::nullopt, 3, ENOSPC}}, {failed + u"28", putBack}},
        {"the file cannot be opened again",
         {{"fwrite", std::nullopt, 1, ENOSPC}, {"fopen", std::nullopt, 4, EACCES}},
         {failed + u"28", notPutBack + u"13"},
         "",
         FILE_ATTRIBUTE_ARCHIVE,
         false},
        {"writing back fails too", {{"fwrite", std::nullopt, 0, EIO}}, {failed + u"5", notPutBack + u"5"}, "",
         FILE_ATTRIBUTE_ARCHIVE, false},
        // The bytes and the attributes are back before the line is built.
        {"a full disk, then the failure's log line throws",
         {{"fwrite", std::nullopt, 1, ENOSPC}, {"MsiCreateRecord", std::nullopt, 3, 0, sim::throwing(std::bad_alloc())}},
         {thrown}, "", hidden, true, ERROR_INSTALL_FAILURE},
        {"the write throws",
         {{"fwrite", std::nullopt, 1, 0, sim::throwing(std::bad_alloc())}},
         {thrown}, "", hidden, true, ERROR_INSTALL_FAILURE},
        {"putting the attributes back throws: they are put back on the way out",
         {{"SetFileAttributesW", path, 2, 0, sim::throwing(std::bad_alloc())}},
         {thrown}, "", hidden, false, ERROR_INSTALL_FAILURE},
        {"reading the attributes to put them back throws", {{"GetFileAttributesW", path, 3, 0, sim::throwing(std::bad_alloc())}},
         {}, "", hidden, false},
    };
    for (const auto& c : cases) {
        sim::reset();
        session = sim::newSession();
        sim::setTargetPath(session, u"WF3", u"C:\\WF\\");
        const std::string old = c.content.empty() ? before : c.content;
        sim::fsWriteFile(path, old, c.attributes);
        for (const auto& fault : c.faults) sim::addFault(fault);
        EXPECT_EQ(UninstallProtkDat(session), c.status) << c.what;
        if (c.whole) {
            EXPECT_EQ(file(path), old) << c.what;
        }
        EXPECT_EQ(sim::fsAttributes(path), c.attributes) << c.what;
        EXPECT_EQ(sim::fsList(u"C:\\WF\\text"), std::vector<std::u16string>{u"protk.dat"}) << c.what;
        EXPECT_EQ(sim::openCrtStreams(), 0u) << c.what;
        Lines expected{kRemoving, found(u"UninstallProtkDat", u"C:\\WF\\")};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(sim::logLines(), expected) << c.what;
    }
}

// The file's bytes and attributes are back before the line that tells of the
// failure is built: a log line that throws finds the file whole.
TEST_F(ProtkDat, TheFileIsWholeBeforeAFailureIsLogged) {
    const std::u16string path = u"C:\\WF\\text\\protk.dat";
    const std::string before = kOther + block32("E:\\Old");
    const DWORD hidden = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    const struct {
        const char* what;
        sim::Fault fault;
    } cases[] = {
        {"the write fails part way", {"fwrite", std::nullopt, 1, ENOSPC}},
        {"the file cannot be opened for writing", {"fopen", std::nullopt, 3, EACCES}},
    };
    for (const auto& c : cases) {
        sim::reset();
        session = sim::newSession();
        sim::setTargetPath(session, u"WF3", u"C:\\WF\\");
        sim::fsWriteFile(path, before, hidden);
        sim::addFault(c.fault);
        std::string content;
        DWORD attributes = 0;
        // The third line, after the removal's two, is the failure's.
        sim::addFault({"MsiCreateRecord", std::nullopt, 3, 0, [&] {
                           content = file(path);
                           attributes = sim::fsAttributes(path).value_or(0);
                           throw std::bad_alloc();
                       }});
        EXPECT_EQ(UninstallProtkDat(session), ERROR_INSTALL_FAILURE) << c.what;
        EXPECT_EQ(content, before) << c.what;
        EXPECT_EQ(attributes, hidden) << c.what;
    }
}

// The hidden or system attribute that cannot be put back after a rewrite is
// logged; the rewrite itself stands. When the attributes cannot be read after
// the rewrite, those from before it are put back.
TEST_F(ProtkDat, AnAttributeThatCannotBePutBackIsLogged) {
    const std::u16string path = u"C:\\WF\\text\\protk.dat";
    sim::setTargetPath(session, u"WF3", u"C:\\WF\\");
    sim::fsWriteFile(path, kOther + block32("E:\\Old"), FILE_ATTRIBUTE_HIDDEN);
    sim::failNthCall("SetFileAttributesW", 2, ERROR_ACCESS_DENIED);
    EXPECT_EQ(UninstallProtkDat(session), 0u);
    EXPECT_EQ(file(path), kOther);
    EXPECT_EQ(sim::logLines().back(), u"UninstallProtkDat: (0) The hidden or system attribute of "
                                      u"\"C:\\WF\\text\\protk.dat\" could not be put back. Error 5");

    sim::reset();
    session = sim::newSession();
    sim::setTargetPath(session, u"WF3", u"C:\\WF\\");
    sim::fsWriteFile(path, kOther + block32("E:\\Old"), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
    sim::addFault({"GetFileAttributesW", path, 3, ERROR_ACCESS_DENIED});
    EXPECT_EQ(UninstallProtkDat(session), 0u);
    EXPECT_EQ(file(path), kOther);
    EXPECT_EQ(sim::fsAttributes(path), static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
}

// The file is written where it lies: another name of it (a hard link) shows
// the new content, no other file in its folder is touched, and a path a few
// characters short of the limit is rewritten like any other.
TEST_F(ProtkDat, RewrittenInPlace) {
    const std::string before = kOther + block64("E:\\Old") + kThird;
    sim::setProperty(session, u"INSTALLED_CREO1_COMMON", u"C:\\Linked");
    sim::fsWriteFile(u"C:\\Shared\\protk.dat", before);
    sim::fsHardLink(u"C:\\Shared\\protk.dat", u"C:\\Linked\\text");
    sim::setProperty(session, u"INSTALLED_CREO2_COMMON", u"C:\\Mine");
    sim::fsWriteFile(u"C:\\Mine\\text\\protk.dat", before);
    sim::fsWriteFile(u"C:\\Mine\\text\\protk.dat.new", "the user's own\r\n");
    const std::u16string tail = u"\\text\\protk.dat";
    std::vector<std::u16string> longPaths;
    const char16_t* wildfire[] = {u"WF364", u"WF464", u"WF564", u"WF3"};
    // Text mode cannot open a hidden or system file for writing: the rewrite
    // takes those attributes off and puts them back.
    sim::setProperty(session, u"INSTALLED_CREO3_COMMON", u"C:\\Hidden");
    sim::fsWriteFile(u"C:\\Hidden\\text\\protk.dat", before, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    for (std::size_t length = 256; length <= 259; ++length) {
        const std::u16string folder = u"C:\\" + std::u16string(length - 3 - tail.size(), u'L');
        sim::setTargetPath(session, wildfire[length - 256], folder + u"\\");
        longPaths.push_back(folder + tail);
        ASSERT_EQ(longPaths.back().size(), length);
        sim::fsWriteFile(longPaths.back(), before);
    }

    EXPECT_EQ(UninstallProtkDat(session), 0u);
    EXPECT_EQ(file(u"C:\\Shared\\protk.dat"), kOther + kThird);
    EXPECT_EQ(file(u"C:\\Mine\\text\\protk.dat"), kOther + kThird);
    EXPECT_EQ(file(u"C:\\Mine\\text\\protk.dat.new"), "the user's own\r\n");
    EXPECT_EQ(sim::fsList(u"C:\\Mine\\text"), (std::vector<std::u16string>{u"protk.dat", u"protk.dat.new"}));
    EXPECT_EQ(file(u"C:\\Hidden\\text\\protk.dat"), kOther + kThird);
    EXPECT_EQ(sim::fsAttributes(u"C:\\Hidden\\text\\protk.dat"),
              static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    for (const auto& path : longPaths) EXPECT_EQ(file(path), kOther + kThird) << path.size() << " characters";
}

// Registration appends only to a file that it has read whole: appending
// leaves a Ctrl-Z where it is, and a reader in text mode stops there; a file
// with NUL bytes, or one that cannot be read, would gain a block on every run
// that no removal takes out. Such a file gets no block, and keeps its
// attributes.
TEST_F(ProtkDat, RegistrationLeavesAFileItCannotReadWholeAsItIs) {
    const std::u16string path = u"C:\\WF\\text\\protk.dat";
    const Lines start{kUpdating, kRemoving, found(u"UninstallProtkDat", u"C:\\WF\\")};
    const std::u16string removal = u"UninstallProtkDat: (0) \"C:\\WF\\text\\protk.dat\"";
    const std::u16string removalLeft = u"; it is left as it is, with any block of the add-in in it.";
    const std::u16string registration = u"UpdateProtkDat: (0) \"C:\\WF\\text\\protk.dat\"";
    const std::u16string registrationLeft = u"; it is left as it is, and no add-in is registered in it.";
    const std::u16string ctrlZ = u" holds a Ctrl-Z, at which reading it as text stops" + registrationLeft;
    const std::u16string nul = u" holds NUL bytes, so it is not read as text";
    const std::string utf16 = std::string("\xff\xfen\0a\0m\0e\0 \0", 12) + std::string("O\0T\0H\0E\0R\0\r\0\n\0", 14);
    struct Case {
        const char* what;
        std::string content;
        DWORD attributes;
        std::string after;  // empty: as it was
        Lines lines;        // after the first three
        std::vector<sim::Fault> faults = {};
        int runs = 2;  // the same each time
    } cases[] = {
        {"text after a Ctrl-Z",
         block32("E:\\Old") + "\x1a" + kOther,
         FILE_ATTRIBUTE_ARCHIVE,
         "",
         {removal + u" holds text after a Ctrl-Z, at which reading it as text stops" + removalLeft,
          found(u"UpdateProtkDat", u"C:\\WF\\"), registration + ctrlZ}},
        {"a Ctrl-Z at the end of a read-only file",
         kOther + "\x1a",
         FILE_ATTRIBUTE_READONLY,
         "",
         {removal + u" is read-only" + removalLeft, found(u"UpdateProtkDat", u"C:\\WF\\"), registration + ctrlZ}},
        {"a Ctrl-Z that only ends a file that removal rewrites",
         kOther + "\x1a\x1a",
         FILE_ATTRIBUTE_ARCHIVE,
         kOther + block32("D:\\Vault32"),
         {found(u"UpdateProtkDat", u"C:\\WF\\"), kPrevious, kAppending}},
        {"NUL bytes: saved as UTF-16",
         utf16,
         FILE_ATTRIBUTE_ARCHIVE,
         "",
         {removal + nul + removalLeft, found(u"UpdateProtkDat", u"C:\\WF\\"), registration + nul + registrationLeft}},
        {"NUL bytes in a read-only file",
         utf16,
         FILE_ATTRIBUTE_READONLY,
         "",
         {removal + nul + removalLeft, found(u"UpdateProtkDat", u"C:\\WF\\"), registration + nul + registrationLeft}},
        {"a file that registration cannot read",
         kOther,
         FILE_ATTRIBUTE_READONLY,
         "",
         {removal + u" is read-only" + removalLeft, found(u"UpdateProtkDat", u"C:\\WF\\"),
          registration + u" cannot be read" + registrationLeft + u" Error 13"},
         {{"fopen", std::nullopt, 3, EACCES}},
         1},
    };
    for (const auto& c : cases) {
        sim::reset();
        session = sim::newSession();
        installFolders();
        sim::setTargetPath(session, u"WF5", u"C:\\WF\\");
        sim::fsWriteFile(path, c.content, c.attributes);
        for (const auto& fault : c.faults) sim::addFault(fault);
        for (int run = 1; run <= c.runs; ++run) {
            EXPECT_EQ(UpdateProtkDat(session), 0u);
            EXPECT_EQ(file(path), c.after.empty() ? c.content : c.after) << c.what << ", run " << run;
            if (c.after.empty()) {
                EXPECT_EQ(sim::fsAttributes(path), c.attributes) << c.what;
            }
            if (run == 1) {
                Lines expected = start;
                expected.insert(expected.end(), c.lines.begin(), c.lines.end());
                EXPECT_EQ(sim::logLines(), expected) << c.what;
            }
        }
    }
}

// A folder that the ANSI code page cannot express: the C runtime cannot open
// its protk.dat, so the removal and registration leave it as it is, its
// read-only attribute included. A letter that the code page would give a best
// fit must not lead to the file of another folder whose name is that fit.
TEST_F(ProtkDat, AFileTheAnsiCodePageCannotNameIsLeftAsItIs) {
    for (const std::u16string folder : {u"C:\\Creo\u4e2d", u"C:\\Cre\u014d"}) {
        sim::reset();
        session = sim::newSession();
        sim::setAnsiCodePage(1252);
        installFolders();
        sim::setProperty(session, u"INSTALLED_CREO3_COMMON", folder);
        const std::u16string path = folder + u"\\text\\protk.dat";
        sim::fsWriteFile(path, kOther + block32("E:\\Old"), FILE_ATTRIBUTE_READONLY);
        sim::fsWriteFile(u"C:\\Creo\\text\\protk.dat", kThird + block32("E:\\Other"));
        EXPECT_EQ(UpdateProtkDat(session), 0u);
        EXPECT_EQ(file(path), kOther + block32("E:\\Old")) << utf8(folder);
        EXPECT_EQ(sim::fsAttributes(path), static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)) << utf8(folder);
        EXPECT_EQ(file(u"C:\\Creo\\text\\protk.dat"), kThird + block32("E:\\Other")) << utf8(folder);
        EXPECT_EQ(sim::logLines().back(), u"UpdateProtkDat: (0) \"" + path +
                                              u"\" cannot be read; it is left as it is, and no add-in is registered "
                                              u"in it. Error 22")
            << utf8(folder);

        // No protk.dat yet: none is made in the other folder either.
        win::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        ASSERT_TRUE(win::DeleteFileW(path.c_str()));
        EXPECT_EQ(UpdateProtkDat(session), 0u);
        EXPECT_FALSE(sim::fsExists(path)) << utf8(folder);
        EXPECT_EQ(file(u"C:\\Creo\\text\\protk.dat"), kThird + block32("E:\\Other")) << utf8(folder);
        EXPECT_EQ(sim::logLines().back(), u"UpdateProtkDat: (0) Failed to open file for append-text. Error 22");
    }
}

TEST_F(ProtkDat, FolderValuesThatCannotBeUsed) {
    // 260 characters leave no room for the terminator in a buffer of 260; 259 fit.
    const std::u16string tooLong = u"C:\\" + std::u16string(256, u'w') + u"\\";
    sim::fsCreateFolder(tooLong.substr(0, 259));  // what the value cut short would name
    sim::setTargetPath(session, u"WF3", tooLong);
    const std::u16string longest = u"C:\\" + std::u16string(255, u'v') + u"\\";
    sim::fsCreateFolder(longest);
    sim::setTargetPath(session, u"WF4", longest);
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
                                   found(u"UninstallProtkDat", longest),
                                   found(u"UninstallProtkDat", u"C:\\Creo1-64"),
                                   found(u"UninstallProtkDat", u"C:\\Creo1"),
                                   u"UpdateProtkDat" + skipped,
                                   found(u"UpdateProtkDat", longest),
                                   u"UpdateProtkDat: (0) The folder \"INSTALLDIR32\" could not be read; no add-in is "
                                   u"registered in \"" + longest + u"\".",
                                   found(u"UpdateProtkDat", u"C:\\Creo1-64"),
                                   kAppending,
                                   found(u"UpdateProtkDat", u"C:\\Creo1"),
                                   u"UpdateProtkDat: (0) The folder \"INSTALLDIR32\" could not be read; no add-in is "
                                   u"registered in \"C:\\Creo1\".",
                               }));
    EXPECT_EQ(file(u"C:\\Creo1-64\\text\\protk.dat"), block64("D:\\Vault"));
    EXPECT_FALSE(sim::fsExists(u"C:\\Creo1\\text\\protk.dat"));
}

// The block names the add-in's folder in the ANSI code page. Where the code
// page cannot express it, the block would name a look-alike ("D:\Vault" for
// "D:\Vāult", the best fit; or a "?"), from which the CAD system would load
// another add-in: no block is written for the installations of that kind, and
// one line says why.
TEST_F(ProtkDat, TheBlockNamesTheAddInFolderOnlyAsItIs) {
    const std::u16string unpaired = std::u16string(u"D:\\V") + static_cast<char16_t>(0xD800) + u"ult";
    const struct {
        UINT codePage;
        std::u16string folder64;  // INSTALLDIR, without its backslash
        std::string block64;      // empty: none is written
    } cases[] = {
        {1252, u"D:\\Caf\u00e9", block64("D:\\Caf\xe9")},
        {1252, u"D:\\V\u0101ult", ""},
        {1252, u"D:\\Caf\u00e9 \u4e2d", ""},
        {932, u"D:\\Caf\u00e9", ""},
        {CP_UTF8, u"D:\\V\u0101ult \u4e2d", block64("D:\\V\xc4\x81ult \xe4\xb8\xad")},
        {CP_UTF8, unpaired, ""},
    };
    const std::vector<std::u16string> folders64{u"C:\\Creo3-64", u"C:\\WF5-64\\"};
    for (const auto& c : cases) {
        sim::reset();
        session = sim::newSession();
        sim::setAnsiCodePage(c.codePage);
        sim::setTargetPath(session, u"INSTALLDIR", c.folder64 + u"\\");
        sim::setTargetPath(session, u"INSTALLDIR32", u"D:\\V32\\");
        sim::setTargetPath(session, u"WF564", folders64[1]);
        sim::setProperty(session, u"INSTALLED_CREO3_COMMON_64", folders64[0]);
        sim::setProperty(session, u"INSTALLED_CREO3_COMMON", u"C:\\Creo3");
        for (const auto& folder : {folders64[0], folders64[1], std::u16string(u"C:\\Creo3")})
            sim::fsCreateFolder(folder + u"\\text");

        EXPECT_EQ(UpdateProtkDat(session), 0u);
        const std::string what = std::to_string(c.codePage) + " " + utf8(c.folder64);
        EXPECT_EQ(file(u"C:\\Creo3\\text\\protk.dat"), block32("D:\\V32")) << what;
        for (const auto& folder : folders64) {
            std::u16string text = folder;
            if (text.back() == u'\\') text.pop_back();
            EXPECT_EQ(file(text + u"\\text\\protk.dat"), c.block64.empty() ? "<missing>" : c.block64) << what;
        }
        const std::u16string why = u"UpdateProtkDat: (0) The folder \"" + c.folder64 +
                                   u"\" of \"INSTALLDIR\" holds a character that the ANSI code page cannot express, "
                                   u"so protk.dat cannot name it; no add-in is registered in the 64-bit installations.";
        const Lines lines = sim::logLines();
        const auto said = std::find(lines.begin(), lines.end(), why);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), why), c.block64.empty() ? 1 : 0) << what;
        if (c.block64.empty() && said != lines.end()) {
            EXPECT_EQ(*(said - 1), found(u"UpdateProtkDat", folders64[1])) << what;
            EXPECT_EQ(*(said + 1), found(u"UpdateProtkDat", folders64[0])) << what;
        }
    }
}

// An installation that gets no block (the add-in's folder of its kind cannot
// be read, or cannot be expressed in the ANSI code page) still loses the old
// blocks of the add-in: a writable protk.dat in the removal, a read-only one
// in registration's own cut, as where a block follows. A 32-bit installation
// in the same folder then gets its block after the cut.
TEST_F(ProtkDat, AnInstallationWithoutABlockStillLosesTheOldOnes) {
    const std::u16string readOnly = u"C:\\WF\\text\\protk.dat";
    const std::u16string writable = u"C:\\WF5\\text\\protk.dat";
    const std::u16string cut = u"UpdateProtkDat: (0) \"" + readOnly +
                               u"\" was read-only, so the removal left it as it was; with the attribute taken off, 1 "
                               u"old block of the add-in was cut from it.";
    const struct {
        const char* what;
        std::u16string install64;  // empty: no such directory
        std::u16string why;
    } cases[] = {
        {"cannot be expressed", u"D:\\V\u0101ult\\",
         u"UpdateProtkDat: (0) The folder \"D:\\V\u0101ult\" of \"INSTALLDIR\" holds a character that the ANSI code "
         u"page cannot express, so protk.dat cannot name it; no add-in is registered in the 64-bit installations."},
        {"cannot be read", u"",
         u"UpdateProtkDat: (0) The folder \"INSTALLDIR\" could not be read; no add-in is registered in \"C:\\WF\\\"."},
    };
    for (const auto& c : cases) {
        sim::reset();
        session = sim::newSession();
        sim::setAnsiCodePage(1252);
        sim::setTargetPath(session, u"INSTALLDIR32", u"D:\\Vault32\\");
        if (!c.install64.empty()) sim::setTargetPath(session, u"INSTALLDIR", c.install64);
        sim::setTargetPath(session, u"WF464", u"C:\\WF\\");
        sim::setTargetPath(session, u"WF4", u"C:\\WF\\");
        sim::setTargetPath(session, u"WF564", u"C:\\WF5\\");
        sim::fsWriteFile(readOnly, block64("E:\\Old") + kOther, FILE_ATTRIBUTE_READONLY);
        sim::fsWriteFile(writable, kOther + block64("E:\\Old"));

        EXPECT_EQ(UpdateProtkDat(session), 0u) << c.what;
        EXPECT_EQ(file(readOnly), kOther + block32("D:\\Vault32")) << c.what;
        EXPECT_EQ(file(writable), kOther) << c.what;
        const Lines lines = sim::logLines();
        const auto first = std::find(lines.begin(), lines.end(), found(u"UpdateProtkDat", u"C:\\WF\\"));
        ASSERT_GE(std::distance(first, lines.end()), 5) << c.what;
        EXPECT_EQ(Lines(first, first + 5),
                  (Lines{found(u"UpdateProtkDat", u"C:\\WF\\"), c.why, kPrevious, cut,
                         found(u"UpdateProtkDat", u"C:\\WF5\\")}))
            << c.what;
    }
}

// Where the ANSI code page is UTF-8 (a choice of Windows 10 and later) every
// folder can be named: paths and the block come out whole, in UTF-8, and the
// removal finds what registration wrote.
TEST_F(ProtkDat, AUtf8AnsiCodePageRegistersAndRemovesInFoldersOutsideAscii) {
    sim::setAnsiCodePage(CP_UTF8);
    sim::setTargetPath(session, u"INSTALLDIR", u"D:\\V\u0101ult\\");
    sim::setTargetPath(session, u"INSTALLDIR32", u"D:\\V\u0101ult \u4e2d\\");
    const std::u16string creo = u"C:\\Cre\u014d \u4e2d", wildfire = u"C:\\Wildfire \u00e9\\";
    sim::setProperty(session, u"INSTALLED_CREO2_COMMON_64", creo);
    sim::setTargetPath(session, u"WF4", wildfire);
    const std::u16string creoFile = creo + u"\\text\\protk.dat", wildfireFile = wildfire + u"text\\protk.dat";
    sim::fsWriteFile(creoFile, kOther + block64("E:\\Old"));
    sim::fsWriteFile(wildfireFile, block32("E:\\Old") + kThird);
    const std::string vault = "D:\\V\xc4\x81ult";

    EXPECT_EQ(UpdateProtkDat(session), 0u);
    EXPECT_EQ(file(creoFile), kOther + block64(vault));
    EXPECT_EQ(file(wildfireFile), kThird + block32(vault + " \xe4\xb8\xad"));
    EXPECT_EQ(sim::logLines(), (Lines{kUpdating, kRemoving, found(u"UninstallProtkDat", wildfire),
                                      found(u"UninstallProtkDat", creo), found(u"UpdateProtkDat", wildfire),
                                      kPrevious, kAppending, found(u"UpdateProtkDat", creo), kPrevious, kAppending}));

    EXPECT_EQ(UninstallProtkDat(session), 0u);
    EXPECT_EQ(file(creoFile), kOther);
    EXPECT_EQ(file(wildfireFile), kThird);
}

// The removal reaches only the folder's own protk.dat: converted with a best
// fit, the path in "C:\Creō" would name the one in "C:\Creo", and the removal
// would rewrite that file.
TEST_F(ProtkDat, TheRemovalLeavesTheFileOfABestFitTwinAlone) {
    sim::setAnsiCodePage(1252);
    sim::setProperty(session, u"INSTALLED_CREO3_COMMON", u"C:\\Cre\u014d");
    const std::u16string own = u"C:\\Cre\u014d\\text\\protk.dat";
    const std::u16string twin = u"C:\\Creo\\text\\protk.dat";
    sim::fsWriteFile(own, kOther + block32("E:\\Old"));
    sim::fsWriteFile(twin, kThird + block32("E:\\Other"));
    EXPECT_EQ(UninstallProtkDat(session), 0u);
    EXPECT_EQ(file(twin), kThird + block32("E:\\Other"));
    EXPECT_EQ(file(own), kOther + block32("E:\\Old"));
    EXPECT_EQ(sim::logLines().back(), u"UninstallProtkDat: (0) \"" + own +
                                          u"\" cannot be read; it is left as it is, with any block of the add-in in "
                                          u"it. Error 22");
}

// An append that fails part way (a full disk) would leave half a block, which
// the CAD system reads as a broken add-in and a repair would append to: the
// file is put back as it was before the append, its attributes kept, or
// removed when the append created it; one line says so.
TEST_F(ProtkDat, AFailedAppendPutsTheFileBack) {
    const std::u16string path = u"C:\\WF\\text\\protk.dat";
    const std::u16string failed = u"UpdateProtkDat: (0) Failed to append to \"C:\\WF\\text\\protk.dat\"";
    const std::u16string putBack = failed + u"; its former content was put back. Error ";
    const std::u16string removed = failed + u"; the file, which the append had created, was removed. Error ";
    const std::u16string thrown = u"UpdateProtkDat: (14) An unexpected error stopped this action.";
    const DWORD hidden = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    // The removal's rewrite writes once and closes three streams before the
    // append; registration's read closes one more.
    struct Case {
        const char* what;
        std::optional<std::string> content;  // none: no protk.dat before
        std::vector<sim::Fault> faults;
        std::u16string line;  // the last of the log
        DWORD attributes = FILE_ATTRIBUTE_ARCHIVE;
        bool whole = true;  // the file ends as it was (or missing)
        UINT status = 0;
    } cases[] = {
        {"the write fails part way", kOther, {{"fwrite", std::nullopt, 2, ENOSPC}}, putBack + u"28"},
        {"... after a last line without its line end", kOther + "x", {{"fwrite", std::nullopt, 2, ENOSPC}},
         putBack + u"28"},
        {"... in a hidden system file", kOther, {{"fwrite", std::nullopt, 2, ENOSPC}}, putBack + u"28", hidden},
        {"the close fails", kOther, {{"fclose", std::nullopt, 5, EIO}}, putBack + u"5"},
        {"a file that the append created", std::nullopt, {{"fwrite", std::nullopt, 1, ENOSPC}}, removed + u"28"},
        {"... and the close fails", std::nullopt, {{"fclose", std::nullopt, 1, ENOSPC}}, removed + u"28"},
        {"the former content cannot be written back",
         kOther,
         {{"fwrite", std::nullopt, 2, ENOSPC}, {"fopen", std::nullopt, 6, EACCES}},
         failed + u", and its former content could not be put back (error 13). Error 28",
         FILE_ATTRIBUTE_ARCHIVE,
         false},
        {"the created file cannot be removed",
         std::nullopt,
         {{"fwrite", std::nullopt, 1, ENOSPC}, {"DeleteFileW", path, 0, ERROR_ACCESS_DENIED}},
         failed + u", and the file, which the append had created, could not be removed (error 5). Error 28",
         FILE_ATTRIBUTE_ARCHIVE,
         false},
        {"the hidden attribute cannot be put back",
         kOther,
         {{"fwrite", std::nullopt, 2, ENOSPC}, {"SetFileAttributesW", path, 5, ERROR_ACCESS_DENIED}},
         u"UpdateProtkDat: (0) The hidden or system attribute of \"C:\\WF\\text\\protk.dat\" could not be put back. "
         u"Error 5",
         FILE_ATTRIBUTE_HIDDEN,
         false},
        {"the write throws", kOther, {{"fwrite", std::nullopt, 2, 0, sim::throwing(std::bad_alloc())}}, thrown, hidden,
         true, ERROR_INSTALL_FAILURE},
        {"... in a file that the append created", std::nullopt,
         {{"fwrite", std::nullopt, 1, 0, sim::throwing(std::bad_alloc())}}, thrown, 0, true, ERROR_INSTALL_FAILURE},
    };
    for (const auto& c : cases) {
        sim::reset();
        session = sim::newSession();
        installFolders();
        sim::setTargetPath(session, u"WF3", u"C:\\WF\\");
        if (c.content)
            sim::fsWriteFile(path, *c.content, c.attributes);
        else
            sim::fsCreateFolder(u"C:\\WF\\text");
        for (const auto& fault : c.faults) sim::addFault(fault);
        EXPECT_EQ(UpdateProtkDat(session), c.status) << c.what;
        if (c.whole) {
            EXPECT_EQ(file(path), c.content.value_or("<missing>")) << c.what;
            if (c.content) {
                EXPECT_EQ(sim::fsAttributes(path), c.attributes) << c.what;
            }
        }
        EXPECT_EQ(sim::openCrtStreams(), 0u) << c.what;
        EXPECT_EQ(sim::logLines().back(), c.line) << c.what;
    }
}

// The file is back, bytes and attributes, before the line that tells of the
// failed append is built.
TEST_F(ProtkDat, AFailedAppendIsUndoneBeforeItIsLogged) {
    const std::u16string path = u"C:\\WF\\text\\protk.dat";
    const DWORD hidden = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    for (const bool existed : {true, false}) {
        sim::reset();
        session = sim::newSession();
        installFolders();
        sim::setTargetPath(session, u"WF3", u"C:\\WF\\");
        if (existed)
            sim::fsWriteFile(path, kOther, hidden);
        else
            sim::fsCreateFolder(u"C:\\WF\\text");
        sim::addFault({"fwrite", std::nullopt, existed ? 2 : 1, ENOSPC});
        std::string content;
        DWORD attributes = 0;
        // The failure's line follows "Updating protk.dat!" twice, two "Found
        // install" lines, the line of a previous protk.dat (when there is
        // one) and "Updating existing protk.dat".
        sim::addFault({"MsiCreateRecord", std::nullopt, existed ? 7 : 6, 0, [&] {
                           content = file(path);
                           attributes = sim::fsAttributes(path).value_or(0);
                           throw std::bad_alloc();
                       }});
        EXPECT_EQ(UpdateProtkDat(session), ERROR_INSTALL_FAILURE) << existed;
        EXPECT_EQ(content, existed ? kOther : "<missing>") << existed;
        EXPECT_EQ(attributes, existed ? hidden : 0u) << existed;
    }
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

    // Nor is it a block that keeps a new one out.
    installFolders();
    EXPECT_EQ(UpdateProtkDat(session), 0u);
    EXPECT_EQ(file(path), text + block32("D:\\Vault32"));

    sim::setAnsiCodePage(1252);
    EXPECT_EQ(UninstallProtkDat(session), 0u);
    EXPECT_EQ(file(path), onDisk("name OTHER\ndesc \x83")) << "in a single-byte code page it is the name";
}
