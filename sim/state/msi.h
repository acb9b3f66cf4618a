// Internal state of the simulated Windows Installer, shared by the simulator's modules.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "sim/sim.h"

namespace sim::msi {

struct Database;  // sim/msi_db.cpp
struct View;

struct Session {
    std::map<std::u16string, std::u16string> properties;  // names are case-sensitive
    std::map<std::u16string, std::u16string> targetPaths;  // by directory key, case-sensitive
    std::shared_ptr<Database> database;                   // the package's tables, made on first use
    // A deferred action's session: the installer answers only "CustomActionData",
    // "ProductCode" and "UserSID", and has no database for it.
    bool deferred = false;
    struct FilePath {
        std::u16string full, shortPath;
    };
    std::map<std::u16string, FilePath> filePaths;  // by file key
    // The run modes that MsiGetMode answers TRUE for (rollback, commit, ...).
    std::set<int> modes;
};

struct Record {
    std::vector<std::u16string> fields;  // the text of each field; field 0 is the template field
    std::map<UINT, int> integers;        // fields that hold an integer (their text is its decimal form)
    // A record fetched from a view: that view and the row (one per table) it shows.
    std::weak_ptr<View> fetchedFrom;
    std::vector<std::uint64_t> rows;
};

using Object = std::variant<std::shared_ptr<Session>, Record, std::shared_ptr<Database>, std::shared_ptr<View>>;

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
// Field 0 of the record formatted as a template (sim/msi.cpp): for the
// log, or as MsiFormatRecordW answers it. Without a session only the record's
// own fields are known.
std::u16string formatRecord(const Session* session, const Record& record, bool forLog);

}  // namespace sim::msi
