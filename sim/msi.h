// Control of the simulated installer sessions: properties, the messages the
// helpers send, open installer handles.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim/core.h"
#include "win/msi.h"

namespace sim {

struct Message {
    INSTALLMESSAGE type;
    std::vector<std::u16string> fields;  // field 0 first, as the record held it
    std::u16string logText;              // field 0 as the installer formats it for the log
};

// A new installer session; its handle is what the installer passes to an entry point.
MSIHANDLE newSession();
// The session a deferred custom action gets: MsiGetPropertyW reads every
// property but "CustomActionData", "ProductCode" and "UserSID" as empty, and
// MsiGetActiveDatabase answers 0. setProperty() still lays out its properties.
MSIHANDLE newDeferredSession();
void setProperty(MSIHANDLE session, const std::u16string& name, const std::u16string& value);
// Whether MsiGetMode answers TRUE for `mode` (MSIRUNMODE_ROLLBACK, MSIRUNMODE_COMMIT, ...);
// a new session runs in none.
void setRunMode(MSIHANDLE session, MSIRUNMODE mode, bool on);
std::optional<std::u16string> property(MSIHANDLE session, const std::u16string& name);
// The target path that MsiGetTargetPathW answers for a directory of the
// package, as the installer resolved it (a folder path ending in a backslash).
// A directory without one is not in the package: ERROR_DIRECTORY.
void setTargetPath(MSIHANDLE session, const std::u16string& directory, const std::u16string& path);
// Every message that MsiProcessMessage received, in order.
const std::vector<Message>& messages();
// Field 0 of every informational message, formatted as the installer writes
// it: the lines of the installer log.
std::vector<std::u16string> logLines();
// The full and the short path that "[#fileKey]" and "[!fileKey]" of a
// template formatted in this session resolve to; a file key not laid out
// resolves to nothing. File keys are case-sensitive.
void setFilePath(MSIHANDLE session, const std::u16string& fileKey, const std::u16string& fullPath,
                 const std::u16string& shortPath);
// How MsiProcessMessage answers (default: 0 for every message).
void setMessageReply(std::function<int(const Message&)> reply);
// Installer handles other than sessions that are still open.
std::size_t openMsiHandles();

// An installed product of the upgrade code (both braced GUIDs), for
// MsiEnumRelatedProductsW, which enumerates them in the order added.
void addRelatedProduct(const std::u16string& upgradeCode, const std::u16string& productCode);

}  // namespace sim
