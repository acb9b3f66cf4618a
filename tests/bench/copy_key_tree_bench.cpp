// CopyKeyTree on generated trees: time per key and registry calls per value.
// The cost per key should not grow with the tree.
#include <benchmark/benchmark.h>

#include <string>

#include "sim/sim.h"
#include "upgrade/registry_tree.h"
#include "win/win.h"

namespace {

constexpr int kFanOut = 10;
constexpr int kValuesPerKey = 4;
const std::u16string kOld = u"Software\\Old";

std::u16string number(int n) {
    std::u16string s;
    do {
        s.insert(s.begin(), static_cast<char16_t>(u'0' + n % 10));
        n /= 10;
    } while (n);
    return s;
}

void addKey(const std::u16string& path, int i) {
    sim::regSetString(HKEY_CURRENT_USER, path, u"Name", u"value of key " + number(i));
    sim::regSetDword(HKEY_CURRENT_USER, path, u"Number", static_cast<DWORD>(i));
    sim::regSetValue(HKEY_CURRENT_USER, path, u"Binary", REG_BINARY, {1, 2, 3, 4, 5, 6, 7, 8});
    sim::regSetValue(HKEY_CURRENT_USER, path, u"List", REG_MULTI_SZ, sim::utf16Bytes(std::u16string(u"one\0two\0", 8)));
}

// Key i and its descendants below `path`; key i holds keys 10i+1 to 10i+10.
void generateFrom(const std::u16string& path, int i, int keys) {
    addKey(path, i);
    for (int c = kFanOut * i + 1; c <= kFanOut * i + kFanOut && c < keys; ++c)
        generateFrom(path + u"\\Key" + number(c), c, keys);
}

// `keys` keys below kOld (kOld itself included), each with a string, a
// number, a binary and a multi-string value.
void generate(int keys) { generateFrom(kOld, 0, keys); }

std::size_t registryCalls() {
    std::size_t n = 0;
    for (const auto& c : sim::calls())
        if (c.fn.compare(0, 3, "Reg") == 0) ++n;
    return n;
}

void CopyKeyTreeBench(benchmark::State& state) {
    const int keys = static_cast<int>(state.range(0));
    sim::reset();
    generate(keys);
    const char16_t* target = u"Software\\New\\Tree";
    // The simulator's call log would grow by millions of entries: it is off
    // while the copy is timed, and one untimed copy counts the calls.
    sim::recordCalls(false);
    for (auto _ : state) {
        if (CopyKeyTree(HKEY_CURRENT_USER, kOld.c_str(), target) != ERROR_SUCCESS) state.SkipWithError("copy failed");
        state.PauseTiming();
        win::SHDeleteKeyW(HKEY_CURRENT_USER, u"Software\\New");
        state.ResumeTiming();
    }
    sim::recordCalls(true);
    sim::clearCalls();
    CopyKeyTree(HKEY_CURRENT_USER, kOld.c_str(), target);
    const double values = static_cast<double>(keys) * kValuesPerKey;
    state.counters["reg_calls_per_value"] = static_cast<double>(registryCalls()) / values;
    state.counters["time_per_key"] =
        benchmark::Counter(keys, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    sim::reset();
}

BENCHMARK(CopyKeyTreeBench)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
