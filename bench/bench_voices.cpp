// 200 voices of grains and the pitch-shift reader, without rendering, over one second of audio at
// 48 kHz. Reports the share of one core that one second of audio costs.
#include "bv/velmora/audio/Voice.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using bv::plugin::audio::PitchShiftReader;
using bv::plugin::audio::VoiceInputHistory;
using bv::velmora::audio::GrainType;
using bv::velmora::audio::RandomSource;
using bv::velmora::audio::RandomSourceValues;
using bv::velmora::audio::Voice;
using bv::velmora::audio::VoiceDelegate;
using bv::velmora::audio::VoiceMovement;
using Vector = bv::core::math::Vector3DType<double>;

constexpr double pi = 3.14159265358979323846;
constexpr int64_t sampleRate = 48000;
constexpr int voiceCount = 200;

struct Engine : VoiceDelegate, RandomSourceValues
{
    explicit Engine(int64_t blockSize)
        : blockSize(blockSize), directions(static_cast<size_t>(blockSize)), grainBlock(static_cast<size_t>(blockSize)),
          voiceBlock(static_cast<size_t>(blockSize)), input(static_cast<size_t>(blockSize))
    {
        reader.prepare(sampleRate, blockSize);
        const auto window = static_cast<int64_t>(static_cast<double>(sampleRate) * 0.075);
        for (int64_t i = 0; i < window; ++i)
        {
            const auto n = static_cast<double>(window - 1);
            fadeIn.push_back((1.0 + std::cos(pi * (n - static_cast<double>(i)) / n)) / 2.0);
            fadeOut.push_back((1.0 + std::cos(pi * static_cast<double>(i) / n)) / 2.0);
        }
        histories.resize(2);
        // One pass of silence through every ring before the clock runs: the effect makes the rings
        // resident before its first blocks, and the first writes of fresh pages would otherwise count
        // their page faults as the voices' time.
        const std::vector<double> silence(static_cast<size_t>(blockSize), 0.0);
        for (auto& history : histories)
        {
            history.prepare(sampleRate, blockSize, sampleRate, sampleRate);
            for (int64_t t = 0; t < 6 * sampleRate; t += blockSize)
                history.write(silence.data(), blockSize);
            history.clear();
        }
        for (int v = 0; v < voiceCount; ++v)
        {
            voices.push_back(
                std::make_unique<Voice>(2 * v, this, &directions, &grainBlock, &voiceBlock, &reader, &random));
            Voice& voice = *voices.back();
            voice.prepare(sampleRate, &fadeIn, &fadeOut, &histories);
            voice.setActive(true, 0);
            voice.setMovement(VoiceMovement::Random);
            voice.setSpeed(30.0 / static_cast<double>(sampleRate) / 180.0 * pi);
            voice.setInputChannel(v % 2);
            voice.setPitchCentre(static_cast<double>(v % 25) - 12.0);
            voice.setBasePosition(Vector(v % 2 == 0 ? -0.5 : 0.5, 0.866, 0.0));
        }
    }

    bool isBasicMode() const override { return false; }
    double currentDelayMilliseconds() const override { return 200.0; }
    double currentDynamicRangeDecibels() const override { return 6.0; }
    double currentDetuneSemitones() const override { return 0.3; }
    double currentGrainSizeMilliseconds() const override { return 300.0; }

    void voiceRendered(int64_t, const double* samples, const Vector*, int64_t count) override
    {
        benchmark::DoNotOptimize(samples[count - 1]);
    }

    void processBlock()
    {
        for (int64_t i = 0; i < blockSize; ++i)
            input[static_cast<size_t>(i)] = std::sin(static_cast<double>(written + i) * 0.05);
        written += blockSize;
        for (auto& history : histories)
            history.write(input.data(), blockSize);
        for (auto& voice : voices)
            voice->process(blockSize, GrainType::Both);
    }

    int64_t blockSize;
    int64_t written = 0;
    std::vector<Vector> directions;
    std::vector<double> grainBlock, voiceBlock, input, fadeIn, fadeOut;
    PitchShiftReader reader{24.0};
    RandomSource random{this};
    std::vector<VoiceInputHistory> histories;
    std::vector<std::unique_ptr<Voice>> voices;
};

void voicesForOneSecond(benchmark::State& state)
{
    const int64_t blockSize = state.range(0);
    Engine engine(blockSize);
    const int64_t blocks = sampleRate / blockSize;
    for (auto _ : state)
        for (int64_t b = 0; b < blocks; ++b)
            engine.processBlock();
    // One iteration is one second of audio: 100 x its time in seconds is the share of one core.
    state.counters["core_share_percent"] = benchmark::Counter(
        static_cast<double>(state.iterations()) / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK(voicesForOneSecond)->Arg(64)->Arg(128)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
