// Creo Parametric detection: the newest installed release and its folders.
#pragma once

#include "support/wstring.h"
#include "win/types.h"

// A release as its version subkey names it: "major.minor".
struct CreoVersion {
    int minor = 0;
    int major = 0;
};

// Greater major, or the same major and a greater minor.
inline bool operator>(const CreoVersion& a, const CreoVersion& b) {
    return a.major > b.major || (a.major == b.major && a.minor > b.minor);
}

// The number before the first "." is the major, the number after it the
// minor; each read as wcstol reads base 10, 0 where there is none.
CreoVersion ParseCreoVersion(const WString& name);

// Finds the newest Creo Parametric release whose version key holds an install
// folder and a common-files folder below it. A release 1, 2 or 3 is published
// in the installation properties "INSTALLED_CREO<n>", "INSTALLED_CREO<n>_COMMON"
// (or their "_64" forms) and "HIGHEST_CREODIR", and the answer is 0; every
// other outcome answers 1603.
UINT FindCreoInstall(MSIHANDLE install);
