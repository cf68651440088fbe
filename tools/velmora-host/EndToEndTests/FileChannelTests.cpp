// Each channel of a file where its speaker is, through the tool as a user runs it: a file that names
// its speakers (a WAV mask) passes dry to its own format unchanged; a tone per channel of every
// width, in WAV, AIFF and FLAC, written by sox without a mask and by the host with one, comes back
// in its own channel; --input-format says what a file's channels are, and a note says when the
// file's speakers and the format taken differ.
#include "EndToEndSupport.h"
#include "SpeakerSources.h"

#include "../Tests/HostTestSupport.h"

#include "bv/host/AudioFileHeader.h"
#include "bv/host/AudioFiles.h"
#include "bv/plugin/audio/render/RenderFormatTables.h"

#include <complex>
#include <map>

#include <cmath>
#include <numeric>
#include <set>

namespace bv::host
{
namespace file_channel_tests
{
namespace
{
using Set = juce::AudioChannelSet;
constexpr double rate = 48000.0;

double toneHz(int channel)
{
    return 150.0 + 100.0 * channel;
}

juce::AudioBuffer<float> tones(int channels, double seconds)
{
    juce::AudioBuffer<float> audio(channels, static_cast<int>(seconds * rate));
    for (int channel = 0; channel < channels; ++channel)
        for (int n = 0; n < audio.getNumSamples(); ++n)
            audio.setSample(
                channel, n,
                static_cast<float>(0.1 * std::sin(2.0 * juce::MathConstants<double>::pi * toneHz(channel) * n / rate)));
    return audio;
}

// sox's command for half a second of a tone per channel (toneHz) at 24 bits, with no speaker mask.
std::string soxTones(const std::string& path, int channels)
{
    std::string sox = "sox -n -r 48000 -c " + std::to_string(channels) + " -b 24 '" + path + "' synth 0.5";
    for (int channel = 0; channel < channels; ++channel)
        sox += " sine " + std::to_string(static_cast<int>(toneHz(channel)));
    return sox + " vol 0.1";
}

// A 32-bit float WAV of the framework's writer, its mask naming the set's speakers in their order.
void writeWav(const juce::File& file, const juce::AudioBuffer<float>& audio, const Set& layout)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    ASSERT_TRUE(stream->openedOk());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), rate, layout, 32, {}, 0));
    ASSERT_NE(writer, nullptr) << layout.getDescription();
    stream.release();
    ASSERT_TRUE(writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples()));
}

juce::AudioBuffer<float> readAudio(const juce::File& file)
{
    return AudioFiles::read(file, std::nullopt).samples;
}

// The tone loudest in each channel (its 1-based number).
std::vector<int> toneOrder(const juce::AudioBuffer<float>& audio, int channels)
{
    std::vector<int> order;
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
    {
        int loudest = 0;
        double most = -1.0;
        for (int tone = 0; tone < channels; ++tone)
        {
            const auto omega = 2.0 * juce::MathConstants<double>::pi * toneHz(tone) / rate;
            double re = 0.0, im = 0.0;
            for (int i = 0; i < audio.getNumSamples(); ++i)
            {
                re += audio.getSample(channel, i) * std::cos(omega * i);
                im += audio.getSample(channel, i) * std::sin(omega * i);
            }
            if (re * re + im * im > most)
            {
                most = re * re + im * im;
                loudest = tone + 1;
            }
        }
        order.push_back(loudest);
    }
    return order;
}

// 1, 2, ... channels: each tone in its own channel.
std::vector<int> firstChannels(int channels)
{
    std::vector<int> order(static_cast<std::size_t>(channels));
    std::iota(order.begin(), order.end(), 1);
    return order;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::vector<std::string> dryRender(const std::string& in, const std::string& out, const std::string& format,
                                   const std::vector<std::string>& more = {})
{
    std::vector<std::string> arguments{"render",
                                       "--plugin",
                                       test::velmoraBundle().getFullPathName().toStdString(),
                                       "--in",
                                       in,
                                       "--out",
                                       out,
                                       "--seconds",
                                       "0.5",
                                       "--output-format",
                                       format,
                                       "--set",
                                       "Voices=-inf dB"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

struct MaskedCase
{
    std::string format;
    Set layout;
    std::uint32_t mask;
};

void PrintTo(const MaskedCase& c, std::ostream* out)
{
    *out << c.format;
}

class MaskedFile : public testing::TestWithParam<MaskedCase>
{
};

// A WAV whose mask names the format's speakers, dry to that format: the same samples in the same
// channels (within -120 dB), and no note that the speakers were taken as anything else.
TEST_P(MaskedFile, PassesDryToItsOwnFormatUnchanged)
{
    const auto& c = GetParam();
    test::TemporaryFolder folder;
    const auto channels = c.layout.size();
    const auto source = tones(channels, 0.5);
    writeWav(folder.file("in.wav"), source, c.layout);
    {
        juce::FileInputStream in(folder.file("in.wav"));
        ASSERT_EQ(AudioFileHeader::read(in, in.getTotalLength()).channelMask, std::optional<std::uint32_t>(c.mask));
    }
    const auto run = test::runTool(dryRender(folder.file("in.wav").getFullPathName().toStdString(),
                                             folder.file("out.wav").getFullPathName().toStdString(), c.format),
                                   folder);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "formats   " + c.format + " to " + c.format)) << run.out;
    EXPECT_FALSE(contains(run.out, "note      the input")) << run.out;
    const auto out = readAudio(folder.file("out.wav"));
    ASSERT_EQ(out.getNumChannels(), channels);
    ASSERT_GE(out.getNumSamples(), source.getNumSamples());
    double largest = 0.0;
    for (int channel = 0; channel < channels; ++channel)
        for (int n = 0; n < source.getNumSamples(); ++n)
            largest = std::max(largest,
                               std::abs(static_cast<double>(out.getSample(channel, n)) - source.getSample(channel, n)));
    EXPECT_LT(juce::Decibels::gainToDecibels(largest, -400.0), -120.0) << c.format;
    std::cout << c.format << " mask 0x" << std::hex << c.mask << std::dec << ": largest difference "
              << juce::Decibels::gainToDecibels(largest, -400.0) << " dB\n";
}

Set setOf(std::initializer_list<Set::ChannelType> types)
{
    return Set::channelSetWithChannels(juce::Array<Set::ChannelType>(types));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, MaskedFile,
    testing::Values(
        MaskedCase{"5.1.4",
                   setOf({Set::left, Set::right, Set::centre, Set::LFE, Set::leftSurround, Set::rightSurround,
                          Set::topFrontLeft, Set::topFrontRight, Set::topRearLeft, Set::topRearRight}),
                   0x2D03F},
        MaskedCase{"5.0.4",
                   setOf({Set::left, Set::right, Set::centre, Set::leftSurround, Set::rightSurround, Set::topFrontLeft,
                          Set::topFrontRight, Set::topRearLeft, Set::topRearRight}),
                   0x2D037},
        MaskedCase{"LCRS", setOf({Set::left, Set::right, Set::centre, Set::centreSurround}), 0x107},
        // WAV has no top side pair: a file's one top pair, masked as the front one, is 7.0.2's.
        MaskedCase{"7.0.2",
                   setOf({Set::left, Set::right, Set::centre, Set::leftSurround, Set::rightSurround,
                          Set::leftSurroundSide, Set::rightSurroundSide, Set::topFrontLeft, Set::topFrontRight}),
                   0x5637},
        // WAV's back pair is the rear surrounds of 7.1 and 7.1.4, the side pair their sides.
        MaskedCase{"7.1.4",
                   setOf({Set::left, Set::right, Set::centre, Set::LFE, Set::leftSurround, Set::rightSurround,
                          Set::leftSurroundSide, Set::rightSurroundSide, Set::topFrontLeft, Set::topFrontRight,
                          Set::topRearLeft, Set::topRearRight}),
                   0x2D63F},
        MaskedCase{
            "7.0.4",
            setOf({Set::left, Set::right, Set::centre, Set::leftSurround, Set::rightSurround, Set::leftSurroundSide,
                   Set::rightSurroundSide, Set::topFrontLeft, Set::topFrontRight, Set::topRearLeft, Set::topRearRight}),
            0x2D637}),
    [](const testing::TestParamInfo<MaskedCase>& info)
    {
        std::string name;
        for (const auto c : info.param.format)
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

struct WidthCase
{
    std::string format;
    std::string container; // the file's extension
};

void PrintTo(const WidthCase& c, std::ostream* out)
{
    *out << c.format << " " << c.container;
}

class EveryWidth : public testing::TestWithParam<WidthCase>
{
};

// A tone per channel, written by sox without a mask, said to be the format with --input-format, dry
// to the same format: each tone in its own channel of the host's file; that file read back without
// --input-format (by its mask where it has one) gives the same again.
TEST_P(EveryWidth, ATonePerChannelLandsInItsChannelWrittenAndReadBack)
{
    const auto& c = GetParam();
    const auto& format = test::outputFormat(c.format);
    const auto channels = format.channels.size();
    test::TemporaryFolder folder;
    const auto in = folder.file("tones." + c.container).getFullPathName().toStdString();
    const auto host = folder.file("host." + c.container).getFullPathName().toStdString();
    const auto sox = soxTones(in, channels);
    ASSERT_EQ(std::system(sox.c_str()), 0) << sox;

    const auto first = test::runTool(dryRender(in, host, c.format, {"--input-format", c.format}), folder);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(toneOrder(readAudio(juce::File(host)), channels), firstChannels(channels)) << first.out;

    // The host's own file names its speakers where its container and layout can, and is read by
    // them; one that names none (an AIFF, a layout without a mask) is said to be the format again.
    const auto named = !AudioFiles::read(juce::File(host), std::nullopt).layout.isDiscreteLayout();
    const auto again = folder.file("again.wav").getFullPathName().toStdString();
    const auto second =
        test::runTool(dryRender(host, again, c.format,
                                named || channels <= 2 ? std::vector<std::string>{}
                                                       : std::vector<std::string>{"--input-format", c.format}),
                      folder);
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(toneOrder(readAudio(juce::File(again)), channels), firstChannels(channels)) << second.out;
    EXPECT_FALSE(contains(second.out, "note      the input")) << second.out;
}

std::vector<WidthCase> widthCases()
{
    std::vector<WidthCase> cases;
    for (const auto& format : FormatCatalogue::outputFormats())
    {
        if (!plugin::audio::render::isSpeakerLayout(format.format))
            continue;
        for (const auto* container : {"wav", "aiff", "flac"})
            if (std::string(container) != "flac" || format.channels.size() <= 8)
                cases.push_back({format.name, container});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Formats, EveryWidth, testing::ValuesIn(widthCases()),
                         [](const testing::TestParamInfo<WidthCase>& info)
                         {
                             std::string name;
                             for (const auto c : info.param.format + "_" + info.param.container)
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// Fifth and sixth order ambisonics (36 and 49 channels, wider than the speakers a VST3 bus names one
// to one): a tone per channel, written by sox, rendered dry from the format to itself, comes back
// with each tone in its own channel.
TEST(WideAmbisonicFiles, ATonePerChannelLandsInItsChannel)
{
    for (const auto& [format, channels] : {std::pair<std::string, int>{"5th Order Ambisonics", 36},
                                           std::pair<std::string, int>{"6th Order Ambisonics", 49}})
    {
        ASSERT_EQ(test::outputFormat(format).channels.size(), channels);
        test::TemporaryFolder folder;
        const auto in = folder.file("tones.wav").getFullPathName().toStdString();
        const auto sox = soxTones(in, channels);
        ASSERT_EQ(std::system(sox.c_str()), 0) << sox;
        const auto out = folder.file("out.wav").getFullPathName().toStdString();
        const auto run = test::runTool(dryRender(in, out, format, {"--input-format", format}), folder);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(contains(run.out, "formats   " + format + " to " + format)) << run.out;
        const auto audio = readAudio(juce::File(out));
        ASSERT_EQ(audio.getNumChannels(), channels);
        EXPECT_EQ(toneOrder(audio, channels), firstChannels(channels)) << format << "\n" << run.out;
    }
}

// A 7- or 8-channel AIFF names no speakers (the framework's reader would guess 7.0 or 7.1 with the
// sides first): sox's and the host's own are read in the order the host writes 7.0 and 7.1, the
// back pair before the sides, with no --input-format.
TEST(InputLayout, SevenAndEightChannelAiffFilesKeepTheirOrderOnADryPass)
{
    for (const auto& [format, channels] :
         {std::pair<std::string, int>{"7.0", 7}, std::pair<std::string, int>{"7.1", 8}})
    {
        test::TemporaryFolder folder;
        const auto in = folder.file("tones.aiff").getFullPathName().toStdString();
        const auto sox = soxTones(in, channels);
        ASSERT_EQ(std::system(sox.c_str()), 0) << sox;
        const auto host = folder.file("host.aiff").getFullPathName().toStdString();
        const auto first = test::runTool(dryRender(in, host, format), folder);
        ASSERT_EQ(first.exitCode, 0) << first.err;
        EXPECT_EQ(toneOrder(readAudio(juce::File(host)), channels), firstChannels(channels)) << format << first.out;
        const auto again = folder.file("again.aiff").getFullPathName().toStdString();
        const auto second = test::runTool(dryRender(host, again, format), folder);
        ASSERT_EQ(second.exitCode, 0) << second.err;
        EXPECT_EQ(toneOrder(readAudio(juce::File(again)), channels), firstChannels(channels)) << format << second.out;
    }
}

// The speaker table's label of a WAV speaker in a format: WAV's back pair is the format's rear pair
// (or its only surround pair), its side pair the format's side surrounds, its top front pair the
// format's one top pair when that is at the sides.
std::string labelOfWavSpeaker(Set::ChannelType type, const std::vector<std::string>& labels)
{
    const auto has = [&labels](const char* label)
    { return std::find(labels.begin(), labels.end(), label) != labels.end(); };
    const auto first = [&has](std::initializer_list<const char*> candidates)
    {
        for (const auto* candidate : candidates)
            if (has(candidate))
                return std::string(candidate);
        return std::string("?");
    };
    switch (type)
    {
    case Set::left:
        return first({"L", "Lf", "FL"});
    case Set::right:
        return first({"R", "Rf", "FR"});
    case Set::centre:
        return first({"C", "FC"});
    case Set::LFE:
        return "LFE";
    case Set::leftSurround:
        return first({"Lrs", "Ls", "Lr"});
    case Set::rightSurround:
        return first({"Rrs", "Rs", "Rr"});
    case Set::centreSurround:
        return first({"S"});
    case Set::leftSurroundSide:
        return first({"Lss", "Ls"});
    case Set::rightSurroundSide:
        return first({"Rss", "Rs"});
    case Set::topFrontLeft:
        return first({"Ltf", "Lts"});
    case Set::topFrontRight:
        return first({"Rtf", "Rts"});
    case Set::topRearLeft:
        return first({"Ltr"});
    case Set::topRearRight:
        return first({"Rtr"});
    default:
        return "?";
    }
}

std::complex<double> amplitudeAt(const juce::AudioBuffer<float>& audio, int channel, double hz)
{
    std::complex<double> sum;
    constexpr int start = 4800, length = 14400;
    for (int n = 0; n < length; ++n)
        sum += static_cast<double>(audio.getSample(channel, start + n)) *
               std::polar(1.0, -2.0 * juce::MathConstants<double>::pi * hz * n / rate);
    return sum;
}

// Every speaker format as a file in the order the host writes it (by its WAV mask where it has one,
// else in the format's own order, named with --input-format): a tone per channel rendered dry to
// first-order ambisonics comes from the speaker the file names for that channel.
TEST(InputLayout, EveryFormatsFileChannelsComeFromTheirSpeakersInFirstOrderAmbisonics)
{
    test::TemporaryFolder folder;
    for (const auto& format : FormatCatalogue::inputFormats())
    {
        if (!plugin::audio::render::isSpeakerLayout(format.format))
            continue;
        const auto channels = format.channels.size();
        const auto labels = plugin::audio::render::getHostChannelLabels(format.format);
        const auto file = AudioFiles::wavLayoutFor(format.channels);
        std::vector<std::string> expected;
        if (file.hasSpeakerMask)
        {
            writeWav(folder.file("in.wav"), tones(channels, 0.5), file.fileChannels);
            for (int channel = 0; channel < channels; ++channel)
                expected.push_back(labelOfWavSpeaker(file.fileChannels.getTypeOfChannel(channel), labels));
        }
        else
        {
            writeWav(folder.file("in.wav"), tones(channels, 0.5), Set::discreteChannels(channels));
            expected = labels;
        }
        const auto out = folder.file("foa.wav").getFullPathName().toStdString();
        const auto run =
            test::runTool(dryRender(folder.file("in.wav").getFullPathName().toStdString(), out, "1st Order Ambisonics",
                                    file.hasSpeakerMask ? std::vector<std::string>{}
                                                        : std::vector<std::string>{"--input-format", format.name}),
                          folder);
        ASSERT_EQ(run.exitCode, 0) << format.name << run.err;
        EXPECT_TRUE(contains(run.out, "formats   " + format.name + " to 1st Order Ambisonics")) << run.out;
        const auto foa = readAudio(juce::File(out));
        ASSERT_EQ(foa.getNumChannels(), 4);

        // The speaker table's direction of each label (LFE channels have none).
        const auto positions = plugin::audio::render::getSpeakerPositions(format.format);
        std::map<std::string, std::pair<double, double>> directions;
        std::size_t position = 0;
        for (const auto& label : labels)
            if (label.rfind("LFE", 0) != 0 && position < positions.size())
            {
                directions[label] = {juce::radiansToDegrees(positions[position].azimuth),
                                     juce::radiansToDegrees(positions[position].elevation)};
                ++position;
            }
        double widest = 0.0;
        for (int channel = 0; channel < channels; ++channel)
        {
            const auto& label = expected[static_cast<std::size_t>(channel)];
            if (label.rfind("LFE", 0) == 0)
                continue;
            ASSERT_EQ(directions.count(label), 1u) << format.name << " channel " << channel << " " << label;
            const auto hz = toneHz(channel);
            const auto w = amplitudeAt(foa, 0, hz);
            const auto along = [&](int acn) { return std::real(amplitudeAt(foa, acn, hz) * std::conj(w)); };
            const auto y = along(1), z = along(2), x = along(3);
            // Ambisonics counts azimuth positive to the left, the speaker table negative.
            const auto azimuth = -juce::radiansToDegrees(std::atan2(y, x));
            const auto elevation = juce::radiansToDegrees(std::atan2(z, std::hypot(x, y)));
            const auto [wantedAzimuth, wantedElevation] = directions[label];
            const auto a = juce::degreesToRadians(azimuth), e = juce::degreesToRadians(elevation);
            const auto wa = juce::degreesToRadians(wantedAzimuth), we = juce::degreesToRadians(wantedElevation);
            const auto cosine = std::sin(e) * std::sin(we) + std::cos(e) * std::cos(we) * std::cos(a - wa);
            const auto miss = juce::radiansToDegrees(std::acos(std::clamp(cosine, -1.0, 1.0)));
            widest = std::max(widest, miss);
            EXPECT_LT(miss, 10.0) << format.name << " file channel " << channel << " (" << label << " at "
                                  << wantedAzimuth << "/" << wantedElevation << ") came from " << azimuth << "/"
                                  << elevation;
        }
        std::cout << "  " << format.name << (file.hasSpeakerMask ? " (masked)" : " (--input-format)")
                  << ": widest miss " << widest << " deg\n";
    }
}

// A format's file as the host writes and reads it: by its WAV mask where it has one, else in the
// format's own order; the speaker table's label of each file channel.
struct FormatFile
{
    Set layout;
    bool masked = false;
    std::vector<std::string> labels;
};

FormatFile fileOf(const OutputFormat& format)
{
    const auto labels = plugin::audio::render::getHostChannelLabels(format.format);
    const auto wav = AudioFiles::wavLayoutFor(format.channels);
    if (!wav.hasSpeakerMask)
        return {Set::discreteChannels(format.channels.size()), false, labels};
    FormatFile file{wav.fileChannels, true, {}};
    for (int channel = 0; channel < wav.fileChannels.size(); ++channel)
        file.labels.push_back(labelOfWavSpeaker(wav.fileChannels.getTypeOfChannel(channel), labels));
    return file;
}

int fileChannelOf(const FormatFile& file, const std::string& label)
{
    const auto where = std::find(file.labels.begin(), file.labels.end(), label);
    return where == file.labels.end() ? -1 : static_cast<int>(where - file.labels.begin());
}

// Every speaker format's file as the host writes it: a source at each of its speakers' positions,
// the channel of another format's file whose speaker stands there, rendered dry, leaves on the file
// channel of that speaker alone (-60 dB elsewhere).
TEST(OutputLayout, ASourceAtEachSpeakersPositionLeavesOnThatSpeakersFileChannel)
{
    test::TemporaryFolder folder;
    const auto out = folder.file("out.wav");
    for (const auto& format : FormatCatalogue::outputFormats())
    {
        if (!plugin::audio::render::isSpeakerLayout(format.format))
            continue;
        const auto outputFile = fileOf(format);
        int uncovered = 0;
        double worst = -200.0;
        std::size_t placed = 0;
        for (const auto& source : test::sourcesAtSpeakersOf(format.format, uncovered))
        {
            const auto inputFile = fileOf(*source.input);
            const auto inputLabels = plugin::audio::render::getHostChannelLabels(source.input->format);
            const auto channels = source.input->channels.size();
            juce::AudioBuffer<float> input(channels, static_cast<int>(0.5 * rate));
            input.clear();
            const auto all = tones(channels, 0.5);
            // Tone k on the file channel of the input speaker k of the pairs.
            std::vector<int> toneOfPair;
            for (const auto& pair : source.pairs)
            {
                const auto inFile = fileChannelOf(inputFile, inputLabels[static_cast<std::size_t>(pair.inputChannel)]);
                ASSERT_GE(inFile, 0) << source.input->name << " " << pair.inputChannel;
                input.copyFrom(inFile, 0, all, inFile, 0, all.getNumSamples());
                toneOfPair.push_back(inFile);
            }
            writeWav(folder.file("in.wav"), input, inputFile.layout);
            const auto run = test::runTool(
                dryRender(folder.file("in.wav").getFullPathName().toStdString(), out.getFullPathName().toStdString(),
                          format.name,
                          inputFile.masked ? std::vector<std::string>{}
                                           : std::vector<std::string>{"--input-format", source.input->name}),
                folder);
            ASSERT_EQ(run.exitCode, 0) << source.input->name << " to " << format.name << run.err;
            EXPECT_TRUE(contains(run.out, "formats   " + source.input->name + " to " + format.name)) << run.out;
            const auto rendered = readAudio(out);
            ASSERT_EQ(rendered.getNumChannels(), format.channels.size()) << format.name;
            for (std::size_t p = 0; p < source.pairs.size(); ++p)
            {
                ++placed;
                const auto& speaker = source.pairs[p].speaker;
                const auto expected = fileChannelOf(outputFile, speaker.label);
                ASSERT_GE(expected, 0) << format.name << " " << speaker.label;
                const auto hz = toneHz(toneOfPair[p]);
                const auto what =
                    source.input->name + " " + inputLabels[static_cast<std::size_t>(source.pairs[p].inputChannel)] +
                    " into " + format.name + " " + speaker.label + " (file channel " + std::to_string(expected) + ")";
                const auto wanted = std::abs(amplitudeAt(rendered, expected, hz));
                // A 0.1 tone sums to half of that a sample over the analysed window.
                EXPECT_NEAR(wanted / 14400.0, 0.05, 0.005) << what;
                for (int other = 0; other < rendered.getNumChannels(); ++other)
                {
                    if (other == expected)
                        continue;
                    const auto level =
                        juce::Decibels::gainToDecibels(std::abs(amplitudeAt(rendered, other, hz)) / wanted, -200.0);
                    worst = std::max(worst, level);
                    EXPECT_LT(level, -60.0) << what << " leaks into file channel " << other;
                }
            }
        }
        std::cout << "  " << format.name << (outputFile.masked ? " (masked)" : " (own order)") << ": " << placed
                  << " of " << placed + static_cast<std::size_t>(uncovered) << " speakers, loudest leak " << worst
                  << " dB\n";
    }
}

// What the user is told about the input's channels, and what --input-format takes.
TEST(InputLayout, NotesSayHowTheInputsChannelsWereTaken)
{
    test::TemporaryFolder folder;
    const auto bus514 = setOf({Set::left, Set::right, Set::centre, Set::LFE, Set::leftSurround, Set::rightSurround,
                               Set::topFrontLeft, Set::topFrontRight, Set::topRearLeft, Set::topRearRight});
    writeWav(folder.file("masked.wav"), tones(10, 0.3), bus514);
    writeWav(folder.file("plain.wav"), tones(10, 0.3), Set::discreteChannels(10));
    const auto masked = folder.file("masked.wav").getFullPathName().toStdString();
    const auto plain = folder.file("plain.wav").getFullPathName().toStdString();
    const auto out = folder.file("out.wav").getFullPathName().toStdString();

    const auto named = test::runTool(dryRender(masked, out, "Stereo"), folder);
    ASSERT_EQ(named.exitCode, 0) << named.err;
    EXPECT_TRUE(contains(named.out, "formats   5.1.4 to Stereo")) << named.out;
    EXPECT_FALSE(contains(named.out, "note      the input")) << named.out;

    const auto unnamed = test::runTool(dryRender(plain, out, "Stereo"), folder);
    ASSERT_EQ(unnamed.exitCode, 0) << unnamed.err;
    EXPECT_TRUE(contains(unnamed.out, "note      the input file names no speakers; its 10 channels are taken as "))
        << unnamed.out;

    const auto told = test::runTool(dryRender(plain, out, "Stereo", {"--input-format", "9.1"}), folder);
    ASSERT_EQ(told.exitCode, 0) << told.err;
    EXPECT_TRUE(contains(told.out, "formats   9.1 to Stereo")) << told.out;
    EXPECT_FALSE(contains(told.out, "note      the input file")) << told.out;

    const auto overruled = test::runTool(dryRender(masked, out, "Stereo", {"--input-format", "7.1.2"}), folder);
    ASSERT_EQ(overruled.exitCode, 0) << overruled.err;
    EXPECT_TRUE(contains(overruled.out, "formats   7.1.2 to Stereo")) << overruled.out;
    EXPECT_TRUE(contains(overruled.out, "note      the input file names its channels ")) << overruled.out;
    EXPECT_TRUE(contains(overruled.out, "; they are taken as 7.1.2, as --input-format says")) << overruled.out;

    const auto wrongWidth = test::runTool(dryRender(plain, out, "Stereo", {"--input-format", "7.1.4"}), folder);
    EXPECT_EQ(wrongWidth.exitCode, 2);
    EXPECT_TRUE(contains(wrongWidth.err, "--input-format 7.1.4 is 12 channels; the input has 10")) << wrongWidth.err;

    const auto unknown = test::runTool(dryRender(plain, out, "Stereo", {"--input-format", "Binaural"}), folder);
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(contains(unknown.err, "unknown input format 'Binaural'")) << unknown.err;

    const auto info =
        test::runTool({"info", "--plugin", test::velmoraBundle().getFullPathName().toStdString()}, folder);
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_TRUE(contains(info.out, "\nInput formats (")) << info.out;
    EXPECT_TRUE(contains(info.out, "1st Order Ambisonics")) << info.out;
    EXPECT_TRUE(contains(info.out, "5.1.4")) << info.out;
}

// A B-format file (AmbiX: ACN, SN3D) named with --input-format keeps each source's direction on a
// dry pass to ambisonics of its order, and asked for 7.1.4, in the 2nd order the plug-in renders on
// its 12 channels: front, left and overhead sources stay there, each within 10 degrees.
TEST(InputLayout, AmbisonicFilesNamedByTheirOrderKeepTheirSources)
{
    struct Case
    {
        std::string input;
        int order;
        std::string output;
        int outputChannels;
    };
    for (const auto& c : {Case{"1st Order Ambisonics", 1, "1st Order Ambisonics", 4},
                          Case{"3rd Order Ambisonics", 3, "3rd Order Ambisonics", 16},
                          Case{"1st Order Ambisonics", 1, "7.1.4", 12}, Case{"3rd Order Ambisonics", 3, "7.1.4", 12}})
    {
        const auto name = c.input + " to " + c.output;
        test::TemporaryFolder folder;
        const auto channels = (c.order + 1) * (c.order + 1);
        // Three sources, each its own tone, encoded to first order (the higher channels silent):
        // front (X), left (Y), overhead (Z).
        juce::AudioBuffer<float> bformat(channels, static_cast<int>(0.5 * rate));
        bformat.clear();
        const auto sources = tones(3, 0.5);
        for (int n = 0; n < bformat.getNumSamples(); ++n)
        {
            const auto front = sources.getSample(0, n), left = sources.getSample(1, n), up = sources.getSample(2, n);
            bformat.setSample(0, n, front + left + up);
            bformat.setSample(1, n, left);
            bformat.setSample(2, n, up);
            bformat.setSample(3, n, front);
        }
        writeWav(folder.file("b.wav"), bformat, Set::discreteChannels(channels));
        const auto out = folder.file("out.wav").getFullPathName().toStdString();
        const auto run = test::runTool(
            dryRender(folder.file("b.wav").getFullPathName().toStdString(), out, c.output, {"--input-format", c.input}),
            folder);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(contains(run.out, "formats   " + c.input + " to ")) << run.out;
        const auto rendered = readAudio(juce::File(out));
        ASSERT_EQ(rendered.getNumChannels(), c.outputChannels) << name;
        // Y carries only the left source, Z only the overhead one, X only the front one.
        EXPECT_EQ(toneOrder(rendered, 3)[1], 2) << name;
        EXPECT_EQ(toneOrder(rendered, 3)[2], 3) << name;
        EXPECT_EQ(toneOrder(rendered, 3)[3], 1) << name;
        // Each source's direction from its tone's first-order components (azimuth positive to the
        // left, as ambisonics counts it).
        const std::array<std::pair<double, double>, 3> where{{{0.0, 0.0}, {90.0, 0.0}, {0.0, 90.0}}};
        for (int source = 0; source < 3; ++source)
        {
            const auto hz = toneHz(source);
            const auto w = amplitudeAt(rendered, 0, hz);
            const auto along = [&](int acn) { return std::real(amplitudeAt(rendered, acn, hz) * std::conj(w)); };
            const auto y = along(1), z = along(2), x = along(3);
            const auto azimuth = juce::radiansToDegrees(std::atan2(y, x));
            const auto elevation = juce::radiansToDegrees(std::atan2(z, std::hypot(x, y)));
            const auto miss = test::degreesBetween(azimuth, elevation, where[static_cast<std::size_t>(source)].first,
                                                   where[static_cast<std::size_t>(source)].second);
            EXPECT_LT(miss, 10.0) << name << " source " << source << " came from " << azimuth << "/" << elevation;
            std::cout << "  " << name << " source " << source << ": miss " << miss << " deg\n";
        }
    }
}

// An ambisonic input renders to ambisonics only: asked for Binaural or 7.1.4, the user is told what
// the plug-in renders instead.
TEST(InputLayout, AnAmbisonicFileAskedForAnotherOutputSaysWhatIsRendered)
{
    test::TemporaryFolder folder;
    writeWav(folder.file("b.wav"), tones(4, 0.3), Set::discreteChannels(4));
    const auto in = folder.file("b.wav").getFullPathName().toStdString();
    const auto out = folder.file("out.wav").getFullPathName().toStdString();
    const auto speakers =
        test::runTool(dryRender(in, out, "7.1.4", {"--input-format", "1st Order Ambisonics"}), folder);
    ASSERT_EQ(speakers.exitCode, 0) << speakers.err;
    EXPECT_TRUE(contains(speakers.out,
                         "note      an ambisonic input renders to ambisonics: the plug-in renders 2nd "
                         "Order Ambisonics in the first channels of the 12-channel output bus, not 7.1.4"))
        << speakers.out;
    const auto binaural =
        test::runTool(dryRender(in, out, "Binaural", {"--input-format", "1st Order Ambisonics"}), folder);
    ASSERT_EQ(binaural.exitCode, 0) << binaural.err;
    EXPECT_TRUE(contains(binaural.out, "note      an ambisonic input renders to ambisonics, and no order fits the "
                                       "2-channel output bus"))
        << binaural.out;
    const auto own =
        test::runTool(dryRender(in, out, "1st Order Ambisonics", {"--input-format", "1st Order Ambisonics"}), folder);
    ASSERT_EQ(own.exitCode, 0) << own.err;
    EXPECT_FALSE(contains(own.out, "an ambisonic input renders")) << own.out;
}
} // namespace
} // namespace file_channel_tests
} // namespace bv::host
