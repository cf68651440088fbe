#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace bv::testplugin
{
// A plain effect for host tests: every output channel carries input channel (channel modulo the
// input count), delayed by "Delay" and scaled by "Gain". Any enabled input and output of 1 to 32
// channels is accepted. Its state has the product's shape (a root node with one child "preset"),
// so that the host's state and preset handling can be tested before the product exists; the
// formats in it are only stored and given back. Mode 2 marks the channels instead: output channel c
// carries the constant (c + 1) / 64, so that a test can see whether channels keep their order on
// the way through the VST3 layer.
//
// For the conformance run's own tests, the environment variable BV_TEST_PLUGIN_FAULT plants one
// fault that a host would notice (see Fault); unset, the plug-in has none.
//
// Threads: processBlock on the host's audio thread; everything else on the thread the host uses
// for configuration and state. The parameters are the framework's atomics.
class TestPluginProcessor final : public juce::AudioProcessor, private juce::AsyncUpdater
{
public:
    static constexpr int maximumChannels = 32;
    static constexpr int widestBus = 49;
    static constexpr float maximumDelayMilliseconds = 100.0f;

    TestPluginProcessor();

    const juce::String getName() const override { return "BvTestPlugin"; }
    bool isBusesLayoutSupported(const BusesLayout& layout) const override;
    void prepareToPlay(double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}

    void getStateInformation(juce::MemoryBlock& destination) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    enum class Fault
    {
        none,
        lateState,          // a state applies on the next turn of the message loop
        audioWritesState,   // processing moves the gain
        swappedChannels,    // output channel c carries input channel c + 1
        swappedWideChannels, // from an input of 49 channels, output channels 40 and 41 change places
        flakyLayouts,       // layouts of three or more outputs accepted or refused at random
        allocatingProcess,  // processing allocates a scratch buffer
        denormalOutput,     // silence comes out as denormals
        noiseFloor,         // a constant -120 dBFS added to the output
        shortTail,          // a 50 ms echo with a reported tail of none
        misreportedLatency, // 64 samples reported, none added
        lateParameter,      // the gain of the block before is used
        textDrift,          // the gain's text reads 0.05 dB above the value
        editorBreaksAudio,  // the output is NaN while the editor is open
        leakingInstance     // each instance leaves a megabyte behind
    };
    static Fault plantedFault();

private:
    void handleAsyncUpdate() override;
    void applyState(const void* data, int sizeInBytes);

    const Fault fault = plantedFault();
    juce::MemoryBlock pendingState;
    std::atomic<bool> editorOpen{false};
    mutable std::atomic<unsigned> layoutQuestions{0};
    float previousGain = 1.0f;

    juce::AudioParameterFloat* gainDecibels = nullptr;
    juce::AudioParameterFloat* delayMilliseconds = nullptr;

    static constexpr std::int64_t channelMarkerMode = 2;

    std::atomic<std::int64_t> pluginMode{0};
    std::int64_t inputFormat = 0;
    std::int64_t outputFormat = 2;

    double preparedRate = 0.0;
    juce::AudioBuffer<float> inputCopy;
    juce::AudioBuffer<float> delayLines;
    int delayWritePosition = 0;
};
} // namespace bv::testplugin
