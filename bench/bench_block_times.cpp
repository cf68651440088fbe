// The time of every block of the voice effect from a start, as a host meets it in an offline render
// running as fast as it can: 200 voices (Multipitch, 8 x 25) from a stereo input at 48 kHz into
// Stereo, 7.1.4 and binaural, blocks of 64 and 128 samples, and from 2, 12 and 24-channel inputs
// (Stereo, 7.1.4, NHK 22.2) at 48 and 96 kHz into Stereo; each from a prepare (a newly built effect)
// and from a transport jump (the reset the product processor runs, after the rings have filled), over
// 7 s of audio.
//
// A host gives every block the same budget (block size / rate), so what counts is the distribution:
// median, 99th and 99.9th percentile and worst block, in microseconds, the worst and the first block
// against the median and the blocks over twice the median; the mean of the first second against the
// steady mean (the blocks from 5.5 s on, when the rings hold a whole history); and the blocks over
// budget. Each case runs --repeats times (3 unless told) and each block counts its least time over the
// repeats: the same state renders the same work in every repeat, so this takes out the noise of a
// shared machine without hiding any work. --profile also prints the mean of every 0.1 s of the first
// second. prepare_ms is the effect's prepare, the least over the repeats (from a jump, the one
// prepare).
//
// Each block also counts the minor page faults the thread took in it (the kernel mapping a page at its
// first touch), the most of any repeat: minor_faults is their sum, fault_blocks the blocks that took
// any, and p999_faults the mean count of the blocks at or above the 99.9th percentile of time.
// --profile also prints the slowest blocks with their faults. Each block also counts the times the
// kernel took the thread off its core (involuntary context switches) in the run that gave its least
// time: over_2x_switched is how many of the blocks over twice the median were; each case also gives
// the machine's huge-page and compaction events while it ran (/proc/vmstat: thp_*, compact_*).
//
// firstSeconds is Basic (4 voices, the default ensemble) from a prepare, over 12 s of audio: the block
// calls' time per second of audio over the first 4 s against that from 7 s on (the longest ring's first
// pass is 6 s), with the faults, for 2 and 24-channel inputs at 48 and 96 kHz.
#include "VoiceEffectBench.h"
#include "bv/test/PageFaultCounter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <numeric>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace
{
using bv::plugin::audio::render::RenderFormat;
using bv::velmora::audio::PluginMode;
using bv::velmora::plugin::ParameterId;
using Clock = std::chrono::steady_clock;

constexpr double runSeconds = 7.0;
constexpr double steadyFromSeconds = 5.5;

int repeats = 3;
bool profile = false;

// The times the kernel took this thread off its core for another (its time slice ran out or a thread
// of higher priority woke).
long involuntarySwitches()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nivcsw;
}

// The system's counters of huge pages made and split and of memory compacted (/proc/vmstat), for the
// whole machine: what changed while a case ran.
struct MemoryEvents
{
    static constexpr const char* names[] = {"thp_fault_alloc", "thp_collapse_alloc", "thp_split_pmd", "compact_stall",
                                            "compact_migrate_scanned"};
    long counts[std::size(names)] = {};

    static MemoryEvents now()
    {
        MemoryEvents events;
        if (std::FILE* file = std::fopen("/proc/vmstat", "r"))
        {
            char name[128];
            long value = 0;
            while (std::fscanf(file, "%127s %ld", name, &value) == 2)
                for (size_t k = 0; k < std::size(names); ++k)
                    if (std::strcmp(name, names[k]) == 0)
                        events.counts[k] = value;
            std::fclose(file);
        }
        return events;
    }
    void since(const MemoryEvents& before, benchmark::State& state) const
    {
        for (size_t k = 0; k < std::size(names); ++k)
            state.counters[names[k]] = static_cast<double>(counts[k] - before.counts[k]);
    }
};

struct Output
{
    RenderFormat format;
    const char* name;
};
const Output outputs[] = {
    {RenderFormat::StereoVBAP, "Stereo"}, {RenderFormat::M7_1_4, "7.1.4"}, {RenderFormat::Binaural, "Binaural"}};
// The inputs, by their channel count.
const Output inputs[] = {
    {RenderFormat::StereoVBAP, "2 in"}, {RenderFormat::M7_1_4, "12 in"}, {RenderFormat::M22_2, "24 in"}};

// Multipitch, 8 x 25 voices, at the given delay range, or another mode.
struct Rig
{
    Rig(RenderFormat output, int64_t blockSize, double delayMilliseconds, RenderFormat input, int64_t rate,
        PluginMode mode = PluginMode::Multipitch)
        : bench(mode, blockSize, output, input, rate)
    {
        bench.set(ParameterId::delay, delayMilliseconds);
    }

    // Each block's time in microseconds, the least of this run and those before, the page faults it
    // took, the most of this run and those before, and the involuntary context switches of the run
    // that gave its least time.
    void run(std::vector<double>& least, std::vector<long>& faults, std::vector<long>& switches)
    {
        faults.resize(least.size(), 0);
        switches.resize(least.size(), 0);
        for (size_t b = 0; b < least.size(); ++b)
        {
            bench.writeInput();
            const bv::test::PageFaultCounter counter;
            const long switchesBefore = involuntarySwitches();
            const auto begin = Clock::now();
            bench.process();
            const auto end = Clock::now();
            const long switched = involuntarySwitches() - switchesBefore;
            faults[b] = std::max(faults[b], static_cast<long>(counter.count()));
            benchmark::DoNotOptimize(bench.firstOutputSample());
            const double time = std::chrono::duration<double, std::micro>(end - begin).count();
            if (time < least[b])
            {
                least[b] = time;
                switches[b] = switched;
            }
        }
    }

    VoiceEffectBench bench;
};

// The blocks that hold the first seconds of audio at a rate.
size_t blocksIn(double seconds, int64_t sampleRate, int64_t blockSize)
{
    return static_cast<size_t>(std::ceil(seconds * static_cast<double>(sampleRate) / static_cast<double>(blockSize)));
}

double percentile(const std::vector<double>& sorted, double fraction)
{
    const auto rank = static_cast<size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
    return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}

double mean(const std::vector<double>& times, size_t from, size_t to)
{
    to = std::min(to, times.size());
    if (from >= to)
        return 0.0;
    return std::accumulate(times.begin() + static_cast<std::ptrdiff_t>(from),
                           times.begin() + static_cast<std::ptrdiff_t>(to), 0.0) /
           static_cast<double>(to - from);
}

void blockTimes(benchmark::State& state)
{
    const Output& output = outputs[state.range(0)];
    const int64_t blockSize = state.range(1);
    const bool fromJump = state.range(2) != 0;
    const auto delayMilliseconds = static_cast<double>(state.range(3));
    const Output& input = inputs[state.range(4)];
    const int64_t sampleRate = 1000 * state.range(5);
    const size_t blocks = blocksIn(runSeconds, sampleRate, blockSize);

    std::vector<double> least(blocks, std::numeric_limits<double>::infinity());
    std::vector<long> faults;
    std::vector<long> switches;
    double prepareMilliseconds = std::numeric_limits<double>::infinity();
    const MemoryEvents eventsBefore = MemoryEvents::now();
    for (auto _ : state)
    {
        if (fromJump)
        {
            Rig rig(output.format, blockSize, delayMilliseconds, input.format, sampleRate);
            prepareMilliseconds = rig.bench.getPrepareMilliseconds();
            std::vector<double> unused(blocks, 0.0);
            std::vector<long> unusedFaults;
            std::vector<long> unusedSwitches;
            rig.run(unused, unusedFaults, unusedSwitches);
            for (int r = 0; r < repeats; ++r)
            {
                rig.bench.jumpToStart();
                rig.run(least, faults, switches);
            }
        }
        else
        {
            for (int r = 0; r < repeats; ++r)
            {
                Rig rig(output.format, blockSize, delayMilliseconds, input.format, sampleRate);
                prepareMilliseconds = std::min(prepareMilliseconds, rig.bench.getPrepareMilliseconds());
                rig.run(least, faults, switches);
            }
        }
    }
    MemoryEvents::now().since(eventsBefore, state);

    std::vector<double> sorted = least;
    std::sort(sorted.begin(), sorted.end());
    const double budget = 1e6 * static_cast<double>(blockSize) / static_cast<double>(sampleRate);
    const double median = percentile(sorted, 0.5);
    const double firstSecond = mean(least, 0, blocksIn(1.0, sampleRate, blockSize));
    const double steady = mean(least, blocksIn(steadyFromSeconds, sampleRate, blockSize), blocks);
    state.counters["median_us"] = median;
    state.counters["p99_us"] = percentile(sorted, 0.99);
    state.counters["p999_us"] = percentile(sorted, 0.999);
    state.counters["worst_us"] = sorted.back();
    state.counters["first_s_mean_us"] = firstSecond;
    state.counters["steady_mean_us"] = steady;
    state.counters["first_vs_steady"] = steady > 0.0 ? firstSecond / steady : 0.0;
    state.counters["p999_vs_median"] = median > 0.0 ? percentile(sorted, 0.999) / median : 0.0;
    state.counters["worst_vs_median"] = median > 0.0 ? sorted.back() / median : 0.0;
    state.counters["first_vs_median"] = median > 0.0 ? least.front() / median : 0.0;
    state.counters["over_2x_median"] =
        static_cast<double>(std::count_if(least.begin(), least.end(), [median](double t) { return t > 2.0 * median; }));
    long slowSwitched = 0;
    for (size_t b = 0; b < blocks; ++b)
        slowSwitched += least[b] > 2.0 * median && switches[b] > 0 ? 1 : 0;
    // Of the blocks over twice the median, those taken off their core in the run that gave their time.
    state.counters["over_2x_switched"] = static_cast<double>(slowSwitched);
    state.counters["switches"] = static_cast<double>(std::accumulate(switches.begin(), switches.end(), 0L));
    state.counters["prepare_ms"] = prepareMilliseconds;
    state.counters["over_budget"] =
        static_cast<double>(std::count_if(least.begin(), least.end(), [budget](double t) { return t > budget; }));
    const double p999 = percentile(sorted, 0.999);
    long slowFaults = 0;
    long slowBlocks = 0;
    for (size_t b = 0; b < blocks; ++b)
        if (least[b] >= p999)
        {
            slowFaults += faults[b];
            ++slowBlocks;
        }
    state.counters["minor_faults"] = static_cast<double>(std::accumulate(faults.begin(), faults.end(), 0L));
    state.counters["fault_blocks"] =
        static_cast<double>(std::count_if(faults.begin(), faults.end(), [](long f) { return f > 0; }));
    state.counters["p999_faults"] = static_cast<double>(slowFaults) / static_cast<double>(std::max(slowBlocks, 1L));
    state.SetLabel(std::string(input.name) + " at " + std::to_string(sampleRate / 1000) + " kHz to " + output.name +
                   (fromJump ? ", from a jump" : ", from a prepare"));

    if (profile)
    {
        std::printf("%s at %lld kHz to %s, %lld, %s, delay %g ms: mean per 0.1 s of the first second (us):", input.name,
                    static_cast<long long>(sampleRate / 1000), output.name, static_cast<long long>(blockSize),
                    fromJump ? "jump" : "prepare", delayMilliseconds);
        for (int tenth = 0; tenth < 10; ++tenth)
            std::printf(" %.1f", mean(least, blocksIn(0.1 * tenth, sampleRate, blockSize),
                                      blocksIn(0.1 * (tenth + 1), sampleRate, blockSize)));
        std::printf("; steady %.1f\n", steady);
        std::vector<size_t> order(blocks);
        std::iota(order.begin(), order.end(), size_t{0});
        const size_t shown = std::min<size_t>(blocks, 12);
        std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(shown), order.end(),
                          [&least](size_t a, size_t b) { return least[a] > least[b]; });
        std::printf("  slowest blocks (block: us, faults, involuntary switches):");
        for (size_t i = 0; i < shown; ++i)
            std::printf(" %zu: %.0f, %ld, %ld;", order[i], least[order[i]], faults[order[i]], switches[order[i]]);
        std::printf("\n");
    }
}

// Basic from a prepare: the block calls' time per second of audio, the first 4 s against the steady.
void firstSeconds(benchmark::State& state)
{
    const Output& input = inputs[state.range(0)];
    const int64_t sampleRate = 1000 * state.range(1);
    const int64_t blockSize = state.range(2);
    const size_t blocks = blocksIn(12.0, sampleRate, blockSize);
    std::vector<double> least(blocks, std::numeric_limits<double>::infinity());
    std::vector<long> faults;
    std::vector<long> switches;
    double prepareMilliseconds = std::numeric_limits<double>::infinity();
    const MemoryEvents eventsBefore = MemoryEvents::now();
    for (auto _ : state)
        for (int r = 0; r < repeats; ++r)
        {
            Rig rig(RenderFormat::StereoVBAP, blockSize, 100.0, input.format, sampleRate, PluginMode::Basic);
            prepareMilliseconds = std::min(prepareMilliseconds, rig.bench.getPrepareMilliseconds());
            rig.run(least, faults, switches);
        }
    MemoryEvents::now().since(eventsBefore, state);
    const auto perSecond = [&](double from, double to)
    {
        const size_t first = blocksIn(from, sampleRate, blockSize);
        const size_t last = std::min(blocksIn(to, sampleRate, blockSize), blocks);
        const double seconds =
            static_cast<double>(last - first) * static_cast<double>(blockSize) / static_cast<double>(sampleRate);
        return 1e-6 *
               std::accumulate(least.begin() + static_cast<std::ptrdiff_t>(first),
                               least.begin() + static_cast<std::ptrdiff_t>(last), 0.0) /
               seconds;
    };
    const double firstFour = perSecond(0.0, 4.0);
    const double steady = perSecond(7.0, 12.0);
    state.counters["first_4s_per_s"] = firstFour;
    state.counters["steady_per_s"] = steady;
    state.counters["first_4s_vs_steady"] = steady > 0.0 ? firstFour / steady : 0.0;
    std::vector<double> sorted = least;
    std::sort(sorted.begin(), sorted.end());
    const double median = percentile(sorted, 0.5);
    state.counters["worst_vs_median"] = median > 0.0 ? sorted.back() / median : 0.0;
    state.counters["first_vs_median"] = median > 0.0 ? least.front() / median : 0.0;
    state.counters["minor_faults"] = static_cast<double>(std::accumulate(faults.begin(), faults.end(), 0L));
    state.counters["fault_blocks"] =
        static_cast<double>(std::count_if(faults.begin(), faults.end(), [](long f) { return f > 0; }));
    state.counters["prepare_ms"] = prepareMilliseconds;
    state.SetLabel(std::string(input.name) + " at " + std::to_string(sampleRate / 1000) + " kHz, Basic");
}

void arguments(benchmark::internal::Benchmark* benchmark)
{
    for (int64_t format = 0; format < 3; ++format)
        for (const int64_t block : {64, 128})
            for (const int64_t jump : {0, 1})
                benchmark->Args({format, block, jump, 100, 0, 48});
    // The longest delay range reaches a whole second back.
    benchmark->Args({0, 64, 0, 1000, 0, 48});
    benchmark->Args({0, 64, 1, 1000, 0, 48});
    // Multichannel inputs, whose histories are 12 and 24 times a channel's.
    for (int64_t input = 0; input < 3; ++input)
        for (const int64_t kilohertz : {48, 96})
            for (const int64_t jump : {0, 1})
                if (input > 0 || kilohertz > 48)
                    benchmark->Args({0, 128, jump, 100, input, kilohertz});
    benchmark->ArgNames({"format", "block", "jump", "delay_ms", "input", "khz"});
}

void firstSecondsArguments(benchmark::internal::Benchmark* benchmark)
{
    for (const int64_t input : {0, 2})
        for (const int64_t kilohertz : {48, 96})
            benchmark->Args({input, kilohertz, 512});
    benchmark->ArgNames({"input", "khz", "block"});
}
} // namespace

BENCHMARK(blockTimes)->Apply(arguments)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(firstSeconds)->Apply(firstSecondsArguments)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char** argv)
{
    // Our own flags first; Google Benchmark takes the rest.
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i)
    {
        if (std::strncmp(argv[i], "--repeats=", 10) == 0)
            repeats = std::max(1, std::atoi(argv[i] + 10));
        else if (std::strcmp(argv[i], "--profile") == 0)
            profile = true;
        else
            rest.push_back(argv[i]);
    }
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
