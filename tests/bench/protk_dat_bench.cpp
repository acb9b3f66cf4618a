// RemoveProtkBlocks on protk.dat files of N blocks: the time per block should
// not grow with the file. tests/bench/flat_cost.py checks that it does not.
#include <benchmark/benchmark.h>

#include <string>

#include "ptc_connector/protk_dat.h"
#include "sim/sim.h"

namespace {

const std::u16string kPath = u"C:\\Creo\\text\\protk.dat";

std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

std::string others(int blocks) {
    std::string text;
    for (int i = 0; i < blocks; ++i)
        text += "name OTHER" + std::to_string(i) + "\r\nexec_file C:\\Other\\other.dll\r\nend\r\n";
    return text;
}

std::string ours(int blocks) {
    return repeated("name KESTROVANE\r\nstartup dll\r\nexec_file D:\\Vault32\\FileFormats\\Kestrovane.dll\r\n"
                    "text_dir D:\\Vault32\\FileFormats\r\ndelay_start false\r\nallow_stop true\r\nrevision Wildfire\r\n"
                    "end\r\n",
                    blocks);
}

// Cuts `before` over and over; `after` is what the file must hold then.
void cutBlocks(benchmark::State& state, const std::string& before, const std::string& after) {
    const int blocks = static_cast<int>(state.range(0));
    sim::reset();
    const MSIHANDLE session = sim::newSession();
    // The simulator's call log would grow with every piece read.
    sim::recordCalls(false);
    for (auto _ : state) {
        state.PauseTiming();
        sim::fsWriteFile(kPath, before);
        state.ResumeTiming();
        RemoveProtkBlocks(session, kPath);
    }
    sim::recordCalls(true);
    if (sim::fsReadFile(kPath) != after) state.SkipWithError("the blocks were not cut");
    state.counters["time_per_block"] =
        benchmark::Counter(blocks, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    sim::reset();
}

// N other add-ins followed by N blocks of ours.
void RemoveProtkBlocksBench(benchmark::State& state) {
    const int blocks = static_cast<int>(state.range(0));
    cutBlocks(state, others(blocks) + ours(blocks), others(blocks));
}

// Blocks of ours that begin inside a line, so that no name line follows any
// of them: each cut must not look for one all the way to the end again.
void NoNameLineFollowsBench(benchmark::State& state) {
    const int blocks = static_cast<int>(state.range(0));
    cutBlocks(state, repeated("x name KESTROVANE\r\nend\r\n", blocks), repeated("x ", blocks));
}

BENCHMARK(RemoveProtkBlocksBench)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(NoNameLineFollowsBench)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
