// The whole plug-in as a host runs it: Velmora.vst3 loaded from the bundle this build produced (or
// the installed one) and driven through its VST3 interface, at 48 kHz, with 200 voices (Multipitch,
// all eight slots at 25) or 100 (Detune), blocks of 64, 128 and 512 samples, into Stereo, Binaural,
// 7.1.4 and third-order ambisonics, from a mono input. core_share_percent is the share of one core
// that one second of audio costs.
//
// Fixed work for instruction counts, which repeat exactly on these machines: a fixed number of
// blocks, outside Google Benchmark, counted only inside velmora_fixed_work:
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect=velmora_fixed_work
//       build/bench/bench_plugin_vst3 --fixed-work [multipitch|detune] [block] [format] [seconds] [prepared]
// (one command line)
// (defaults: multipitch 512 "7.1.4" 2, prepared for the block). Compare the "Collected" totals before and
// after a change. With a prepared block length, the plug-in is prepared for blocks of that length and
// given shorter ones, as a host that splits its blocks does; the time the counted blocks took is printed too.
#include "bv/host/FormatCatalogue.h"
#include "bv/host/HostError.h"
#include "bv/host/HostedPlugin.h"
#include "bv/host/PluginSession.h"
#include "bv/host/ProductSettings.h"
#include "bv/host/ProductState.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

// A named namespace: the counted function below, of C linkage, takes a rig.
namespace bench_plugin_vst3
{
using bv::host::PluginSession;

constexpr double sampleRate = 48000.0;
constexpr std::int64_t multipitchMode = 2;
constexpr std::int64_t detuneMode = 1;
constexpr int slotCount = 8;

const char* const outputFormats[] = {"Stereo", "Binaural", "7.1.4", "3rd Order Ambisonics"};

// A parameter set by its text, as velmora-host's --set sets it.
void setByText(juce::AudioPluginInstance& plugin, const bv::host::ParameterSetting& setting)
{
    bv::host::ProductSettings::setParameters(plugin, bv::host::ProductSettings::resolve(plugin, {setting}).parameters);
}

struct Setup
{
    std::int64_t mode = multipitchMode;
    int blockSize = 512;
    std::string format = "Stereo";
    // The longest block the plug-in is prepared for; 0: blockSize.
    int preparedBlockSize = 0;

    int prepared() const noexcept { return preparedBlockSize > 0 ? preparedBlockSize : blockSize; }

    bool operator==(const Setup& other) const
    {
        return mode == other.mode && blockSize == other.blockSize && format == other.format &&
               prepared() == other.prepared();
    }
};

// The plug-in with its voices at full count, prepared and past the format fade and the first glides,
// with a mono sine at its input.
class Rig
{
public:
    explicit Rig(const Setup& wanted) : setup(wanted)
    {
        PluginSession::Options options;
#ifdef VELMORA_VST3_BUNDLE
        options.bundle = juce::File(VELMORA_VST3_BUNDLE);
#else
        options.bundle = bv::host::HostedPlugin::defaultBundle();
#endif
        options.sampleRate = sampleRate;
        options.blockSize = setup.prepared();
        options.settings.mode = setup.mode;
        options.settings.outputFormat = bv::host::FormatCatalogue::findOutputFormat(setup.format);
        if (options.settings.outputFormat == nullptr)
            throw bv::host::HostError::usage("no output format " + setup.format);
        if (setup.mode == multipitchMode)
            options.settings.edit = [](bv::host::ProductState& state)
            {
                if (state.setAllFlags(bv::host::ProductState::slotEnablementsKey, true) != slotCount)
                    throw bv::host::HostError::failure("the plug-in's state has no list of its eight slots");
            };
        session = std::make_unique<PluginSession>(options);

        auto& plugin = session->plugin();
        setByText(plugin, {"Voice Speed", "90.0 deg/s"});
        if (setup.mode == multipitchMode)
            for (int slot = 1; slot <= slotCount; ++slot)
                setByText(plugin, {"Slot " + std::to_string(slot) + " Voices Nr.", "25"});
        else
            setByText(plugin, {"Voices Nr.", "100"});

        plugin.prepareToPlay(sampleRate, setup.prepared());
        buffer.setSize(juce::jmax(1, plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()),
                       std::max(setup.blockSize, setup.prepared()));
        // The first second in blocks of the prepared length, whatever the blocks that follow.
        process(static_cast<int>(sampleRate / setup.prepared()), setup.prepared());
    }

    ~Rig()
    {
        session->plugin().releaseResources();
    }

    const Setup& getSetup() const noexcept
    {
        return setup;
    }
    int blocksPerSecond() const noexcept
    {
        return static_cast<int>(sampleRate / setup.blockSize);
    }

    void process(int blocks)
    {
        process(blocks, setup.blockSize);
    }

    void process(int blocks, int length)
    {
        auto& plugin = session->plugin();
        buffer.setSize(buffer.getNumChannels(), length, false, false, true);
        for (int block = 0; block < blocks; ++block)
        {
            buffer.clear();
            auto* input = buffer.getWritePointer(0);
            for (int j = 0; j < length; ++j)
                input[j] = 0.5f * static_cast<float>(std::sin(0.031 * static_cast<double>(position + j)));
            position += length;
            plugin.processBlock(buffer, midi);
        }
    }

private:
    Setup setup;
    std::unique_ptr<PluginSession> session;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::int64_t position = 0;
};

// Google Benchmark runs a case several times while it finds its iteration count: the rig of the
// last case is kept for the next run. main releases it while the framework still runs, since the
// plug-in's bundle can only be unloaded before the framework shuts down.
std::unique_ptr<Rig> keptRig;

Rig& rigFor(const Setup& setup)
{
    if (keptRig == nullptr || !(keptRig->getSetup() == setup))
    {
        keptRig.reset();
        keptRig = std::make_unique<Rig>(setup);
    }
    return *keptRig;
}
} // namespace bench_plugin_vst3

namespace
{
using namespace bench_plugin_vst3;

void pluginVst3(benchmark::State& state)
{
    const Setup setup{state.range(0), static_cast<int>(state.range(1)), outputFormats[state.range(2)]};
    Rig* rig = nullptr;
    try
    {
        rig = &rigFor(setup);
    }
    catch (const std::exception& error)
    {
        state.SkipWithError(error.what());
        return;
    }
    for (auto _ : state)
        rig->process(rig->blocksPerSecond());
    state.SetLabel(setup.format);
    // One iteration is one second of audio: its time as a share of that second.
    state.counters["core_share_percent"] = benchmark::Counter(
        static_cast<double>(state.iterations()) / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void arguments(benchmark::internal::Benchmark* benchmark)
{
    for (const std::int64_t mode : {multipitchMode, detuneMode})
        for (const std::int64_t block : {64, 128, 512})
            for (std::int64_t format = 0; format < static_cast<std::int64_t>(std::size(outputFormats)); ++format)
                benchmark->Args({mode, block, format});
    benchmark->ArgNames({"mode", "block", "format"});
}

BENCHMARK(pluginVst3)->Apply(arguments)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

// The counted part of the fixed-work mode (named for callgrind's --toggle-collect).
extern "C" __attribute__((noinline)) void velmora_fixed_work(bench_plugin_vst3::Rig& rig, int blocks)
{
    rig.process(blocks);
}

namespace
{
int runFixedWork(int argc, char** argv)
{
    Setup setup;
    setup.format = "7.1.4";
    double seconds = 2.0;
    if (argc > 2)
        setup.mode = std::strcmp(argv[2], "detune") == 0 ? detuneMode : multipitchMode;
    if (argc > 3)
        setup.blockSize = std::max(1, std::atoi(argv[3]));
    if (argc > 4)
        setup.format = argv[4];
    if (argc > 5)
        seconds = std::max(0.0, std::atof(argv[5]));
    if (argc > 6)
        setup.preparedBlockSize = std::max(setup.blockSize, std::atoi(argv[6]));
    Rig rig(setup);
    const auto blocks = static_cast<int>(std::lround(seconds * sampleRate / setup.blockSize));
    const auto started = std::chrono::steady_clock::now();
    velmora_fixed_work(rig, blocks);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    std::printf("fixed work: %s, block %d (prepared for %d), %s, %d blocks (%.2f s at 48 kHz) in %.3f s\n",
                setup.mode == detuneMode ? "detune, 100 voices" : "multipitch, 200 voices", setup.blockSize,
                setup.prepared(), setup.format.c_str(), blocks, blocks * setup.blockSize / sampleRate, took.count());
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    // The framework's VST3 hosting runs on a message thread: this one.
    juce::ScopedJuceInitialiser_GUI framework;
    if (argc > 1 && std::strcmp(argv[1], "--fixed-work") == 0)
    {
        try
        {
            return runFixedWork(argc, argv);
        }
        catch (const std::exception& error)
        {
            std::cerr << "bench_plugin_vst3: " << error.what() << std::endl;
            return 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    keptRig.reset();
    benchmark::Shutdown();
    return 0;
}
