// Control of the simulated Windows that the host unit tests run against.
//
// The simulator stands in for the platform behind the win:: seam on the Linux
// host. Tests use this interface to lay out a machine (registry, environment,
// installer session), to make any simulated call fail, and to read what the
// code under test did (calls made, messages sent, handles left open).
//
// A fresh machine (after reset()) is 64-bit Windows running the helpers as a
// 32-bit process, as the shipping 32-bit libraries normally run: without a view
// flag, HKEY_LOCAL_MACHINE\Software is the 32-bit view (Software\Wow6432Node).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "win/types.h"

namespace sim {

// Forget everything: registry, environment, sessions, handles, faults, calls.
void reset();

// ---------------------------------------------------------------- calls and faults

struct Call {
    std::string fn;       // simulated function name, e.g. "RegOpenKeyExW"
    std::u16string arg;   // its chief text argument (subkey, value or property name), if any
};
const std::vector<Call>& calls();
std::size_t callCount(const std::string& fn);
void clearCalls();
// Whether calls are kept in the log (on after reset()); faults apply either way.
// Long runs such as benchmarks turn it off.
void recordCalls(bool on);

// A fault makes matching calls answer `status` without doing anything. A call
// matches when its function name is `fn` and, if `arg` is set, its chief text
// argument equals it (case-insensitively). With nth > 0 only the nth matching
// call (counted from when the fault was added) fails; otherwise every one does.
// For calls that answer a handle or a count, any non-zero status makes them
// answer 0.
struct Fault {
    std::string fn;
    std::optional<std::u16string> arg;
    int nth = 0;
    std::int64_t status = 0;
};
void addFault(Fault fault);
inline void failCall(const std::string& fn, std::int64_t status) { addFault({fn, std::nullopt, 0, status}); }
inline void failCallWithArg(const std::string& fn, std::u16string arg, std::int64_t status) {
    addFault({fn, std::move(arg), 0, status});
}
inline void failNthCall(const std::string& fn, int nth, std::int64_t status) { addFault({fn, std::nullopt, nth, status}); }

// ---------------------------------------------------------------- machine

// 64-bit or 32-bit Windows, and whether the helpers run as a 32-bit process.
void setMachine(bool windows64, bool process32);
bool windows64();
bool process32();

// ---------------------------------------------------------------- registry
//
// The setup helpers below address keys by their physical path below a root
// (HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_CLASSES_ROOT, HKEY_USERS): no view
// redirection applies, so the 32-bit view of HKLM\Software is written as
// "Software\\Wow6432Node\\...". Missing keys on the way are created.

struct RegValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

void regCreateKey(HKEY root, const std::u16string& path);
void regSetValue(HKEY root, const std::u16string& path, const std::u16string& name, DWORD type,
                 std::vector<BYTE> data);
// REG_SZ (or the given string type) with its terminator.
void regSetString(HKEY root, const std::u16string& path, const std::u16string& name, const std::u16string& text,
                  DWORD type = REG_SZ);
void regSetDword(HKEY root, const std::u16string& path, const std::u16string& name, DWORD value);
bool regKeyExists(HKEY root, const std::u16string& path);
std::optional<RegValue> regValue(HKEY root, const std::u16string& path, const std::u16string& name);
// The text of a string value up to its first 0 character, if the value exists.
std::optional<std::u16string> regString(HKEY root, const std::u16string& path, const std::u16string& name);
std::vector<std::u16string> regValueNames(HKEY root, const std::u16string& path);
std::vector<std::u16string> regSubKeyNames(HKEY root, const std::u16string& path);
// Access rights in `denied` are refused to every open or create of the key.
void regDenyAccess(HKEY root, const std::u16string& path, REGSAM denied);
// Registry handles opened through the seam and not yet closed.
std::size_t openRegHandles();

// Bytes of a UTF-16 text, with or without its terminator.
std::vector<BYTE> utf16Bytes(const std::u16string& text, bool terminator = true);

// ---------------------------------------------------------------- environment

void setEnv(const std::u16string& name, const std::u16string& value);
void unsetEnv(const std::u16string& name);

// The computer name that GetComputerNameW answers ("TESTPC"); none makes it fail.
void setComputerName(std::optional<std::u16string> name);
// The name by which this computer's accounts know it (TESTPC while GetComputerNameW is made to fail).
std::u16string computerName();
// What GetLastError answers next.
void setLastError(DWORD code);
std::optional<std::u16string> envValue(const std::u16string& name);

// ---------------------------------------------------------------- installer session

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

// ---------------------------------------------------------------- COM task allocator

// Blocks from CoTaskMemAlloc not yet given back.
std::size_t liveTaskMemBlocks();

// ---------------------------------------------------------------- for simulator modules

namespace detail {
// Records the call and answers the status of a matching fault, if any.
std::optional<std::int64_t> enter(const char* fn, const char16_t* arg = nullptr);
// Registers a function that reset() runs.
struct ResetHook {
    explicit ResetHook(std::function<void()> fn);
};
std::u16string fold(const std::u16string& s);  // case folding for case-insensitive names
bool iequal(const std::u16string& a, const std::u16string& b);
}  // namespace detail

}  // namespace sim
