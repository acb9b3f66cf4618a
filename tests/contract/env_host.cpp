// Contract-test environment on the host: the simulated Windows.
#include "contract_env.h"

#include "sim/msi_db.h"
#include "sim/sim.h"

namespace contract {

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
}  // namespace

MSIHANDLE openSessionWithFiles(const std::vector<PackageFile>& files, const std::vector<PackageTable>& tables) {
    MSIHANDLE session = openSessionWithTables(tables);
    for (const auto& f : files) sim::setFilePath(session, f.key, kFilesFull + f.name, kFilesShort + f.name);
    return session;
}

std::u16string shortPathOf(const std::u16string& fullPath) {
    return fullPath.rfind(kFilesFull, 0) == 0 ? kFilesShort + fullPath.substr(kFilesFull.size()) : fullPath;
}

void closeSession(MSIHANDLE) {}
bool onWine() { return false; }

}  // namespace contract
