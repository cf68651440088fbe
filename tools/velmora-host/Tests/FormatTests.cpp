/*
 * Checks how a format's menu name becomes a channel layout, and how that layout is then fitted to
 * a VST3 bus. FormatCatalogue answers the first half, from name to format and channel set and from
 * a layout back to a format. LayoutNegotiator answers the second, with the layouts a bus may be
 * asked for and a table that sends source channels to its speakers. Two negotiator tests look
 * their layouts up by menu name, so they rely on those names staying in the catalogue. The tests
 * share no state and run in any order.
 */
#include "bv/host/FormatCatalogue.h"
#include "bv/host/LayoutNegotiator.h"

#include <gtest/gtest.h>

namespace bv::host
{
namespace format_tests
{
namespace
{
using plugin::audio::render::RenderFormat;
using Set = juce::AudioChannelSet;

TEST(FormatCatalogue, OffersTheFortyOutputFormatsWithLayoutsOfTheirChannelCount)
{
    const auto& formats = FormatCatalogue::outputFormats();
    // A format added to the catalogue or taken from it has to change this count too.
    ASSERT_EQ(formats.size(), 40u);
    for (const auto& format : formats)
    {
        // The menus' "Stereo" is StereoVBAP, as the next test shows, so the plain Mono and Stereo
        // values must not turn up as outputs.
        EXPECT_NE(format.format, RenderFormat::Mono);
        EXPECT_NE(format.format, RenderFormat::Stereo);
        EXPECT_EQ(format.channels.size(), plugin::audio::render::getRenderFormatChannelCount(format.format, false))
            << format.name;
    }
}

TEST(FormatCatalogue, FindsFormatsByTheirMenuNames)
{
    // Odd case and outer spaces in some names show that the lookup ignores both. Ambisonic counts
    // are (order + 1) squared: 16 for third order, 49 for sixth.
    const struct
    {
        const char* name;
        RenderFormat format;
        int channels;
    } cases[] = {{"Stereo", RenderFormat::StereoVBAP, 2},
                 {" binaural ", RenderFormat::Binaural, 2},
                 {"Stereo (XY)", RenderFormat::XY, 2},
                 {"7.1.4", RenderFormat::M7_1_4, 12},
                 {"Auro 11.1", RenderFormat::M11_1, 12},
                 {"NHK 22.2", RenderFormat::M22_2, 24},
                 {"3rd ORDER Ambisonics", RenderFormat::AmbisonicsThirdOrder, 16},
                 {"6th Order Ambisonics", RenderFormat::AmbisonicsSixthOrder, 49}};
    for (const auto& entry : cases)
    {
        const auto* format = FormatCatalogue::findOutputFormat(entry.name);
        ASSERT_NE(format, nullptr) << entry.name;
        EXPECT_EQ(format->format, entry.format) << entry.name;
        EXPECT_EQ(format->channels.size(), entry.channels) << entry.name;
    }
    EXPECT_EQ(FormatCatalogue::findOutputFormat("Mono"), nullptr);
    // The longer wording the tool prints for this layout is no menu name, and a name that merely
    // begins like one must not match.
    EXPECT_EQ(FormatCatalogue::findOutputFormat("7.1.4 Surround"), nullptr);
}

TEST(FormatCatalogue, ReadsLayoutsBackAsThePluginDoes)
{
    EXPECT_EQ(FormatCatalogue::formatOf(Set::mono()), RenderFormat::Mono);
    EXPECT_EQ(FormatCatalogue::formatOf(Set::stereo()), RenderFormat::StereoVBAP);
    // Twelve unnamed channels read as 11.1, while the named twelve of 7.1.4 below keep their own
    // format: the count alone does not decide.
    EXPECT_EQ(FormatCatalogue::formatOf(Set::discreteChannels(12)), RenderFormat::M11_1);
    EXPECT_EQ(FormatCatalogue::formatOf(Set::discreteChannels(49)), RenderFormat::AmbisonicsSixthOrder);
    EXPECT_EQ(FormatCatalogue::formatOf(Set::ambisonic(3)), RenderFormat::AmbisonicsThirdOrder);
    EXPECT_EQ(FormatCatalogue::formatOf(Set::create7point1point4()), RenderFormat::M7_1_4);
    EXPECT_FALSE(FormatCatalogue::formatOf(Set::create7point0SDDS()));
}

TEST(LayoutNegotiator, KnowsWhichLayoutsCrossTheVst3Layer)
{
    EXPECT_TRUE(LayoutNegotiator::crossesVst3Faithfully(Set::mono()));
    EXPECT_TRUE(LayoutNegotiator::crossesVst3Faithfully(Set::create7point1point4()));
    EXPECT_TRUE(LayoutNegotiator::crossesVst3Faithfully(Set::create9point1point6()));
    EXPECT_TRUE(LayoutNegotiator::crossesVst3Faithfully(Set::ambisonic(3)));
    // Not a plain upper limit on the order: fifth order crosses as it is, as the next test shows.
    EXPECT_FALSE(LayoutNegotiator::crossesVst3Faithfully(Set::ambisonic(4)));
    EXPECT_FALSE(LayoutNegotiator::crossesVst3Faithfully(Set::discreteChannels(4)));
    EXPECT_FALSE(LayoutNegotiator::crossesVst3Faithfully(FormatCatalogue::findOutputFormat("9.1.4")->channels));
}

TEST(LayoutNegotiator, CarriesAFormatWithoutAFaithfulLayoutOnAsManyChannels)
{
    const auto& auro = FormatCatalogue::findOutputFormat("Auro 11.1")->channels;
    const auto carriers = LayoutNegotiator::outputCandidates(auro);
    ASSERT_FALSE(carriers.empty());
    // The order of the candidates counts, since the first is the preferred one.
    EXPECT_EQ(carriers.front(), Set::create7point1point4());
    for (const auto& carrier : carriers)
    {
        EXPECT_EQ(carrier.size(), 12);
        EXPECT_TRUE(LayoutNegotiator::crossesVst3Faithfully(carrier));
    }
    const auto fourth = LayoutNegotiator::outputCandidates(Set::ambisonic(4));
    ASSERT_EQ(fourth.size(), 1u);
    EXPECT_EQ(fourth.front().size(), 25);
    // JUCE gives a negative order for a set that is not ambisonic, so the 25 channels, (4 + 1)
    // squared, travel on a carrier of another kind.
    EXPECT_LT(fourth.front().getAmbisonicOrder(), 0);
    EXPECT_EQ(LayoutNegotiator::outputCandidates(Set::create7point1point4()),
              std::vector<Set>{Set::create7point1point4()});
    // Wider than the speakers a VST3 bus names one to one: discrete sets and fifth order ambisonics
    // cross as they are, up to the 64 bits of an arrangement.
    for (const auto& wide : {Set::discreteChannels(34), Set::discreteChannels(49), Set::discreteChannels(64),
                             Set::ambisonic(5)})
        EXPECT_EQ(LayoutNegotiator::outputCandidates(wide), std::vector<Set>{wide}) << wide.size();
    EXPECT_TRUE(LayoutNegotiator::outputCandidates(Set::discreteChannels(65)).empty());
}

TEST(LayoutNegotiator, RoutesSourceChannelsToTheirSpeakers)
{
    // A mono source feeds both sides of a pair, the centre of a bus that has one.
    EXPECT_EQ(LayoutNegotiator::route(Set::mono(), Set::stereo()), (std::vector<int>{0, 0}));
    // The table has one entry for each bus channel, holding the source channel that feeds it or -1
    // for none. In 5.1 the centre is channel 2, so only that entry is 0.
    EXPECT_EQ(LayoutNegotiator::route(Set::mono(), Set::create5point1()), (std::vector<int>{-1, -1, 0, -1, -1, -1}));
    EXPECT_EQ(LayoutNegotiator::route(Set::stereo(), Set::createLCR()), (std::vector<int>{0, 1, -1}));

    // A WAV file's 7.1 names its rear pair as back speakers: they go to the bus's rear pair.
    Set wav71;
    // A channel set keeps its channels in the order of their types, not of these calls, so the
    // checks below ask for indices by type.
    for (const auto type : {Set::left, Set::right, Set::centre, Set::LFE, Set::leftSurround, Set::rightSurround,
                            Set::leftSurroundSide, Set::rightSurroundSide})
        wav71.addChannel(type);
    const auto bus = Set::create7point1();
    const auto routing = LayoutNegotiator::route(wav71, bus);
    EXPECT_EQ(routing[static_cast<std::size_t>(bus.getChannelIndexForType(Set::leftSurroundRear))],
              wav71.getChannelIndexForType(Set::leftSurround));
    EXPECT_EQ(routing[static_cast<std::size_t>(bus.getChannelIndexForType(Set::rightSurroundSide))],
              wav71.getChannelIndexForType(Set::rightSurroundSide));
    EXPECT_TRUE(LayoutNegotiator::routesBySpeaker(wav71, bus));

    // Channels that name no speaker go to the free channels in order.
    EXPECT_EQ(LayoutNegotiator::route(Set::discreteChannels(3), Set::create5point0()),
              (std::vector<int>{0, 1, 2, -1, -1}));
    // Equal channel counts are not enough: five unnamed channels fill a 5.0 bus by position, not
    // by speaker.
    EXPECT_FALSE(LayoutNegotiator::routesBySpeaker(Set::discreteChannels(5), Set::create5point0()));
}
} // namespace
} // namespace format_tests
} // namespace bv::host
