// What the voices' input history of one input channel costs to keep: one second of white noise
// written in 128-sample blocks at each rate. The time of one iteration is the cost per channel and
// second of audio.
#include "bv/plugin/audio/PitchShiftReader.h"
#include "bv/plugin/audio/VoiceInputHistory.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{
void historyForOneSecond(benchmark::State& state)
{
    const int64_t rate = state.range(0);
    constexpr int64_t blockSize = 128;
    bv::plugin::audio::PitchShiftReader reader(24.0, 1);
    reader.prepare(rate, blockSize);
    bv::plugin::audio::VoiceInputHistory history;
    history.prepare(rate, blockSize, rate, rate);
    std::vector<double> input(static_cast<size_t>(blockSize));
    uint64_t noise = 88172645463325252ull;
    for (auto& x : input)
    {
        noise ^= noise << 13;
        noise ^= noise >> 7;
        noise ^= noise << 17;
        x = static_cast<double>(noise >> 11) / 9007199254740992.0 - 0.5;
    }
    for (auto _ : state)
        for (int64_t b = 0; b < rate / blockSize; ++b)
            history.write(input.data(), blockSize);
    state.counters["bytes"] = static_cast<double>(history.getBytes());
}
} // namespace

BENCHMARK(historyForOneSecond)->Arg(44100)->Arg(48000)->Arg(96000)->Arg(192000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
