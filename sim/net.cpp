// Simulated network management: the domain controller of a domain, and the
// local groups of this computer; answers in buffers of the network allocator.
#include "sim/net.h"

#include <cstdlib>
#include <cstring>
#include <set>

#include "sim/sim.h"
#include "sim/state/accounts.h"
#include "win/win.h"

namespace sim {
namespace {

const detail::SimulatedFunctions simulated{"NetGetDCName", "NetApiBufferFree", "NetLocalGroupGetInfo",
                                           "NetLocalGroupSetInfo", "NetLocalGroupAdd"};


std::set<void*>& netBuffers() {
    static std::set<void*> live;
    return live;
}

// When this hook runs, every block still outstanding is freed and the set is emptied, so a buffer
// a caller never gave back does not carry over.
detail::ResetHook resetHook([] {
    for (void* p : netBuffers()) std::free(p);
    netBuffers().clear();
});

// `groups` keeps the order in which groups were made, and localGroupNames reports that order;
// `changesDenied` makes NetLocalGroupAdd and NetLocalGroupSetInfo answer ERROR_ACCESS_DENIED
// before they touch any group.
struct LocalGroupsState {
    std::vector<LocalGroup> groups;
    bool changesDenied = false;
};

LocalGroupsState& localGroups() {
    static LocalGroupsState st;
    return st;
}

// Replacing the whole state drops every added group and clears the denial flag in one step.
detail::ResetHook localGroupsReset([] { localGroups() = LocalGroupsState{}; });

// Names are compared with detail::iequal, and the first match in creation order is returned. The
// result points into the vector, so a later addLocalGroup, whose push_back may reallocate, can
// leave it dangling.
LocalGroup* groupNamed(const std::u16string& name) {
    for (auto& g : localGroups().groups)
        if (detail::iequal(g.name, name)) return &g;
    return nullptr;
}

// Why a name cannot be given to a new or renamed local group; 0 when it can.
NET_API_STATUS takenNameStatus(const std::u16string& name) {
    // An existing local group is checked first, so a name used both by a group and by an account
    // gives ERROR_ALIAS_EXISTS.
    if (groupNamed(name)) return ERROR_ALIAS_EXISTS;
    // The kind of account picks the error: a user gives NERR_UserExists, a group gives
    // NERR_GroupExists, and any other kind gives ERROR_ALIAS_EXISTS.
    if (auto use = detail::localAccountUse(name)) {
        if (*use == SidTypeUser) return NERR_UserExists;
        if (*use == SidTypeGroup) return NERR_GroupExists;
        return ERROR_ALIAS_EXISTS;
    }
    return NERR_Success;
}

// A group name as the network functions take it: at most 256 characters, none of "\/[]:|<>+=;?*,
// nor a control character, and not ending in a period.
bool validGroupName(const std::u16string& name) {
    // For example, "Staff." fails for its final period, a 257-character name fails for its length,
    // and an empty name fails outright.
    if (name.empty() || name.size() > 256 || name.back() == u'.') return false;
    // Characters below 32 are the control characters, so "x\ty" fails, and so does "A,B".
    for (char16_t c : name)
        if (c < 32 || std::u16string(u"\"\\/[]:|<>+=;?*,").find(c) != std::u16string::npos) return false;
    return true;
}

// A network buffer holding `fixed` bytes of structure followed by the texts.
BYTE* netBuffer(std::size_t fixed, const std::vector<std::u16string>& texts, std::vector<char16_t*>& placed) {
    // Size example: with fixed 16 and texts "ab" and "c", the block is 16 + 3*2 + 2*2 = 26 bytes.
    std::size_t bytes = fixed;
    for (const auto& t : texts) bytes += (t.size() + 1) * sizeof(char16_t);
    // calloc zeroes the structure part, so any pointer the caller does not set reads as null.
    auto* block = static_cast<BYTE*>(std::calloc(1, bytes));
    // Each text is copied with its terminator right after the structure. Its address is appended
    // to `placed` in the order of `texts`, so an empty `placed` gets placed[i] matching texts[i].
    auto* at = reinterpret_cast<char16_t*>(block + fixed);
    for (const auto& t : texts) {
        std::memcpy(at, t.c_str(), (t.size() + 1) * sizeof(char16_t));
        placed.push_back(at);
        at += t.size() + 1;
    }
    // Recording the block is what lets NetApiBufferFree accept it; the structure and its texts are
    // given back as one block.
    netBuffers().insert(block);
    return block;
}

}  // namespace

std::size_t liveNetBuffers() { return netBuffers().size(); }

// Appends the group as given, without the name checks that NetLocalGroupAdd makes.
void addLocalGroup(const std::u16string& name, const std::u16string& comment, std::vector<std::u16string> members) {
    localGroups().groups.push_back({name, comment, std::move(members)});
}

// Returns a copy, so a later rename or comment change does not alter it.
std::optional<LocalGroup> localGroup(const std::u16string& name) {
    if (const LocalGroup* g = groupNamed(name)) return *g;
    return std::nullopt;
}

std::vector<std::u16string> localGroupNames() {
    std::vector<std::u16string> names;
    for (const auto& g : localGroups().groups) names.push_back(g.name);
    return names;
}

void denyLocalGroupChanges(bool denied) { localGroups().changesDenied = denied; }

}  // namespace sim

namespace win {

NET_API_STATUS NetGetDCName(const char16_t* serverName, const char16_t* domainName, BYTE** buffer) {
    // When detail::enter yields a value, that value is the status and nothing else is done.
    if (auto f = sim::detail::enter("NetGetDCName", domainName)) return static_cast<NET_API_STATUS>(*f);
    // A nonempty server name asks for a remote computer, which is refused; a null or empty one
    // means this computer.
    if (serverName && *serverName) return RPC_S_SERVER_UNAVAILABLE;
    auto controller = sim::detail::domainController(domainName);
    // The domain is looked up before the buffer is checked, so an unknown domain gives
    // NERR_DCNotFound even with a null buffer.
    if (!controller) return NERR_DCNotFound;
    if (!buffer) return ERROR_INVALID_PARAMETER;
    // For example, controller "DC1" gives "\\DC1".
    const std::u16string name = u"\\\\" + *controller;
    void* block = std::malloc((name.size() + 1) * sizeof(char16_t));
    std::memcpy(block, name.c_str(), (name.size() + 1) * sizeof(char16_t));
    sim::netBuffers().insert(block);
    *buffer = static_cast<BYTE*>(block);
    return NERR_Success;
}

NET_API_STATUS NetApiBufferFree(void* buffer) {
    if (auto f = sim::detail::enter("NetApiBufferFree")) return static_cast<NET_API_STATUS>(*f);
    if (buffer == nullptr) return NERR_Success;
    // A pointer this module did not hand out, or one already freed, gets ERROR_INVALID_PARAMETER
    // instead of being freed twice.
    if (sim::netBuffers().erase(buffer) == 0) return ERROR_INVALID_PARAMETER;
    std::free(buffer);
    return NERR_Success;
}

NET_API_STATUS NetLocalGroupGetInfo(const char16_t* serverName, const char16_t* groupName, DWORD level,
                                    BYTE** buffer) {
    if (auto f = sim::detail::enter("NetLocalGroupGetInfo", groupName)) return static_cast<NET_API_STATUS>(*f);
    if (serverName && *serverName) return RPC_S_SERVER_UNAVAILABLE;
    // Only level 0 (name) and level 1 (name and comment) are served.
    if (level > 1) return ERROR_INVALID_LEVEL;
    if (!groupName || !buffer) return ERROR_INVALID_PARAMETER;
    sim::LocalGroup found;
    // An added group is found before a built-in alias of the same name.
    if (const sim::LocalGroup* g = sim::groupNamed(groupName)) {
        found = *g;
    } else if (sim::detail::localAccountUse(groupName) == SidTypeAlias) {
        // The alias reports the caller's spelling of the name, and its comment stays empty.
        found.name = groupName;  // a built-in alias
    } else {
        return NERR_GroupNotFound;
    }
    std::vector<char16_t*> texts;
    if (level == 0) {
        BYTE* block = sim::netBuffer(sizeof(LOCALGROUP_INFO_0), {found.name}, texts);
        reinterpret_cast<LOCALGROUP_INFO_0*>(block)->lgrpi0_name = texts[0];
        *buffer = block;
    } else {
        // The name is placed before the comment, so texts[0] and texts[1] follow the list's order.
        BYTE* block = sim::netBuffer(sizeof(LOCALGROUP_INFO_1), {found.name, found.comment}, texts);
        auto* info = reinterpret_cast<LOCALGROUP_INFO_1*>(block);
        info->lgrpi1_name = texts[0];
        info->lgrpi1_comment = texts[1];
        *buffer = block;
    }
    return NERR_Success;
}

NET_API_STATUS NetLocalGroupSetInfo(const char16_t* serverName, const char16_t* groupName, DWORD level, BYTE* buffer,
                                    DWORD* parameterError) {
    if (auto f = sim::detail::enter("NetLocalGroupSetInfo", groupName)) return static_cast<NET_API_STATUS>(*f);
    if (serverName && *serverName) return RPC_S_SERVER_UNAVAILABLE;
    // Level 0 renames the group, level 1 sets its comment, and level 1002 passes just the comment
    // pointer.
    if (level != 0 && level != 1 && level != 1002) return ERROR_INVALID_LEVEL;
    if (!groupName || !buffer) return ERROR_INVALID_PARAMETER;
    // Denial is checked before the lookup, so with changes denied even an unknown group gives
    // ERROR_ACCESS_DENIED.
    if (sim::localGroups().changesDenied) return ERROR_ACCESS_DENIED;
    sim::LocalGroup* group = sim::groupNamed(groupName);
    if (!group) return ERROR_NO_SUCH_ALIAS;
    if (level == 0) {  // a new name; members and comment stay
        const auto* info = reinterpret_cast<const LOCALGROUP_INFO_0*>(buffer);
        // A null name pointer becomes empty text, which validGroupName rejects.
        const std::u16string name = info->lgrpi0_name ? info->lgrpi0_name : u"";
        if (!sim::validGroupName(name)) {
            if (parameterError) *parameterError = 0;
            return ERROR_INVALID_PARAMETER;
        }
        // A change of case only, such as "staff" to "Staff", skips the taken-name check, which
        // would otherwise find this same group.
        if (!sim::detail::iequal(name, group->name)) {
            if (NET_API_STATUS taken = sim::takenNameStatus(name)) return taken;
        }
        group->name = name;
    } else if (level == 1) {  // the name is ignored, the comment set
        const auto* info = reinterpret_cast<const LOCALGROUP_INFO_1*>(buffer);
        group->comment = info->lgrpi1_comment ? info->lgrpi1_comment : u"";
    } else {
        // Here the buffer is read as a single pointer to the comment text; a null pointer clears
        // the comment.
        const auto* comment = *reinterpret_cast<char16_t* const*>(buffer);
        group->comment = comment ? comment : u"";
    }
    return NERR_Success;
}

NET_API_STATUS NetLocalGroupAdd(const char16_t* serverName, DWORD level, BYTE* buffer, DWORD* parameterError) {
    const char16_t* name = nullptr;
    // The name is read before detail::enter so that it can be passed along. The name pointer comes
    // first in both level 0 and level 1 structures, so one read serves both.
    if (buffer && (level == 0 || level == 1)) name = *reinterpret_cast<char16_t* const*>(buffer);
    if (auto f = sim::detail::enter("NetLocalGroupAdd", name)) return static_cast<NET_API_STATUS>(*f);
    if (serverName && *serverName) return RPC_S_SERVER_UNAVAILABLE;
    if (level > 1) return ERROR_INVALID_LEVEL;
    if (!buffer) return ERROR_INVALID_PARAMETER;
    // Denial is checked after the level and buffer checks, so a bad level still gives
    // ERROR_INVALID_LEVEL.
    if (sim::localGroups().changesDenied) return ERROR_ACCESS_DENIED;
    const std::u16string text = name ? name : u"";
    if (!sim::validGroupName(text)) {
        if (parameterError) *parameterError = 0;
        return ERROR_INVALID_PARAMETER;
    }
    // For example, an existing group "Staff" makes an add of "STAFF" fail with ERROR_ALIAS_EXISTS.
    if (NET_API_STATUS taken = sim::takenNameStatus(text)) return taken;
    const char16_t* comment = level == 1 ? reinterpret_cast<const LOCALGROUP_INFO_1*>(buffer)->lgrpi1_comment : nullptr;
    // Level 0 carries no comment, so the group starts with an empty comment and with no members.
    sim::addLocalGroup(text, comment ? comment : u"");
    return NERR_Success;
}

}  // namespace win
