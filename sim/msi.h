// Control of the simulated installer sessions: properties, the messages the
// helpers send, open installer handles.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim/core.h"

namespace sim {

struct Message {
    INSTALLMESSAGE type;
    std::vector<std::u16string> fields;  // field 0 first
};

// A new installer session; its handle is what the installer passes to an entry point.
MSIHANDLE newSession();
// The session a deferred custom action gets: MsiGetPropertyW reads every
// property but "CustomActionData", "ProductCode" and "UserSID" as empty, and
// MsiGetActiveDatabase answers 0. setProperty() still lays out its properties.
MSIHANDLE newDeferredSession();
void setProperty(MSIHANDLE session, const std::u16string& name, const std::u16string& value);
std::optional<std::u16string> property(MSIHANDLE session, const std::u16string& name);
// Every message that MsiProcessMessage received, in order.
const std::vector<Message>& messages();
// Field 0 of every informational message: the lines of the installer log.
std::vector<std::u16string> logLines();
// How MsiProcessMessage answers (default: 0 for every message).
void setMessageReply(std::function<int(const Message&)> reply);
// Installer handles other than sessions that are still open.
std::size_t openMsiHandles();

}  // namespace sim
