// The one seam through which the helpers reach Windows and the C runtime.
// On Windows every win:: function is the platform's own; on the Linux host
// the same names are served by the simulated Windows of the tests.
#pragma once

#include "win/types.h"
#include "win/text.h"
#include "win/registry.h"
#include "win/msi.h"
#include "win/msi_db.h"
#include "win/com.h"
#include "win/system.h"
#include "win/files.h"
#include "win/shell.h"
#include "win/library.h"
#include "win/security.h"
#include "win/net.h"
#include "win/environment.h"
#include "win/process.h"
#include "win/rpc.h"
#include "win/lsa.h"
#include "win/oleaut.h"
#include "win/crt_file.h"
#include "win/codepage.h"
