// Contract-test environment on the host: the simulated Windows.
#include "contract_env.h"

#include "sim/sim.h"

namespace contract {

void resetMachine() { sim::reset(); sim::setMachine(true, false); }
MSIHANDLE openSession() { return sim::newSession(); }
void closeSession(MSIHANDLE) {}
bool onWine() { return false; }

}  // namespace contract
