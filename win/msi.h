// The seam for the Windows Installer calls that a custom action makes.
#pragma once

#include "win/types.h"
#include "win/text.h"

#if !defined(_WIN32) && !defined(ERROR_BAD_CONFIGURATION)
#define ERROR_BAD_CONFIGURATION 1610L
#endif

namespace win {

#ifdef _WIN32

inline UINT MsiGetPropertyW(MSIHANDLE install, const char16_t* name, char16_t* value, DWORD* valueChars) {
    return ::MsiGetPropertyW(install, wc(name), wc(value), valueChars);
}
inline UINT MsiSetPropertyW(MSIHANDLE install, const char16_t* name, const char16_t* value) {
    return ::MsiSetPropertyW(install, wc(name), wc(value));
}
inline UINT MsiGetTargetPathW(MSIHANDLE install, const char16_t* folder, char16_t* path, DWORD* pathChars) {
    return ::MsiGetTargetPathW(install, wc(folder), wc(path), pathChars);
}
inline MSIHANDLE MsiCreateRecord(UINT fields) { return ::MsiCreateRecord(fields); }
inline UINT MsiRecordSetStringW(MSIHANDLE record, UINT field, const char16_t* value) {
    return ::MsiRecordSetStringW(record, field, wc(value));
}
inline UINT MsiRecordGetStringW(MSIHANDLE record, UINT field, char16_t* value, DWORD* valueChars) {
    return ::MsiRecordGetStringW(record, field, wc(value), valueChars);
}
inline UINT MsiRecordGetFieldCount(MSIHANDLE record) { return ::MsiRecordGetFieldCount(record); }
inline UINT MsiCloseHandle(MSIHANDLE handle) { return ::MsiCloseHandle(handle); }
inline int MsiProcessMessage(MSIHANDLE install, INSTALLMESSAGE type, MSIHANDLE record) {
    return ::MsiProcessMessage(install, type, record);
}
inline UINT MsiFormatRecordW(MSIHANDLE install, MSIHANDLE record, char16_t* result, DWORD* resultChars) {
    return ::MsiFormatRecordW(install, record, wc(result), resultChars);
}
inline UINT MsiEnumRelatedProductsW(const char16_t* upgradeCode, DWORD reserved, DWORD index, char16_t* productCode) {
    return ::MsiEnumRelatedProductsW(wc(upgradeCode), reserved, index, wc(productCode));
}

#else

UINT MsiGetPropertyW(MSIHANDLE install, const char16_t* name, char16_t* value, DWORD* valueChars);
UINT MsiSetPropertyW(MSIHANDLE install, const char16_t* name, const char16_t* value);
UINT MsiGetTargetPathW(MSIHANDLE install, const char16_t* folder, char16_t* path, DWORD* pathChars);
MSIHANDLE MsiCreateRecord(UINT fields);
UINT MsiRecordSetStringW(MSIHANDLE record, UINT field, const char16_t* value);
UINT MsiRecordGetStringW(MSIHANDLE record, UINT field, char16_t* value, DWORD* valueChars);
UINT MsiRecordGetFieldCount(MSIHANDLE record);
UINT MsiCloseHandle(MSIHANDLE handle);
int MsiProcessMessage(MSIHANDLE install, INSTALLMESSAGE type, MSIHANDLE record);
// Field 0 of the record formatted as a template, with the size protocol of
// MsiGetPropertyW: the count never includes the terminator.
UINT MsiFormatRecordW(MSIHANDLE install, MSIHANDLE record, char16_t* result, DWORD* resultChars);
// productCode: 39 characters (a braced GUID and its terminator).
UINT MsiEnumRelatedProductsW(const char16_t* upgradeCode, DWORD reserved, DWORD index, char16_t* productCode);

#endif

}  // namespace win

// Whether the installer runs the action in a given mode (rollback, commit, ...).
#ifndef _WIN32
typedef int MSIRUNMODE;
#define MSIRUNMODE_SCHEDULED 16
#define MSIRUNMODE_ROLLBACK 17
#define MSIRUNMODE_COMMIT 18
#endif

namespace win {
#ifdef _WIN32
inline BOOL MsiGetMode(MSIHANDLE install, MSIRUNMODE mode) { return ::MsiGetMode(install, mode); }
#else
BOOL MsiGetMode(MSIHANDLE install, MSIRUNMODE mode);
#endif
}  // namespace win
