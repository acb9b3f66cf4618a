// Installer log lines and installation properties.
#pragma once

#include "support/secret_text.h"
#include "support/wstring.h"
#include "win/types.h"

// Sends "label: (code) message" to the installer log as an informational message.
void gvLogMessage(MSIHANDLE install, const char16_t* message, const char16_t* label, DWORD code);

// Sends an informational message whose record template is `text`; the installer
// formats the template before the log shows it. Allocates no memory of its own.
void gvSendLogTemplate(MSIHANDLE install, const char16_t* text);

// Reads a property; true when it was read (out then holds its value), false leaves out unchanged.
bool gbGetProperty(MSIHANDLE install, const char16_t* name, WString& out);

// Reads a property and answers the installer's status; out changes only on a successful read.
UINT guGetProperty(MSIHANDLE install, const char16_t* name, WString& out);
// The same for a property that holds a secret: no copy of it is freed unwiped.
UINT guGetProperty(MSIHANDLE install, const char16_t* name, SecretText& out);

// Sets (or, with a null value, removes) a property and logs the result.
bool gbSetProperty(MSIHANDLE install, const char16_t* name, const char16_t* value);
