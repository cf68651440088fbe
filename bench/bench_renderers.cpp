// Renders 200 moving sources for one second of 48 kHz audio, block by block as the voice engine
// does (render, then add with a gain ramp), and reports how long one second of audio takes.
#include "bv/plugin/audio/render/AmbisonicsRenderer.h"
#include "bv/plugin/audio/render/MultichannelRenderer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace bv::plugin::audio::render;
using bv::audio::buffers::AudioBuffer;
using bv::audio::buffers::AudioBufferView;

namespace
{
constexpr int64_t sampleRate = 48000;
constexpr int64_t blockSize = 512;
constexpr size_t sourceCount = 200;

// A source circling at its own speed and height, slightly outside the speaker sphere.
struct MovingSource
{
    double azimuth;
    double elevation;
    double radiansPerSample;
};

void renderOneSecond(benchmark::State& state, RendererInterface& renderer, RenderFormat format)
{
    const auto outputs = static_cast<size_t>(getRenderFormatChannelCount(format, false));
    renderer.prepare(blockSize, sampleRate, sourceCount, outputs);
    renderer.setFormat(format);

    std::vector<MovingSource> sources;
    for (size_t s = 0; s < sourceCount; ++s)
        sources.push_back({0.1 * static_cast<double>(s), -0.5 + static_cast<double>(s % 11) * 0.1,
                           (0.2 + 0.01 * static_cast<double>(s)) * 2.0 * M_PI / sampleRate});

    std::vector<double> samples(blockSize);
    for (int64_t i = 0; i < blockSize; ++i)
        samples[static_cast<size_t>(i)] = std::sin(0.05 * static_cast<double>(i));
    const std::vector<double> gains(blockSize, 0.5);
    std::vector<Vector3D> directions(blockSize);
    AudioBuffer output(sampleRate, outputs, blockSize);

    for (auto _ : state)
    {
        for (int64_t block = 0; block < sampleRate / blockSize + 1; ++block)
        {
            AudioBufferView(output).clear();
            for (auto& source : sources)
            {
                // Rotate the block's start direction sample by sample; no angle per sample.
                const double cosEl = std::cos(source.elevation);
                const double sinEl = std::sin(source.elevation);
                double x = std::sin(source.azimuth) * cosEl;
                double y = std::cos(source.azimuth) * cosEl;
                const double stepCos = std::cos(source.radiansPerSample);
                const double stepSin = std::sin(source.radiansPerSample);
                for (auto& direction : directions)
                {
                    direction.x = 1.2 * x;
                    direction.y = 1.2 * y;
                    direction.z = 1.2 * sinEl;
                    const double nextX = x * stepCos + y * stepSin;
                    y = y * stepCos - x * stepSin;
                    x = nextX;
                }
                source.azimuth += source.radiansPerSample * blockSize;

                renderer.render(samples, directions, 0);
                renderer.addToOutputWithGains(AudioBufferView(output, 0, blockSize), gains);
            }
            benchmark::DoNotOptimize(output.getReadPointer(0));
        }
    }
    // Each iteration is one second of audio: the time per iteration is the time per second of audio.
    state.counters["realtime_factor"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}

template <typename Renderer> void registerRendering(const char* name, RenderFormat format)
{
    benchmark::RegisterBenchmark(name,
                                 [format](benchmark::State& state)
                                 {
                                     Renderer renderer;
                                     renderOneSecond(state, renderer, format);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}
} // namespace

int main(int argc, char** argv)
{
    registerRendering<MultichannelRenderer>("StereoVBAP", RenderFormat::StereoVBAP);
    registerRendering<MultichannelRenderer>("7.1.4", RenderFormat::M7_1_4);
    registerRendering<MultichannelRenderer>("NHK 22.2", RenderFormat::M22_2);
    registerRendering<AmbisonicsRenderer>("6th Order Ambisonics", RenderFormat::AmbisonicsSixthOrder);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
