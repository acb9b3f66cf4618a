// The seam for the installer database of a running installation: views with
// fetch and modify, and integer record fields.
#pragma once

#include "win/types.h"
#include "win/text.h"

#ifndef _WIN32
enum MSIMODIFY {
    MSIMODIFY_SEEK = -1,
    MSIMODIFY_REFRESH = 0,
    MSIMODIFY_INSERT = 1,
    MSIMODIFY_UPDATE = 2,
    MSIMODIFY_ASSIGN = 3,
    MSIMODIFY_REPLACE = 4,
    MSIMODIFY_MERGE = 5,
    MSIMODIFY_DELETE = 6,
    MSIMODIFY_INSERT_TEMPORARY = 7,
    MSIMODIFY_VALIDATE = 8,
    MSIMODIFY_VALIDATE_NEW = 9,
    MSIMODIFY_VALIDATE_FIELD = 10,
    MSIMODIFY_VALIDATE_DELETE = 11,
};
#ifndef MSI_NULL_INTEGER
#define MSI_NULL_INTEGER 0x80000000
#endif
#endif

namespace win {

#ifdef _WIN32
inline MSIHANDLE MsiGetActiveDatabase(MSIHANDLE install) { return ::MsiGetActiveDatabase(install); }
inline UINT MsiDatabaseOpenViewW(MSIHANDLE database, const char16_t* query, MSIHANDLE* view) {
    return ::MsiDatabaseOpenViewW(database, wc(query), view);
}
inline UINT MsiViewExecute(MSIHANDLE view, MSIHANDLE parameters) { return ::MsiViewExecute(view, parameters); }
inline UINT MsiViewFetch(MSIHANDLE view, MSIHANDLE* record) { return ::MsiViewFetch(view, record); }
inline UINT MsiViewModify(MSIHANDLE view, MSIMODIFY mode, MSIHANDLE record) {
    return ::MsiViewModify(view, mode, record);
}
inline UINT MsiViewClose(MSIHANDLE view) { return ::MsiViewClose(view); }
inline UINT MsiRecordSetInteger(MSIHANDLE record, UINT field, int value) {
    return ::MsiRecordSetInteger(record, field, value);
}
#else
MSIHANDLE MsiGetActiveDatabase(MSIHANDLE install);
UINT MsiDatabaseOpenViewW(MSIHANDLE database, const char16_t* query, MSIHANDLE* view);
UINT MsiViewExecute(MSIHANDLE view, MSIHANDLE parameters);
UINT MsiViewFetch(MSIHANDLE view, MSIHANDLE* record);
UINT MsiViewModify(MSIHANDLE view, MSIMODIFY mode, MSIHANDLE record);
UINT MsiViewClose(MSIHANDLE view);
UINT MsiRecordSetInteger(MSIHANDLE record, UINT field, int value);
#endif

}  // namespace win
