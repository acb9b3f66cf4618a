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
void closeSession(MSIHANDLE) {}
bool onWine() { return false; }

}  // namespace contract
