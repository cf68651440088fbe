// A prepare of the voice effect for an NHK 22.2 input (24 channels, 22 that voices read), alternating
// 48 and 96 kHz as a host changing its rate would, so that every prepare sizes its memory anew. The
// processor holds its state lock for the effect's prepare: a getState on another thread waits at most
// this long. Then the first prepare of a newly built effect at 96 kHz.
#include "bv/plugin/parameter/ParameterRange.h"
#include "bv/plugin/smoothing/AzimuthSmoother.h"
#include "bv/velmora/audio/VelmoraFX.h"
#include "bv/velmora/plugin/ParameterTable.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
bv::velmora::audio::VelmoraFX::SmootherList makeSmoothers()
{
    using bv::plugin::smoothing::SmootherMode;
    bv::velmora::audio::VelmoraFX::SmootherList smoothers;
    for (const auto& row : bv::velmora::plugin::parameterInfoCollections())
    {
        if (row.range->kind == bv::plugin::parameter::ParameterKind::Azimuth)
            smoothers.push_back(
                std::make_unique<bv::plugin::smoothing::AzimuthSmoother>(SmootherMode::Continuous, 0.2, 48000));
        else
            smoothers.push_back(
                std::make_unique<bv::plugin::smoothing::ValueSmoother>(SmootherMode::Continuous, 0.2, 48000));
        smoothers.back()->setTarget(row.range->defaultValue, true);
    }
    return smoothers;
}

void prepareFor22Channels(benchmark::State& state)
{
    const auto& table = bv::velmora::plugin::parameterInfoCollections();
    const auto smoothers = makeSmoothers();
    bv::velmora::audio::VelmoraFX effect(&bv::velmora::plugin::supportedRenderFormats(), &table, &smoothers, 0);
    effect.setFormats(
        {bv::plugin::audio::render::RenderFormat::M22_2, bv::plugin::audio::render::RenderFormat::StereoVBAP, false});
    int64_t rate = 48000;
    for (auto _ : state)
    {
        effect.prepare(rate, 512, 24, 2, 200);
        rate = rate == 48000 ? 96000 : 48000;
    }
}

// The first prepare of a newly built effect at 96 kHz, as a host loading the plug-in for a 24-channel
// input meets it: everything mapped fresh, and with resident the rings made resident too (the host's
// own prepare; a bus layout it tries prepares without). Only the prepare is timed.
void freshPrepareFor22ChannelsAt96k(benchmark::State& state, bool resident)
{
    const auto& table = bv::velmora::plugin::parameterInfoCollections();
    const auto smoothers = makeSmoothers();
    for (auto _ : state)
    {
        state.PauseTiming();
        {
            bv::velmora::audio::VelmoraFX effect(&bv::velmora::plugin::supportedRenderFormats(), &table, &smoothers, 0);
            effect.setFormats({bv::plugin::audio::render::RenderFormat::M22_2,
                               bv::plugin::audio::render::RenderFormat::StereoVBAP, false});
            state.ResumeTiming();
            effect.prepare(96000, 512, 24, 2, 200);
            if (resident)
                effect.makeResident();
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}
} // namespace

BENCHMARK(prepareFor22Channels)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK_CAPTURE(freshPrepareFor22ChannelsAt96k, layout, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(freshPrepareFor22ChannelsAt96k, resident, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

BENCHMARK_MAIN();
