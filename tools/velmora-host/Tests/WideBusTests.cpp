// A bus wider than the 33 speakers a VST3 arrangement names one to one, as a DAW hands it to the
// plug-in: through the VST3 interfaces alone (not the framework's hosting), with the interface's
// own arrangements of fifth and sixth order ambisonics, whose channel n is speaker bit n. Each
// channel of the plug-in's bus must be the host's channel of the same index.
#include "HostTestSupport.h"

#include "bv/host/ComponentState.h"
#include "bv/host/HostedPlugin.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

namespace bv::host
{
namespace wide_bus_tests
{
namespace
{
using Steinberg::Vst::SpeakerArrangement;

struct WideCase
{
    int channels;
    // Written out as the interface defines them (kAmbi5thOrderACN, kAmbi6thOrderACN): the framework's
    // copy of the interface is older than those names.
    SpeakerArrangement arrangement;
};

class WideBus : public testing::TestWithParam<WideCase>
{
};

// The test plug-in loaded, its state set (when given), its buses set to the arrangement through the
// interfaces and a few blocks processed, input channel n holding (n + 1) / 128: the last value of
// each output channel.
std::vector<float> processThroughInterfaces(const WideCase& c, const core::io::SerializedNode* state)
{
    auto hosted = HostedPlugin::load(test::testPluginBundle(), 48000.0, 256);
    if (state != nullptr)
        ComponentState::write(hosted->getInstance(), state->toByteVector());
    struct ComponentOf final : juce::ExtensionsVisitor
    {
        void visitVST3Client(const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;
    hosted->getInstance().getExtensions(visitor);
    auto* component = visitor.component;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    if (component == nullptr ||
        component->queryInterface(Steinberg::Vst::IAudioProcessor_iid, reinterpret_cast<void**>(&processor)) !=
            Steinberg::kResultOk)
    {
        ADD_FAILURE() << "no audio processor";
        return {};
    }

    auto input = c.arrangement;
    auto output = c.arrangement;
    EXPECT_EQ(processor->setBusArrangements(&input, 1, &output, 1), Steinberg::kResultTrue);
    for (const auto direction : {Steinberg::Vst::kInput, Steinberg::Vst::kOutput})
    {
        SpeakerArrangement reported = 0;
        EXPECT_EQ(processor->getBusArrangement(direction, 0, reported), Steinberg::kResultTrue);
        EXPECT_EQ(reported, c.arrangement);
        Steinberg::Vst::BusInfo info{};
        EXPECT_EQ(component->getBusInfo(Steinberg::Vst::kAudio, direction, 0, info), Steinberg::kResultTrue);
        EXPECT_EQ(info.channelCount, c.channels);
        component->activateBus(Steinberg::Vst::kAudio, direction, 0, true);
    }

    constexpr int block = 64;
    Steinberg::Vst::ProcessSetup setup{Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, block, 48000.0};
    EXPECT_EQ(processor->setupProcessing(setup), Steinberg::kResultOk);
    EXPECT_EQ(component->setActive(true), Steinberg::kResultOk);
    processor->setProcessing(true);

    std::vector<std::vector<float>> in(static_cast<std::size_t>(c.channels)), out(in.size());
    std::vector<float*> inPointers, outPointers;
    for (std::size_t channel = 0; channel < in.size(); ++channel)
    {
        in[channel].assign(block, static_cast<float>(channel + 1) / 128.0f);
        out[channel].assign(block, -1.0f);
        inPointers.push_back(in[channel].data());
        outPointers.push_back(out[channel].data());
    }
    Steinberg::Vst::AudioBusBuffers inBus{}, outBus{};
    inBus.numChannels = outBus.numChannels = c.channels;
    inBus.channelBuffers32 = inPointers.data();
    outBus.channelBuffers32 = outPointers.data();
    Steinberg::Vst::ProcessData data{};
    data.processMode = Steinberg::Vst::kRealtime;
    data.symbolicSampleSize = Steinberg::Vst::kSample32;
    data.numSamples = block;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    for (int repeat = 0; repeat < 4; ++repeat)
        EXPECT_EQ(processor->process(data), Steinberg::kResultOk);

    processor->setProcessing(false);
    component->setActive(false);
    processor->release();
    std::vector<float> last;
    for (const auto& channel : out)
        last.push_back(channel.back());
    return last;
}

// For each output channel, the n whose (n + 1) / scale it holds, or -1.
std::vector<int> indicesOf(const std::vector<float>& values, float scale)
{
    std::vector<int> indices;
    for (const auto value : values)
    {
        const auto n = static_cast<int>(std::lround(value * scale)) - 1;
        indices.push_back(n >= 0 && static_cast<float>(n + 1) / scale == value ? n : -1);
    }
    return indices;
}

// The plug-in's output channel c marks itself with (c + 1) / 64: the wrapper's output mapping alone.
// Passing the input through, the input mapping with it.
TEST_P(WideBus, EachChannelKeepsItsIndexOutOfThePluginAndThroughIt)
{
    const auto& c = GetParam();
    std::vector<int> ownIndex(static_cast<std::size_t>(c.channels));
    std::iota(ownIndex.begin(), ownIndex.end(), 0);
    const auto markers = test::presetRoot(0.0, 2, 0, 2);
    EXPECT_EQ(indicesOf(processThroughInterfaces(c, &markers), 64.0f), ownIndex) << "marked";
    EXPECT_EQ(indicesOf(processThroughInterfaces(c, nullptr), 128.0f), ownIndex) << "passed through";
}

INSTANTIATE_TEST_SUITE_P(Ambisonic, WideBus,
                         testing::Values(WideCase{36, 0x000FFFFFFFFFull}, WideCase{49, 0x0001FFFFFFFFFFFFull}),
                         [](const testing::TestParamInfo<WideCase>& info)
                         { return std::to_string(info.param.channels) + "Channels"; });
} // namespace
} // namespace wide_bus_tests
} // namespace bv::host
