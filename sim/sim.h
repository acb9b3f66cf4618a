// Control of the simulated Windows that the host unit tests run against: every
// control header, one per seam header, over the core (sim/core.h).
//
// Tests use this interface to lay out a machine (registry, environment,
// installer session, files), to make any simulated call fail, and to read what
// the code under test did (calls made, messages sent, handles left open).
#pragma once

#include "sim/core.h"
#include "sim/system.h"
#include "sim/registry.h"
#include "sim/environment.h"
#include "sim/msi.h"
#include "sim/msi_db.h"
#include "sim/com.h"
#include "sim/files.h"
#include "sim/shell.h"
#include "sim/library.h"
#include "sim/security.h"
#include "sim/net.h"
#include "sim/process.h"
#include "sim/rpc.h"
#include "sim/lsa.h"
#include "sim/oleaut.h"
#include "sim/crt_file.h"
#include "sim/codepage.h"
#include "sim/profile.h"
#include "sim/crt.h"
