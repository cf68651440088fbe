// Binaural rendering of the product's 200 voices at 48 kHz: the time it takes to render one second of
// audio, for moving and for stationary sources, at host blocks of 64, 128 and 512 samples. One
// iteration is one second of audio, so the time per iteration is the share of one core it needs
// (above one second, the renderer cannot keep up on one core).

#include "bv/audio/buffers/AudioBuffer.h"
#include "bv/audio/buffers/AudioBufferView.h"
#include "bv/plugin/audio/render/BinauralRenderer.h"
#include "bv/plugin/audio/render/binaural/HrtfDatabaseInfo.h"

#include <benchmark/benchmark.h>

#include <xmmintrin.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
using namespace bv::plugin::audio::render;
using bv::audio::buffers::AudioBuffer;
using bv::audio::buffers::AudioBufferView;

constexpr std::int64_t sampleRate = 48000;
constexpr std::size_t sourceCount = 200;
constexpr double pi = 3.14159265358979323846;

// A source on a circle slightly outside the reference sphere, optionally turning at its own speed.
struct Source
{
    double azimuth;
    double elevation;
    double turnPerSecond;

    Vector3D at(double seconds) const
    {
        const double az = azimuth + turnPerSecond * seconds;
        return Vector3D(1.05 * std::cos(elevation) * std::sin(az), 1.05 * std::cos(elevation) * std::cos(az),
                        1.05 * std::sin(elevation));
    }
};

void renderOneSecond(benchmark::State& state, bool moving)
{
    _mm_setcsr(_mm_getcsr() | 0x8040); // flush denormals to zero, as the processor does for every block
    const auto blockSize = static_cast<std::int64_t>(state.range(0));

    auto hrtf =
        std::make_shared<HrtfUtility>(static_cast<std::int64_t>(embeddedHrtfDatabaseId), &HrtfTables::embedded());
    hrtf->prepare(sampleRate);
    BinauralRenderer renderer(hrtf);
    renderer.prepare(blockSize, sampleRate, sourceCount, 2);

    std::mt19937 random(1);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Source> sources;
    for (std::size_t s = 0; s < sourceCount; ++s)
        sources.push_back(
            {2.0 * pi * unit(random), (unit(random) - 0.3) * 1.2, moving ? 0.5 + 2.0 * unit(random) : 0.0});

    std::vector<double> signal(static_cast<std::size_t>(blockSize));
    for (auto& value : signal)
        value = 2.0 * unit(random) - 1.0;
    std::vector<Vector3D> directions(static_cast<std::size_t>(blockSize));
    AudioBuffer output(sampleRate, 2, blockSize);

    const std::int64_t blocksPerSecond = sampleRate / blockSize;
    std::int64_t block = 0;
    for (auto _ : state)
    {
        for (std::int64_t b = 0; b < blocksPerSecond; ++b, ++block)
        {
            AudioBufferView(output).clear();
            const double blockStart = static_cast<double>(block * blockSize) / sampleRate;
            const double blockEnd = static_cast<double>((block + 1) * blockSize) / sampleRate;
            for (std::size_t s = 0; s < sourceCount; ++s)
            {
                // Directions straight between the block's ends: cheap, and close to the circle over a block.
                const Vector3D from = sources[s].at(blockStart), to = sources[s].at(blockEnd);
                for (std::int64_t i = 0; i < blockSize; ++i)
                {
                    const double t = static_cast<double>(i) / static_cast<double>(blockSize);
                    directions[static_cast<std::size_t>(i)] = Vector3D(
                        from.x + t * (to.x - from.x), from.y + t * (to.y - from.y), from.z + t * (to.z - from.z));
                }
                renderer.render(signal, directions, s);
                renderer.addToOutput(AudioBufferView(output));
            }
        }
        benchmark::DoNotOptimize(output.getReadPointer(0));
    }
    state.SetLabel(std::to_string(sourceCount) + (moving ? " moving" : " stationary") +
                   " sources, 1 s of audio per iteration");
}

void movingSources(benchmark::State& state)
{
    renderOneSecond(state, true);
}

void stationarySources(benchmark::State& state)
{
    renderOneSecond(state, false);
}
} // namespace

BENCHMARK(movingSources)->Arg(64)->Arg(128)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(stationarySources)->Arg(64)->Arg(128)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
