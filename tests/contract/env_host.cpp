// Contract-test environment on the host: the simulated Windows.
#include "contract_env.h"

#include "sim/msi_db.h"
#include "sim/sim.h"

namespace contract {

// Serves the contract tests from the simulator rather than a real installer: resetMachine resets
// the simulated machine, and each session opener gets a new sim session and loads package tables
// into it. openSessionWithFiles then gives each file key a long path under kFilesFull and a short
// path under kFilesShort. shortPathOf applies the same long-to-short mapping to paths the tests
// hold, so both sides agree.
void resetMachine() { sim::reset(); sim::setMachine(true, false); }
MSIHANDLE openSession() { return sim::newSession(); }

MSIHANDLE openSessionWithTables(const std::vector<PackageTable>& tables) {
    MSIHANDLE session = sim::newSession();
    for (const auto& t : tables) {
        std::vector<sim::MsiColumn> columns;
        for (const auto& c : t.columns) columns.push_back({c.name, c.integer, c.key, c.nullable});
        sim::msiAddTable(session, t.name, columns);
        for (const auto& row : t.rows) {
            std::vector<sim::MsiCell> cells;
            for (std::size_t i = 0; i < row.size(); ++i) {
                // An empty cell becomes a null (monostate), a cell of an integer column is parsed
                // with std::stoi, which throws on non-numeric text, and any other cell is stored
                // as text.
                if (row[i].empty())
                    cells.emplace_back(std::monostate{});
                else if (t.columns[i].integer)
                    cells.emplace_back(std::stoi(std::string(row[i].begin(), row[i].end())));
                else
                    cells.emplace_back(row[i]);
            }
            sim::msiAddRow(session, t.name, cells);
        }
    }
    return session;
}

namespace {

const std::u16string kFilesFull = u"C:\\Program Files\\Vault Contract Files\\";
const std::u16string kFilesShort = u"C:\\PROGRA~1\\VAULTC~1\\";

// The 8.3 name of the first file of a folder with this long name.
std::u16string shortName(const std::u16string& name) {
    // Example: "Report Data.txt" has a blank, so base "Report Data" gives its first six kept
    // characters "Report", then "~1" and ".txt", uppercased to "REPORT~1.TXT"; "a.txt" already
    // fits 8.3 and comes back unchanged, case included.
    const std::size_t dot = name.rfind(u'.');
    const std::u16string base = name.substr(0, dot), ext = dot == std::u16string::npos ? u"" : name.substr(dot + 1);
    if (base.size() <= 8 && ext.size() <= 3 && name.find(u' ') == std::u16string::npos) return name;
    std::u16string out;
    for (char16_t c : base)
        if (out.size() < 6 && c != u' ' && c != u'.') out.push_back(c);
    out += u"~1";
    if (!ext.empty()) out += u"." + ext.substr(0, 3);
    for (auto& c : out)
        if (c >= u'a' && c <= u'z') c = c - u'a' + u'A';
    return out;
}

}  // namespace

MSIHANDLE openSessionWithFiles(const std::vector<PackageFile>& files, const std::vector<PackageTable>& tables) {
    MSIHANDLE session = openSessionWithTables(tables);
    for (const auto& f : files) sim::setFilePath(session, f.key, kFilesFull + f.name, kFilesShort + shortName(f.name));
    return session;
}

std::u16string shortPathOf(const std::u16string& fullPath) {
    // A prefix test: a path outside kFilesFull comes back unchanged, and the rest after the prefix
    // is shortened like a file name.
    if (fullPath.rfind(kFilesFull, 0) != 0) return fullPath;
    return kFilesShort + shortName(fullPath.substr(kFilesFull.size()));
}

void closeSession(MSIHANDLE) {}
bool onWine() { return false; }

}  // namespace contract
