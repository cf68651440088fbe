// The whole voice effect for one second of audio at 48 kHz: 200 voices (Multipitch, 8 x 25) or 100
// (Detune), blocks of 64, 128 and 512 samples, into StereoVBAP, 7.1.4, third-order ambisonics and
// binaural. core_share_percent is the share of one core that one second of audio costs.
#include "bv/plugin/parameter/ParameterRange.h"
#include "bv/plugin/smoothing/AzimuthSmoother.h"
#include "bv/velmora/audio/VelmoraFX.h"
#include "bv/velmora/plugin/ParameterTable.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
using bv::plugin::audio::render::RenderFormat;
using bv::plugin::parameter::ParameterKind;
using bv::plugin::smoothing::AzimuthSmoother;
using bv::plugin::smoothing::SmootherMode;
using bv::plugin::smoothing::ValueSmoother;
using bv::velmora::audio::PluginMode;
using bv::velmora::audio::VelmoraFX;
using bv::velmora::plugin::ParameterId;

constexpr int64_t sampleRate = 48000;

const RenderFormat outputFormats[] = {RenderFormat::StereoVBAP, RenderFormat::M7_1_4,
                                      RenderFormat::AmbisonicsThirdOrder, RenderFormat::Binaural};

void voiceEffect(benchmark::State& state)
{
    const auto mode = static_cast<PluginMode>(state.range(0));
    const int64_t blockSize = state.range(1);
    const RenderFormat output = outputFormats[state.range(2)];
    const int64_t outputs = bv::plugin::audio::render::getRenderFormatChannelCount(output, false);

    const auto& table = bv::velmora::plugin::parameterInfoCollections();
    VelmoraFX::SmootherList smoothers;
    for (const auto& row : table)
    {
        if (row.range->kind == ParameterKind::Azimuth)
            smoothers.push_back(std::make_unique<AzimuthSmoother>(SmootherMode::Continuous, 0.2, sampleRate));
        else
            smoothers.push_back(std::make_unique<ValueSmoother>(SmootherMode::Continuous, 0.2, sampleRate));
        smoothers.back()->setTarget(row.range->defaultValue, true);
    }
    const auto set = [&smoothers](ParameterId id, double value) {
        smoothers[static_cast<size_t>(id)]->setTarget(value, true);
    };
    set(ParameterId::voice_count, 100.0);
    set(ParameterId::voice_speed, 90.0);
    for (int k = 0; k < 8; ++k)
        set(static_cast<ParameterId>(static_cast<int64_t>(ParameterId::slot1_voice_count) + 3 * k), 25.0);

    VelmoraFX effect(&bv::velmora::plugin::supportedRenderFormats(), &table, &smoothers, 0);
    effect.setFormats({RenderFormat::StereoVBAP, output, false});
    effect.prepare(sampleRate, blockSize, 2, outputs, 200);
    effect.prepareSmoothers(sampleRate);
    effect.setPluginMode(mode);
    for (int k = 0; k < 8; ++k)
        effect.setSlotEnabled(k, true);

    int64_t position = 0;
    const auto processBlock = [&] {
        effect.setHostSamplePosition(position);
        effect.setBlockLength(blockSize);
        effect.clearWorkingBuffer();
        auto& working = effect.getWorkingBuffer().getBuffer();
        for (size_t c = 0; c < 2; ++c)
        {
            double* samples = working.getWritePointer(c);
            for (int64_t j = 0; j < blockSize; ++j)
                samples[j] = std::sin(0.031 * static_cast<double>(position + j) + static_cast<double>(c));
        }
        position += blockSize;
        effect.pushInput();
        effect.render();
        effect.finishBlock();
        for (auto& smoother : smoothers)
            smoother->advance(blockSize);
    };
    // Past the format fade and the first glides.
    for (int64_t done = 0; done < sampleRate; done += blockSize)
        processBlock();

    const int64_t blocks = sampleRate / blockSize;
    for (auto _ : state)
        for (int64_t b = 0; b < blocks; ++b)
            processBlock();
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
