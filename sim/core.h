// The core of the simulated Windows that the host unit tests run against: a
// fresh machine, the log of simulated calls and the faults a test injects.
//
// The simulator stands in for the platform behind the win:: seam on the Linux
// host: one implementation file and one control header per seam header (the
// registry in sim/registry.cpp and sim/registry.h, ...), state that several of
// its files share in sim/state/. Tests include sim/sim.h, which brings every
// control header.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "win/types.h"

namespace sim {

// Forget everything: registry, environment, sessions, handles, faults, calls.
void reset();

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
// answer 0. With `raise` set, a matching call throws what `raise` throws in
// place of answering (see throwing()), as an allocation inside the call could.
// A function the simulator does not simulate is refused
// (std::invalid_argument): such a fault would never fire.
struct Fault {
    std::string fn;
    std::optional<std::u16string> arg;
    int nth = 0;
    std::int64_t status = 0;
    std::function<void()> raise = nullptr;
};
void addFault(Fault fault);
inline void failCall(const std::string& fn, std::int64_t status) { addFault({fn, std::nullopt, 0, status}); }
inline void failCallWithArg(const std::string& fn, std::u16string arg, std::int64_t status) {
    addFault({fn, std::move(arg), 0, status});
}
inline void failNthCall(const std::string& fn, int nth, std::int64_t status) { addFault({fn, std::nullopt, nth, status}); }
// The `raise` of a fault that throws a copy of `exception`, of any type.
template <typename Exception>
std::function<void()> throwing(Exception exception) {
    return [exception] { throw exception; };
}

// Whether a simulated function is working on memory of its own (its copies of
// the caller's texts, its stores): what it frees then is the platform's, not
// the caller's, and tests that look for the caller's secrets in freed memory
// leave it out.
bool simulatorAtWork();

// For simulator modules.
namespace detail {
// Marks a simulated function's work on memory of its own while it lives.
struct AtWork {
    AtWork();
    ~AtWork();
    AtWork(const AtWork&) = delete;
    AtWork& operator=(const AtWork&) = delete;
};
// Records the call and answers the status of a matching fault, if any.
std::optional<std::int64_t> enter(const char* fn, const char16_t* arg = nullptr);
// Names the functions a simulator module simulates: faults may name only these.
struct SimulatedFunctions {
    SimulatedFunctions(std::initializer_list<const char*> names);
};
// Registers a function that reset() runs.
struct ResetHook {
    explicit ResetHook(std::function<void()> fn);
};
std::u16string fold(const std::u16string& s);  // case folding for case-insensitive names
bool iequal(const std::u16string& a, const std::u16string& b);
}  // namespace detail

}  // namespace sim
