// Every output format of the plug-in's menus on the layout that carries it, from a mono input and
// from an input of the same layout: the plug-in takes the layout, reads the format back from its
// state and renders finite audio on every bus channel it is meant to reach.
#include "EndToEndSupport.h"

#include "bv/host/HostError.h"

namespace bv::host
{
namespace
{
constexpr double seconds = 0.3;

class EveryLayout : public testing::TestWithParam<std::string>
{
};

// The phrase on every channel, each a little later than the one before, so that no two are alike.
juce::AudioBuffer<float> spreadPhrase(int channels)
{
    const auto phrase = test::demoPhrase(48000.0, seconds);
    juce::AudioBuffer<float> source(channels, phrase.getNumSamples());
    source.clear();
    for (int channel = 0; channel < channels; ++channel)
        source.addFrom(channel, 7 * channel, phrase, 0, 0, phrase.getNumSamples() - 7 * channel, 0.5f);
    return source;
}

void expectRendered(PluginSession& session, const juce::AudioBuffer<float>& source, const OutputFormat& format)
{
    EXPECT_EQ(session.state().outputFormat, static_cast<std::int64_t>(format.format)) << format.name;
    const auto output = test::render(session, source, seconds);
    ASSERT_EQ(output.getNumChannels(), format.channels.size()) << format.name;
    EXPECT_EQ(test::nonFiniteSamples(output), 0) << format.name;
    EXPECT_GT(test::peak(output), 0.01f) << format.name;
    EXPECT_LT(test::peak(output), 4.0f) << format.name;
}

TEST_P(EveryLayout, ProcessesAudioFromAMonoInputAndFromItsOwnLayout)
{
    const auto& format = test::outputFormat(GetParam());
    const auto candidates = LayoutNegotiator::outputCandidates(format.channels);
    if (candidates.empty())
    {
        // More channels than a layout of the framework's VST3 layer can carry (fifth and sixth
        // order): one clear refusal, before anything is rendered.
        EXPECT_GT(format.channels.size(), 33) << format.name;
        EXPECT_THROW(test::openSession(format.name), HostError) << format.name;
        return;
    }

    const auto mono = test::openSession(format.name, test::multipitchMode);
    EXPECT_EQ(mono->layout().input, juce::AudioChannelSet::mono()) << format.name;
    EXPECT_EQ(mono->layout().output, candidates.front()) << format.name;
    expectRendered(*mono, test::demoPhrase(48000.0, seconds), format);

    const auto bus = mono->layout().output;
    const auto same = test::openSession(format.name, test::detuneMode, 48000.0, 512, bus);
    EXPECT_EQ(same->layout().input, bus) << format.name;
    expectRendered(*same, spreadPhrase(bus.size()), format);
}

std::vector<std::string> formatNames()
{
    std::vector<std::string> names;
    for (const auto& format : FormatCatalogue::outputFormats())
        names.push_back(format.name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(Formats, EveryLayout, testing::ValuesIn(formatNames()),
                         [](const testing::TestParamInfo<std::string>& info)
                         {
                             std::string name;
                             for (const auto c : info.param)
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });
} // namespace
} // namespace bv::host
