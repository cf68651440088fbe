// The checks of the audio path: layouts, preparation at every rate and block size, silence, bypass,
// latency and tail, and automation.
#include "bv/conform/AllocationTrap.h"
#include "bv/conform/ConformanceRun.h"

#include "bv/host/MessagePump.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace bv::conform
{
namespace audio_checks
{
using Layout = juce::AudioPluginInstance::BusesLayout;
using support::describe;

std::vector<juce::AudioChannelSet> candidateSets()
{
    using Set = juce::AudioChannelSet;
    return {Set::mono(),           Set::stereo(),          Set::createLCR(),       Set::createLCRS(),
            Set::quadraphonic(),   Set::create5point0(),   Set::create5point1(),   Set::create7point0(),
            Set::create7point1(),  Set::create7point1point2(), Set::create7point1point4(),
            Set::create9point1point6(), Set::ambisonic(1), Set::ambisonic(3),  Set::ambisonic(5),
            Set::discreteChannels(12), Set::discreteChannels(24), Set::discreteChannels(49)};
}

Layout makeLayout(const juce::AudioChannelSet& input, const juce::AudioChannelSet& output)
{
    Layout layout;
    layout.inputBuses.add(input);
    layout.outputBuses.add(output);
    return layout;
}

struct BlockScan
{
    bool finite = true;
    bool denormal = false;
    float peak = 0.0f;
};

// By its bits, so that the answer does not depend on the thread's denormals-are-zero mode.
bool isDenormal(float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return (bits & 0x7F800000u) == 0 && (bits & 0x007FFFFFu) != 0;
}

void scan(const juce::AudioBuffer<float>& buffer, int channels, int samples, BlockScan& result)
{
    for (int channel = 0; channel < channels; ++channel)
    {
        const auto* data = buffer.getReadPointer(channel);
        for (int i = 0; i < samples; ++i)
        {
            const auto value = data[i];
            if (!std::isfinite(value))
                result.finite = false;
            else if (isDenormal(value))
                result.denormal = true;
            else
                result.peak = std::max(result.peak, std::abs(value));
        }
    }
}

// How closely two runs of samples agree in shape: 1 for the same signal at any gain.
double correlation(const float* first, const float* second, int samples)
{
    double product = 0.0, firstEnergy = 0.0, secondEnergy = 0.0;
    for (int i = 0; i < samples; ++i)
    {
        product += static_cast<double>(first[i]) * second[i];
        firstEnergy += static_cast<double>(first[i]) * first[i];
        secondEnergy += static_cast<double>(second[i]) * second[i];
    }
    return firstEnergy > 0.0 && secondEnergy > 0.0 ? product / std::sqrt(firstEnergy * secondEnergy) : 0.0;
}

// Every pair of input and output sets in the table probed twice: the answers agree, an accepted
// layout is the one the instance then reports, and it processes a tone per channel to finite
// output. When the plug-in has a pass-through setting and the two sets are the same, each output
// channel carries its own input channel, so that a layout accepted and then rendered in another
// order is caught.
void everyLayout(CheckContext& context)
{
    auto hosted = context.load();
    auto& instance = hosted->getInstance();
    const auto sets = candidateSets();
    std::vector<Layout> layouts;
    for (const auto& input : sets)
        for (const auto& output : sets)
            layouts.push_back(makeLayout(input, output));
    std::shuffle(layouts.begin(), layouts.end(), context.random());

    int accepted = 0;
    for (const auto& layout : layouts)
    {
        const auto first = instance.checkBusesLayoutSupported(layout);
        const auto again = instance.checkBusesLayoutSupported(layout);
        if (first != again)
        {
            context.fail(describe(layout) + ": accepted once and refused once");
            continue;
        }
        if (!first)
        {
            if (instance.setBusesLayout(layout) && instance.getBusesLayout() == layout)
                context.fail(describe(layout) + ": refused when asked, then taken");
            continue;
        }
        ++accepted;
        if (!instance.setBusesLayout(layout) || instance.getBusesLayout() != layout)
        {
            context.fail(describe(layout) + ": accepted when asked, then not taken");
            continue;
        }
        juce::String missing;
        const auto passThrough = context.options().hasPassThrough &&
                                 layout.getMainInputChannelSet() == layout.getMainOutputChannelSet();
        if (passThrough && !support::applySettings(instance, context.options().passThrough, missing))
        {
            context.fail("no parameter \"" + missing.toStdString() + "\" for the pass-through setting");
            return;
        }
        constexpr int block = 512;
        constexpr int blocks = 24;
        instance.prepareToPlay(48000.0, block);
        const auto inputs = layout.getMainInputChannels();
        const auto outputs = layout.getMainOutputChannels();
        juce::AudioBuffer<float> buffer(std::max(inputs, outputs), block);
        juce::AudioBuffer<float> input(inputs, block), lastOutput(outputs, block);
        BlockScan result;
        for (int index = 0; index < blocks; ++index)
        {
            support::fillTones(buffer, index * block, 48000.0, inputs);
            for (int channel = 0; channel < inputs; ++channel)
                input.copyFrom(channel, 0, buffer, channel, 0, block);
            support::process(instance, buffer);
            scan(buffer, outputs, block, result);
            for (int channel = 0; channel < outputs; ++channel)
                lastOutput.copyFrom(channel, 0, buffer, channel, 0, block);
        }
        instance.releaseResources();
        if (!result.finite)
            context.fail(describe(layout) + ": output that is not finite");
        if (passThrough && instance.getLatencySamples() == 0)
            for (int channel = 0; channel < outputs; ++channel)
            {
                int best = -1;
                double bestCorrelation = 0.0;
                for (int source = 0; source < inputs; ++source)
                {
                    const auto value = correlation(lastOutput.getReadPointer(channel), input.getReadPointer(source), block);
                    if (value > bestCorrelation)
                    {
                        bestCorrelation = value;
                        best = source;
                    }
                }
                if (best != channel || bestCorrelation < 0.99)
                {
                    context.fail(describe(layout) + ": output channel " + std::to_string(channel) + " carries " +
                                 (best < 0 ? std::string("no input channel")
                                           : "input channel " + std::to_string(best)) +
                                 " (correlation " + std::to_string(bestCorrelation) + ")");
                    break;
                }
            }
    }
    context.note(std::to_string(accepted) + " of " + std::to_string(layouts.size()) + " layouts accepted and processed");
    if (accepted == 0)
        context.fail("no layout accepted");
}

// Prepare and release at every rate from 22.05 to 192 kHz with largest blocks from 1 to 8192
// samples, in a shuffled order; each preparation processes a tone and then silence in blocks of
// random lengths up to the largest: no value that is not finite, no denormal, no allocation.
void prepareCycles(CheckContext& context)
{
    auto hosted = context.load();
    auto& instance = hosted->getInstance();
    const std::vector<double> rates{22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0};
    const std::vector<int> largest{1, 2, 17, 64, 480, 512, 1024, 4096, 8192};
    std::vector<std::pair<double, int>> cycles;
    for (const auto rate : rates)
        for (const auto block : largest)
            cycles.emplace_back(rate, block);
    std::shuffle(cycles.begin(), cycles.end(), context.random());
    if (!AllocationTrap::available())
        context.note("allocations are not counted in this build (a sanitizer owns the allocator)");

    std::size_t allocations = 0;
    for (const auto& [rate, block] : cycles)
    {
        instance.prepareToPlay(rate, block);
        const auto channels = std::max(instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer(channels, block);
        // A quarter second of tone, then a quarter of silence, at most 3000 blocks.
        const auto total = std::min<std::int64_t>(static_cast<std::int64_t>(rate / 2.0), 3000ll * block);
        BlockScan result;
        std::size_t cycleAllocations = 0;
        // The first blocks may settle what the host side of the framework sets up once.
        int warmUp = 2;
        for (std::int64_t position = 0; position < total;)
        {
            const auto length = static_cast<int>(std::min<std::int64_t>(context.uniformInt(1, block), total - position));
            juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), channels, length);
            if (position < total / 2)
                support::fillTones(view, position, rate, instance.getTotalNumInputChannels());
            else
                view.clear();
            if (warmUp > 0)
            {
                --warmUp;
                support::process(instance, view);
            }
            else
            {
                AllocationTrap trap;
                support::process(instance, view);
                cycleAllocations += trap.count();
            }
            scan(view, instance.getTotalNumOutputChannels(), length, result);
            position += length;
        }
        instance.releaseResources();
        const auto where = std::to_string(static_cast<int>(rate)) + " Hz, blocks up to " + std::to_string(block);
        if (!result.finite)
            context.fail(where + ": output that is not finite");
        if (result.denormal)
            context.fail(where + ": denormal output");
        if (cycleAllocations != 0)
            context.fail(where + ": " + std::to_string(cycleAllocations) + " allocations in process()");
        allocations += cycleAllocations;
    }
    context.note(std::to_string(cycles.size()) + " preparations");
}

// A new instance given silence gives silence; so does one that had a tone, once its reported
// latency and tail have passed.
void silence(CheckContext& context)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    auto hosted = context.load(rate, block);
    auto& instance = hosted->getInstance();
    instance.prepareToPlay(rate, block);
    const auto channels = std::max(instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer(channels, block);
    BlockScan fresh;
    for (int index = 0; index < static_cast<int>(2.0 * rate / block); ++index)
    {
        buffer.clear();
        support::process(instance, buffer);
        scan(buffer, instance.getTotalNumOutputChannels(), block, fresh);
    }
    if (!fresh.finite || fresh.peak > 0.0f || fresh.denormal)
        context.fail("silence in gave output at " +
                     std::to_string(juce::Decibels::gainToDecibels(fresh.peak, -400.0f)) + " dBFS");

    for (int index = 0; index < static_cast<int>(rate / block); ++index)
    {
        support::fillTones(buffer, index * block, rate, instance.getTotalNumInputChannels());
        support::process(instance, buffer);
    }
    const auto tail = instance.getTailLengthSeconds();
    if (!std::isfinite(tail) || tail < 0.0)
    {
        context.fail("the tail is reported as " + std::to_string(tail) + " s");
        return;
    }
    // A tail longer than ten seconds is a plug-in that rings on; its end is not waited for.
    const auto settle = static_cast<std::int64_t>(std::ceil(std::min(tail, 10.0) * rate)) + instance.getLatencySamples() +
                        2 * block;
    BlockScan after;
    std::int64_t position = 0;
    for (; position < settle + static_cast<std::int64_t>(rate / 2.0); position += block)
    {
        buffer.clear();
        support::process(instance, buffer);
        if (position >= settle)
            scan(buffer, instance.getTotalNumOutputChannels(), block, after);
    }
    // Quieter than the quietest step of 24-bit audio.
    if (after.peak > 1.0e-7f)
        context.fail("output at " + std::to_string(juce::Decibels::gainToDecibels(after.peak)) +
                     " dBFS after the reported tail of " + std::to_string(tail) + " s and latency of " +
                     std::to_string(instance.getLatencySamples()) + " samples");
    instance.releaseResources();
}

// The bypass parameter: its value reads back; after a second of bypass the output is the input
// delayed by the reported latency; latency and tail are the same before and after, and the same at
// each preparation at one rate.
void bypassLatencyTail(CheckContext& context)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    auto hosted = context.load(rate, block);
    auto& instance = hosted->getInstance();
    // A latency set in prepare reaches the host as a restart request on the message thread.
    instance.prepareToPlay(rate, block);
    host::MessagePump::runFor(100);
    const auto latency = instance.getLatencySamples();
    const auto tail = instance.getTailLengthSeconds();
    instance.releaseResources();
    instance.prepareToPlay(rate, block);
    host::MessagePump::runFor(100);
    if (instance.getLatencySamples() != latency || instance.getTailLengthSeconds() != tail)
        context.fail("latency or tail changed between two preparations at the same rate");
    if (latency < 0)
        context.fail("negative latency");

    auto* bypass = instance.getBypassParameter();
    if (bypass == nullptr)
    {
        context.fail("no bypass parameter");
        return;
    }
    bypass->setValueNotifyingHost(1.0f);
    if (bypass->getValue() < 0.5f)
        context.fail("the bypass parameter reads " + std::to_string(bypass->getValue()) + " after it was set on");
    const auto channels = instance.getTotalNumInputChannels();
    juce::AudioBuffer<float> buffer(std::max(channels, instance.getTotalNumOutputChannels()), block);
    std::vector<std::vector<float>> history(static_cast<std::size_t>(channels));
    double worst = 0.0;
    const auto blocks = static_cast<int>(2.0 * rate / block);
    for (int index = 0; index < blocks; ++index)
    {
        support::fillTones(buffer, index * block, rate, channels);
        for (int channel = 0; channel < channels; ++channel)
            history[static_cast<std::size_t>(channel)].insert(history[static_cast<std::size_t>(channel)].end(),
                                                              buffer.getReadPointer(channel),
                                                              buffer.getReadPointer(channel) + block);
        support::process(instance, buffer);
        if (index < blocks / 2)
            continue;
        for (int channel = 0; channel < std::min(channels, instance.getTotalNumOutputChannels()); ++channel)
            for (int i = 0; i < block; ++i)
            {
                const auto source = static_cast<std::int64_t>(index) * block + i - latency;
                const auto expected = source >= 0 ? history[static_cast<std::size_t>(channel)][static_cast<std::size_t>(source)] : 0.0f;
                worst = std::max(worst, static_cast<double>(std::abs(buffer.getSample(channel, i) - expected)));
            }
    }
    if (worst > 1.0e-5)
        context.fail("bypassed, the output differs from the input delayed by the reported " + std::to_string(latency) +
                     " samples by up to " + std::to_string(worst));
    if (instance.getLatencySamples() != latency || instance.getTailLengthSeconds() != tail)
        context.fail("latency or tail changed when bypassed");
    bypass->setValueNotifyingHost(0.0f);
    context.note("latency " + std::to_string(latency) + " samples, tail " + std::to_string(tail) + " s");
    instance.releaseResources();
}

// The rule the plug-in follows: a parameter change the host sends with a block is applied from the
// start of that block (a VST3 host hands the framework's hosting changes with the block they come
// before). Two instances in step, one given a change before block k: their outputs agree up to
// block k and part within it.
void automationAtItsBlock(CheckContext& context)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    auto changedHosted = context.load(rate, block);
    auto steadyHosted = context.load(rate, block);
    auto& changed = changedHosted->getInstance();
    auto& steady = steadyHosted->getInstance();
    const auto& name = context.options().automatedParameter;
    auto* changedParameter = name.isEmpty() ? support::plainParameters(changed).front() : support::findParameter(changed, name);
    if (changedParameter == nullptr)
    {
        context.fail("no parameter \"" + name.toStdString() + "\" to automate");
        return;
    }
    const auto value = changedParameter->getValue();
    const auto target = value > 0.5f ? value - context.uniform(0.2f, 0.4f) : value + context.uniform(0.2f, 0.4f);
    changed.prepareToPlay(rate, block);
    steady.prepareToPlay(rate, block);
    const auto changeBlock = context.uniformInt(4, 40);
    const auto channels = std::max(changed.getTotalNumInputChannels(), changed.getTotalNumOutputChannels());
    juce::AudioBuffer<float> first(channels, block), second(channels, block);
    std::int64_t firstDifference = -1;
    for (int index = 0; index < changeBlock + 8 && firstDifference < 0; ++index)
    {
        if (index == changeBlock)
            changedParameter->setValueNotifyingHost(target);
        support::fillTones(first, index * block, rate, changed.getTotalNumInputChannels());
        second.makeCopyOf(first, true);
        support::process(changed, first);
        support::process(steady, second);
        for (int channel = 0; channel < changed.getTotalNumOutputChannels() && firstDifference < 0; ++channel)
            for (int i = 0; i < block; ++i)
                if (first.getSample(channel, i) != second.getSample(channel, i))
                {
                    firstDifference = static_cast<std::int64_t>(index) * block + i;
                    break;
                }
    }
    const auto expectedStart = static_cast<std::int64_t>(changeBlock) * block;
    const auto parameterName = changedParameter->getName(64).toStdString();
    if (firstDifference < 0)
        context.fail("\"" + parameterName + "\" moved before block " + std::to_string(changeBlock) +
                     " and nothing changed in the eight blocks after");
    else if (firstDifference < expectedStart)
        context.fail("two instances given the same input and state part at sample " + std::to_string(firstDifference) +
                     ", before any change");
    else if (firstDifference >= expectedStart + block)
        context.fail("\"" + parameterName + "\" moved before block " + std::to_string(changeBlock) +
                     " (sample " + std::to_string(expectedStart) + ") and was first heard at sample " +
                     std::to_string(firstDifference));
    changed.releaseResources();
    steady.releaseResources();
}
} // namespace audio_checks

std::vector<Check> audioChecks()
{
    return {{"layouts", "every accepted layout taken and processed, refusals the same each time",
             audio_checks::everyLayout},
            {"prepare-cycles", "22.05-192 kHz, blocks of 1 to 8192: finite, no denormal, no allocation",
             audio_checks::prepareCycles},
            {"silence", "silence in, silence out; silent after latency and tail", audio_checks::silence},
            {"bypass-latency-tail", "bypass passes the input delayed by the latency; figures stay",
             audio_checks::bypassLatencyTail},
            {"automation", "a change sent with a block is heard from that block", audio_checks::automationAtItsBlock}};
}
} // namespace bv::conform
