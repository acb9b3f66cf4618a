// Control of the simulated C runtime conversions (swscanf_s for integer
// fields, _wtol): nothing to lay out; a test makes them fail with a fault.
#pragma once

#include "sim/core.h"
