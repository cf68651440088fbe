// Each channel where its speaker is, through the VST3 bus as a host hands it over: a bus keeps its
// channels in the framework's speaker-type order, the plug-in's formats in their speaker tables'
// order. A tone per input channel, rendered dry to first-order ambisonics, must come from that
// channel's speaker; a tone per channel of a format rendered dry to the same format, carried in by
// index, must leave on the bus channel of its own speaker.
#include "EndToEndSupport.h"
#include "SpeakerSources.h"

#include "bv/host/ParameterSetting.h"
#include "bv/plugin/audio/render/RenderFormat.h"
#include "bv/plugin/audio/render/RenderFormatTables.h"
#include "bv/test/SpeakerLabels.h"

#include <complex>
#include <iomanip>
#include <iostream>
#include <sstream>

namespace bv::host
{
namespace channel_placement_tests
{
namespace
{
using plugin::audio::render::RenderFormat;
using Set = juce::AudioChannelSet;

constexpr double rate = 48000.0;
constexpr double seconds = 0.4;
// Whole cycles of every tone in the analysed window.
constexpr int window = 9600;
constexpr int windowStart = 4800;

// Tone k at 200 + 90 k Hz: whole cycles in the window, none a harmonic of another's below 24 tones.
double toneHz(int channel)
{
    return 200.0 + 90.0 * channel;
}

std::complex<double> amplitudeAt(const juce::AudioBuffer<float>& audio, int channel, double hz)
{
    std::complex<double> sum;
    const auto* samples = audio.getReadPointer(channel);
    for (int n = 0; n < window; ++n)
        sum += static_cast<double>(samples[windowStart + n]) *
               std::polar(1.0, -2.0 * juce::MathConstants<double>::pi * hz * n / rate);
    return sum * (2.0 / window);
}

juce::AudioBuffer<float> tones(int channels)
{
    juce::AudioBuffer<float> audio(channels, static_cast<int>(seconds * rate));
    for (int channel = 0; channel < channels; ++channel)
        for (int n = 0; n < audio.getNumSamples(); ++n)
            audio.setSample(channel, n,
                            static_cast<float>(
                                0.05 * std::sin(2.0 * juce::MathConstants<double>::pi * toneHz(channel) * n / rate)));
    return audio;
}

using bv::test::speakerOfLabel;

struct Speaker
{
    std::string label;
    bool lfe = false;
    double azimuth = 0.0; // degrees, negative to the left (the speaker table's sense)
    double elevation = 0.0;
};

// A format's channels in the order a file or a carrier holds them (NHK 22.2 with its LFE channels at
// 3 and 9), each with its speaker table entry.
std::vector<Speaker> speakersOf(RenderFormat format)
{
    const auto labels = plugin::audio::render::getHostChannelLabels(format);
    const auto positions = plugin::audio::render::getSpeakerPositions(format);
    std::vector<Speaker> speakers;
    std::size_t position = 0;
    for (const auto& label : labels)
    {
        Speaker speaker{label, label.rfind("LFE", 0) == 0};
        if (!speaker.lfe && position < positions.size())
        {
            speaker.azimuth = juce::radiansToDegrees(positions[position].azimuth);
            speaker.elevation = juce::radiansToDegrees(positions[position].elevation);
            ++position;
        }
        speakers.push_back(speaker);
    }
    return speakers;
}

// The direction of a tone in a first-order ambisonic render (ACN, SN3D): azimuth positive to the
// left, as ambisonics counts it.
std::pair<double, double> directionOf(const juce::AudioBuffer<float>& foa, double hz)
{
    const auto w = amplitudeAt(foa, 0, hz);
    const auto along = [&](int channel) { return std::real(amplitudeAt(foa, channel, hz) * std::conj(w)); };
    const auto y = along(1), z = along(2), x = along(3);
    return {juce::radiansToDegrees(std::atan2(y, x)), juce::radiansToDegrees(std::atan2(z, std::hypot(x, y)))};
}

bool isPlacedFormat(RenderFormat format)
{
    return plugin::audio::render::isSpeakerLayout(format);
}

std::vector<ParameterSetting> dry()
{
    return {ParameterSetting::parse("Voices=-inf dB")};
}

std::unique_ptr<PluginSession> openDry(const OutputFormat& input, const OutputFormat& output, const Set& source)
{
    PluginSession::Options options;
    options.bundle = test::velmoraBundle();
    options.sampleRate = rate;
    options.blockSize = 512;
    options.source = source;
    options.settings.mode = test::basicMode;
    options.settings.outputFormat = &output;
    options.settings.inputFormat = &input;
    auto session = std::make_unique<PluginSession>(options);
    test::setParameters(*session, dry());
    return session;
}

std::string fixed(double value)
{
    std::ostringstream text;
    text << std::fixed << std::setprecision(1) << value;
    return text.str();
}

// The widest miss of each format, printed as a table for the record.
void printTable(const std::string& title, const std::vector<std::pair<std::string, std::string>>& rows)
{
    std::cout << title << "\n";
    for (const auto& [name, figure] : rows)
        std::cout << "  " << std::left << std::setw(24) << name << figure << "\n";
}
} // namespace

// Every input format with speakers, on its own bus where it crosses VST3 (its channels in the bus's
// order), on a carrier in its own order otherwise: each channel's tone comes from its speaker.
TEST(ChannelPlacement, EveryInputFormatsChannelsComeFromTheirSpeakersInFirstOrderAmbisonics)
{
    const auto& foa = test::outputFormat("1st Order Ambisonics");
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& input : FormatCatalogue::inputFormats())
    {
        if (!isPlacedFormat(input.format))
            continue;
        const auto onItsBus = LayoutNegotiator::crossesVst3Faithfully(input.channels);
        const auto channels = input.channels.size();
        const auto session = openDry(input, foa, onItsBus ? input.channels : Set::discreteChannels(channels));
        ASSERT_EQ(session->state().inputFormat, static_cast<std::int64_t>(input.format)) << input.name;
        const auto output = test::render(*session, tones(channels), seconds, {}, test::dryPreRollSeconds);

        // Which speaker each source channel is: on a bus, the speaker the bus names; on a carrier,
        // the format's channel of that index.
        const auto speakers = speakersOf(input.format);
        double widest = 0.0;
        for (int channel = 0; channel < channels; ++channel)
        {
            const Speaker* speaker = &speakers[static_cast<std::size_t>(channel)];
            if (onItsBus)
            {
                // The bus channel the source channel was routed to, and the speaker it names.
                const auto& routing = session->layout().sourceForInputChannel;
                const auto onBus = std::find(routing.begin(), routing.end(), channel) - routing.begin();
                const auto type = session->layout().input.getTypeOfChannel(static_cast<int>(onBus));
                speaker = nullptr;
                for (const auto& candidate : speakers)
                    if (speakerOfLabel(candidate.label) == type)
                        speaker = &candidate;
                ASSERT_NE(speaker, nullptr) << input.name << " channel " << channel;
            }
            if (speaker->lfe)
                continue;
            const auto [azimuth, elevation] = directionOf(output, toneHz(channel));
            const auto miss = test::degreesBetween(azimuth, elevation, -speaker->azimuth, speaker->elevation);
            widest = std::max(widest, miss);
            EXPECT_LT(miss, 10.0) << input.name << " channel " << channel << " (" << speaker->label << " at "
                                  << speaker->azimuth << "/" << speaker->elevation << ") came from " << -azimuth << "/"
                                  << elevation;
        }
        rows.emplace_back(input.name, (onItsBus ? "bus     " : "carrier ") + fixed(widest) + " deg");
    }
    printTable("widest miss of a channel's direction, dry to 1st Order Ambisonics:", rows);
}

// Every output format with speakers, the same format in by index on a carrier: the tone of each
// channel leaves on the bus channel of its speaker (on a carrier, the channel of its index), and
// no other channel carries more than -60 dB of it.
TEST(ChannelPlacement, EveryOutputFormatPutsEachSpeakersSourceInThatSpeakersChannel)
{
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& format : FormatCatalogue::outputFormats())
    {
        if (!isPlacedFormat(format.format))
            continue;
        const auto channels = format.channels.size();
        // The input carried by index on speakers that name no format, so that only the output's
        // channels are matched by speaker.
        const OutputFormat carried{format.format, format.name, LayoutNegotiator::carrierOf(channels)};
        const auto session = openDry(carried, format, Set::discreteChannels(channels));
        ASSERT_EQ(session->layout().input, carried.channels) << format.name;
        const auto output = test::render(*session, tones(channels), seconds, {}, test::dryPreRollSeconds);
        ASSERT_EQ(output.getNumChannels(), channels);

        const auto speakers = speakersOf(format.format);
        double worst = -200.0;
        for (int channel = 0; channel < channels; ++channel)
        {
            const auto& speaker = speakers[static_cast<std::size_t>(channel)];
            const auto expected = session->layout().outputIsCarrier
                                      ? channel
                                      : session->layout().output.getChannelIndexForType(speakerOfLabel(speaker.label));
            ASSERT_GE(expected, 0) << format.name << " " << speaker.label;
            const auto wanted = std::abs(amplitudeAt(output, expected, toneHz(channel)));
            EXPECT_NEAR(wanted, 0.05, 0.005) << format.name << " " << speaker.label << " on bus channel " << expected;
            for (int other = 0; other < channels; ++other)
            {
                if (other == expected)
                    continue;
                const auto leak = juce::Decibels::gainToDecibels(
                    std::abs(amplitudeAt(output, other, toneHz(channel))) / 0.05, -200.0);
                worst = std::max(worst, leak);
                EXPECT_LT(leak, -60.0) << format.name << " " << speaker.label << " leaks into bus channel " << other;
            }
        }
        rows.emplace_back(format.name, (session->layout().outputIsCarrier ? "carrier " : "bus     ") + fixed(worst) +
                                           " dB in another channel");
    }
    printTable("loudest leak of a speaker's channel, dry from the same format:", rows);
}
// A source at each output speaker's position, given by the speaker of another format that stands
// there (a carrier of that format, in its own order), dry to every output format with speakers: the
// source's tone leaves on the bus channel of the output's speaker at that position alone (-60 dB
// elsewhere). The dry pass pans each input speaker's direction over the output's speakers, so this
// reads the output's table and bus order against the positions, not a format passed to itself.
TEST(ChannelPlacement, ASourceAtEachOutputSpeakersPositionLeavesOnThatSpeakersChannel)
{
    std::vector<std::pair<std::string, std::string>> rows;
    int uncoveredTotal = 0;
    for (const auto& format : FormatCatalogue::outputFormats())
    {
        if (!isPlacedFormat(format.format))
            continue;
        int uncovered = 0;
        const auto sources = test::sourcesAtSpeakersOf(format.format, uncovered);
        uncoveredTotal += uncovered;
        std::size_t coveredCount = 0;
        double worst = -200.0;
        for (const auto& source : sources)
        {
            const auto channels = source.input->channels.size();
            const OutputFormat carried{source.input->format, source.input->name, LayoutNegotiator::carrierOf(channels)};
            const auto session = openDry(carried, format, Set::discreteChannels(channels));
            ASSERT_EQ(session->state().inputFormat, static_cast<std::int64_t>(carried.format)) << carried.name;
            juce::AudioBuffer<float> input(channels, static_cast<int>(seconds * rate));
            input.clear();
            const auto all = tones(channels);
            for (const auto& pair : source.pairs)
                input.copyFrom(pair.inputChannel, 0, all, pair.inputChannel, 0, all.getNumSamples());
            const auto output = test::render(*session, input, seconds, {}, test::dryPreRollSeconds);
            ASSERT_EQ(output.getNumChannels(), format.channels.size()) << format.name;
            for (const auto& [channel, speaker] : source.pairs)
            {
                ++coveredCount;
                const auto expected =
                    session->layout().outputIsCarrier
                        ? speaker.channel
                        : session->layout().output.getChannelIndexForType(speakerOfLabel(speaker.label));
                ASSERT_GE(expected, 0) << format.name << " " << speaker.label;
                const auto what = carried.name + " channel " + std::to_string(channel) + " into " + format.name + " " +
                                  speaker.label + " (bus channel " + std::to_string(expected) + ")";
                EXPECT_NEAR(std::abs(amplitudeAt(output, expected, toneHz(channel))), 0.05, 0.005) << what;
                for (int other = 0; other < output.getNumChannels(); ++other)
                {
                    if (other == expected)
                        continue;
                    const auto leak = juce::Decibels::gainToDecibels(
                        std::abs(amplitudeAt(output, other, toneHz(channel))) / 0.05, -200.0);
                    worst = std::max(worst, leak);
                    EXPECT_LT(leak, -60.0) << what << " leaks into bus channel " << other;
                }
            }
        }
        rows.emplace_back(format.name, std::to_string(coveredCount) + "/" +
                                           std::to_string(coveredCount + static_cast<std::size_t>(uncovered)) +
                                           " speakers from " + std::to_string(sources.size()) +
                                           " formats, loudest leak " + fixed(worst) + " dB");
    }
    printTable("a source at an output speaker's position, dry from another format with a speaker there:", rows);
    std::cout << "  speakers no other format has: " << uncoveredTotal << "\n";
}
} // namespace channel_placement_tests
} // namespace bv::host
