// Call log, fault injection and reset of the simulated Windows.
#include <algorithm>
#include <set>
#include <stdexcept>

#include "sim/core.h"

namespace sim {
namespace {

struct FaultState {
    Fault fault;
    int seen = 0;
};

struct CoreState {
    std::vector<Call> calls;
    std::vector<FaultState> faults;
    bool recording = true;
};

CoreState& core() {
    static CoreState state;
    return state;
}

std::set<std::string>& simulatedFunctions() {
    static std::set<std::string> names;
    return names;
}

std::vector<std::function<void()>>& hooks() {
    static std::vector<std::function<void()>> list;
    return list;
}

int atWork = 0;

}  // namespace

bool simulatorAtWork() { return atWork > 0; }

namespace detail {

AtWork::AtWork() { ++atWork; }
AtWork::~AtWork() { --atWork; }

ResetHook::ResetHook(std::function<void()> fn) { hooks().push_back(std::move(fn)); }

SimulatedFunctions::SimulatedFunctions(std::initializer_list<const char*> names) {
    for (const char* name : names) simulatedFunctions().insert(name);
}

std::u16string fold(const std::u16string& s) {
    std::u16string out(s);
    for (auto& c : out) {
        if (c >= u'a' && c <= u'z') {
            c = static_cast<char16_t>(c - 0x20);
        } else if (c >= 0xE0 && c <= 0xFE && c != 0xF7) {
            c = static_cast<char16_t>(c - 0x20);
        }
    }
    return out;
}

bool iequal(const std::u16string& a, const std::u16string& b) { return fold(a) == fold(b); }

std::optional<std::int64_t> enter(const char* fn, const char16_t* arg) {
    AtWork own;
    auto& st = core();
    std::u16string text = arg ? std::u16string(arg) : std::u16string();
    if (st.recording) st.calls.push_back({fn, text});
    for (auto& f : st.faults) {
        if (f.fault.fn != fn) continue;
        if (f.fault.arg && !iequal(*f.fault.arg, text)) continue;
        ++f.seen;
        if (f.fault.nth > 0 && f.seen != f.fault.nth) continue;
        if (f.fault.raise) f.fault.raise();
        return f.fault.status;
    }
    return std::nullopt;
}

}  // namespace detail

void reset() {
    core() = CoreState{};
    for (auto& hook : hooks()) hook();
}

const std::vector<Call>& calls() { return core().calls; }

std::size_t callCount(const std::string& fn) {
    const auto& c = core().calls;
    return static_cast<std::size_t>(std::count_if(c.begin(), c.end(), [&](const Call& x) { return x.fn == fn; }));
}

void clearCalls() { core().calls.clear(); }

void recordCalls(bool on) { core().recording = on; }

void addFault(Fault fault) {
    if (simulatedFunctions().count(fault.fn) == 0)
        throw std::invalid_argument("the simulator has no function " + fault.fn + " to fail");
    core().faults.push_back({std::move(fault), 0});
}

std::vector<BYTE> utf16Bytes(const std::u16string& text, bool terminator) {
    std::vector<BYTE> out;
    for (char16_t c : text) {
        out.push_back(static_cast<BYTE>(c & 0xFF));
        out.push_back(static_cast<BYTE>(c >> 8));
    }
    if (terminator) {
        out.push_back(0);
        out.push_back(0);
    }
    return out;
}

}  // namespace sim
