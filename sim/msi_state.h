// Internal state of the simulated Windows Installer, shared by the simulator's modules.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "sim/sim.h"

namespace sim::msi {

struct Session {
    std::map<std::u16string, std::u16string> properties;  // names are case-sensitive
};

struct Record {
    std::vector<std::u16string> fields;  // field 0 is the template field
};

using Object = std::variant<std::shared_ptr<Session>, Record>;

struct MsiState {
    std::map<MSIHANDLE, Object> handles;
    MSIHANDLE nextHandle = 1;
    std::vector<Message> messages;
    std::function<int(const Message&)> reply;
};

MsiState& installer();
MSIHANDLE addHandle(Object object);
Session* session(MSIHANDLE h);
Record* record(MSIHANDLE h);
UINT copyOut(const std::u16string& value, char16_t* buffer, DWORD* chars);

}  // namespace sim::msi
