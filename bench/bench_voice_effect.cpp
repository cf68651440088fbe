// The whole voice effect for one second of audio at 48 kHz: 200 voices (Multipitch, 8 x 25) or 100
// (Detune), blocks of 64, 128 and 512 samples, into StereoVBAP, 7.1.4, third-order ambisonics and
// binaural. core_share_percent is the share of one core that one second of audio costs.
#include "VoiceEffectBench.h"

#include <benchmark/benchmark.h>

namespace
{
using bv::plugin::audio::render::RenderFormat;
using bv::velmora::audio::PluginMode;

const RenderFormat outputFormats[] = {RenderFormat::StereoVBAP, RenderFormat::M7_1_4,
                                      RenderFormat::AmbisonicsThirdOrder, RenderFormat::Binaural};

void voiceEffect(benchmark::State& state)
{
    const int64_t blockSize = state.range(1);
    VoiceEffectBench bench(static_cast<PluginMode>(state.range(0)), blockSize, outputFormats[state.range(2)]);
    constexpr int64_t sampleRate = VoiceEffectBench::sampleRate;
    // Past the format fade and the first glides.
    for (int64_t done = 0; done < sampleRate; done += blockSize)
        bench.block();

    const int64_t blocks = sampleRate / blockSize;
    for (auto _ : state)
        for (int64_t b = 0; b < blocks; ++b)
            bench.block();
    state.counters["core_share_percent"] = benchmark::Counter(
        static_cast<double>(state.iterations()) / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void arguments(benchmark::internal::Benchmark* benchmark)
{
    for (const int64_t mode : {static_cast<int64_t>(PluginMode::Multipitch), static_cast<int64_t>(PluginMode::Detune)})
        for (const int64_t block : {64, 128, 512})
            for (int64_t format = 0; format < 4; ++format)
                benchmark->Args({mode, block, format});
    benchmark->ArgNames({"mode", "block", "format"});
}
} // namespace

BENCHMARK(voiceEffect)->Apply(arguments)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_MAIN();
