// RemoveProtkBlocks on a protk.dat of N other add-ins followed by N blocks of
// ours: the time per block should not grow with the file.
#include <benchmark/benchmark.h>

#include <string>

#include "ptc_connector/protk_dat.h"
#include "sim/sim.h"

namespace {

const std::u16string kPath = u"C:\\Creo\\text\\protk.dat";

std::string others(int blocks) {
    std::string text;
    for (int i = 0; i < blocks; ++i)
        text += "name OTHER" + std::to_string(i) + "\r\nexec_file C:\\Other\\other.dll\r\nend\r\n";
    return text;
}

std::string ours(int blocks) {
    std::string text;
    for (int i = 0; i < blocks; ++i)
        text += "name KESTROVANE\r\nstartup dll\r\nexec_file D:\\Vault32\\FileFormats\\Kestrovane.dll\r\n"
                "text_dir D:\\Vault32\\FileFormats\r\ndelay_start false\r\nallow_stop true\r\nrevision Wildfire\r\n"
                "end\r\n";
    return text;
}

void RemoveProtkBlocksBench(benchmark::State& state) {
    const int blocks = static_cast<int>(state.range(0));
    sim::reset();
    const MSIHANDLE session = sim::newSession();
    const std::string before = others(blocks) + ours(blocks);
    // The simulator's call log would grow with every piece read.
    sim::recordCalls(false);
    for (auto _ : state) {
        state.PauseTiming();
        sim::fsWriteFile(kPath, before);
        state.ResumeTiming();
        RemoveProtkBlocks(session, kPath);
    }
    sim::recordCalls(true);
    if (sim::fsReadFile(kPath) != others(blocks)) state.SkipWithError("the blocks were not cut");
    state.counters["time_per_block"] =
        benchmark::Counter(blocks, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    sim::reset();
}

BENCHMARK(RemoveProtkBlocksBench)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
