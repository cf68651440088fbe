// The state checks: a saved state restored at once, and state calls from a thread of their own while
// the audio runs.
#include "bv/conform/ConformanceRun.h"
#include "bv/host/MessagePump.h"

#include <atomic>
#include <thread>

namespace bv::conform
{
namespace state_checks
{
using support::plainParameters;
using support::state;

void randomise(CheckContext& context, juce::AudioPluginInstance& instance)
{
    for (auto* parameter : plainParameters(instance))
        parameter->setValueNotifyingHost(context.uniform(0.0f, 1.0f));
}

std::vector<float> values(juce::AudioPluginInstance& instance)
{
    std::vector<float> result;
    for (auto* parameter : plainParameters(instance))
        result.push_back(parameter->getValue());
    return result;
}

// A host's block: what it last set reaches the processor with it.
void runBlocks(juce::AudioPluginInstance& instance, int blocks)
{
    juce::AudioBuffer<float> buffer(juce::jmax(instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()),
                                    512);
    for (int block = 0; block < blocks; ++block)
    {
        support::fillTones(buffer, block * 512, 48000.0, instance.getTotalNumInputChannels());
        support::process(instance, buffer);
    }
}

// Every parameter set at random and the state saved; everything moved again; the saved state
// restored: every value and the state itself are back before anything else runs (no message is
// dispatched, no block processed).
void restoresAtOnce(CheckContext& context)
{
    auto hosted = context.load();
    auto& instance = hosted->getInstance();
    instance.prepareToPlay(48000.0, 512);
    for (int round = 0; round < 3; ++round)
    {
        randomise(context, instance);
        runBlocks(instance, 2);
        const auto saved = state(instance);
        // The values as the plug-in holds them (a stepped parameter keeps its step, not the value
        // the host asked for): the state given back to it once.
        instance.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
        const auto savedValues = values(instance);
        if (state(instance) != saved)
        {
            context.fail("round " + std::to_string(round) + ": the state changes when it is given back unchanged");
            return;
        }

        randomise(context, instance);
        runBlocks(instance, 2);
        instance.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));

        const auto restored = values(instance);
        const auto parameters = plainParameters(instance);
        for (std::size_t index = 0; index < restored.size(); ++index)
            if (std::abs(restored[index] - savedValues[index]) > 1.0e-6f)
            {
                context.fail("round " + std::to_string(round) + ": \"" + parameters[index]->getName(64).toStdString() +
                             "\" reads " + std::to_string(restored[index]) + " after the state was restored, saved " +
                             std::to_string(savedValues[index]));
                return;
            }
        if (state(instance) != saved)
        {
            context.fail("round " + std::to_string(round) +
                         ": the state read back at once after it was restored differs from the one saved");
            return;
        }
    }
    instance.releaseResources();
}

// The component's state as a VST3 preset, read or set through the instance's VST3 extensions
// (which live only for the visit).
struct PresetAccess : juce::ExtensionsVisitor
{
    const juce::MemoryBlock* toSet = nullptr;
    juce::MemoryBlock read;
    bool isVst3 = false;
    bool setOk = false;
    void visitVST3Client(const VST3Client& vst3) override
    {
        isVst3 = true;
        if (toSet != nullptr)
            setOk = vst3.setPreset(*toSet);
        else
            read = vst3.getPreset();
    }
};

juce::MemoryBlock componentPreset(juce::AudioPluginInstance& instance)
{
    PresetAccess access;
    instance.getExtensions(access);
    return access.read;
}

bool setComponentPreset(juce::AudioPluginInstance& instance, const juce::MemoryBlock& preset)
{
    PresetAccess access;
    access.toSet = &preset;
    instance.getExtensions(access);
    return access.setOk;
}

// Two states taken apart; then, while a thread processes blocks as a host's audio thread does, a
// thread of its own (not the message thread) sets them in turn through the component and reads the
// state back each time: it is the one just set, and the audio stays finite.
void stateFromAnotherThread(CheckContext& context)
{
    auto hosted = context.load();
    auto& instance = hosted->getInstance();
    PresetAccess access;
    instance.getExtensions(access);
    if (!access.isVst3)
    {
        context.fail("the instance offers no VST3 component");
        return;
    }
    instance.prepareToPlay(48000.0, 512);
    randomise(context, instance);
    runBlocks(instance, 2);
    const auto first = componentPreset(instance);
    randomise(context, instance);
    runBlocks(instance, 2);
    const auto second = componentPreset(instance);
    if (first.isEmpty() || second.isEmpty())
    {
        context.fail("the component gave an empty state");
        return;
    }

    std::atomic<bool> running{true};
    std::atomic<bool> audioBroken{false};
    std::atomic<int> blocks{0};
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(
                juce::jmax(instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()), 256);
            std::int64_t position = 0;
            while (running.load())
            {
                support::fillTones(buffer, position, 48000.0, instance.getTotalNumInputChannels());
                support::process(instance, buffer);
                for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                    if (!std::isfinite(buffer.getMagnitude(channel, 0, buffer.getNumSamples())))
                        audioBroken = true;
                position += buffer.getNumSamples();
                ++blocks;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });

    std::string failure;
    std::atomic<bool> stateDone{false};
    while (blocks.load() < 1)
        std::this_thread::yield();
    std::thread stateThread(
        [&]
        {
            for (int round = 0; round < 60 && failure.empty(); ++round)
            {
                const auto& chosen = (round % 2 == 0) ? first : second;
                if (!setComponentPreset(instance, chosen))
                {
                    failure = "setting the state was refused in round " + std::to_string(round);
                    break;
                }
                // A few blocks go by, as between a host's state calls.
                const auto seen = blocks.load();
                while (blocks.load() < seen + 2)
                    std::this_thread::yield();
                if (componentPreset(instance) != chosen)
                    failure = "round " + std::to_string(round) +
                              ": the state read back differs from the one just set while audio ran";
            }
            stateDone = true;
        });
    // The message thread stays free, as in a host, for what the plug-in posts to it.
    while (!stateDone.load())
        host::MessagePump::runFor(5);
    stateThread.join();
    running = false;
    audio.join();
    host::MessagePump::dispatchPending();
    if (!failure.empty())
        context.fail(failure);
    if (audioBroken)
        context.fail("a block processed while the state changed holds a value that is not finite");
    context.note(std::to_string(blocks.load()) + " blocks processed beside 60 state changes");
    instance.releaseResources();
}
} // namespace state_checks

std::vector<Check> stateChecks()
{
    return {{"state-restore", "a state saved after random parameters comes back whole at once",
             state_checks::restoresAtOnce},
            {"state-threads", "state set and read on a thread of its own while audio runs",
             state_checks::stateFromAnotherThread}};
}
} // namespace bv::conform
