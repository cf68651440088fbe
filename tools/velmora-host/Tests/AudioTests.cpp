/*
 * Tests the tool's audio helpers with signals whose right answer can be worked out beforehand:
 * sines, silence and single marked samples. The reference sine feeds the level, WAV and resampling
 * tests, so an expected value comes from the same formula as the input. The file tests write
 * through AudioFiles into a temporary folder and read back through the test support's reader, the
 * host's own reader or both. Channel order is checked by giving each channel a first sample of its
 * own, which shows where in the file it went.
 */
#include "HostTestSupport.h"

#include "bv/host/AudioFiles.h"
#include "bv/host/ChannelLevels.h"
#include "bv/host/DemoPhrase.h"
#include "bv/host/HostError.h"

#include <cmath>
#include <limits>

namespace bv::host
{
namespace
{
using Set = juce::AudioChannelSet;
constexpr double twoPi = 6.283185307179586;

// Every channel gets the same sine, starting at phase zero on sample 0. The phase is worked out in
// double from the index instead of being added up, so no rounding error builds up over a long
// buffer.
juce::AudioBuffer<float> sine(int channels, int samples, double frequency, double rate, float amplitude)
{
    juce::AudioBuffer<float> buffer(channels, samples);
    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < samples; ++i)
            buffer.setSample(channel, i, amplitude * static_cast<float>(std::sin(twoPi * frequency * i / rate)));
    return buffer;
}

TEST(ChannelLevels, PeakAndRmsOfASineAndOfSilence)
{
    // A full number of periods of a sine of amplitude 0.5: peak -6.02 dBFS, RMS 0.5 / sqrt 2 = -9.03 dBFS.
    auto buffer = sine(2, 48000, 1000.0, 48000.0, 0.5f);
    // Silencing just the second channel lets one measurement cover both cases and shows that
    // channels are measured apart.
    buffer.clear(1, 0, buffer.getNumSamples());
    const auto levels = ChannelLevels::measure(buffer);
    ASSERT_EQ(levels.size(), 2u);
    // At 48 samples a period, sample 12 falls on the quarter period, where the sine is 1, so the
    // true peak of 0.5 is among the samples.
    EXPECT_NEAR(levels[0].peak, 0.5, 1e-6);
    EXPECT_NEAR(levels[0].rms, 0.5 / std::sqrt(2.0), 1e-6);
    EXPECT_EQ(ChannelLevels::decibelText(levels[0].peak), "-6.02");
    EXPECT_EQ(ChannelLevels::decibelText(levels[0].rms), "-9.03");
    // Zero has no finite decibel value, so silence has to come out as text of its own.
    EXPECT_EQ(ChannelLevels::decibelText(levels[1].peak), "-inf");
    EXPECT_EQ(ChannelLevels::decibelText(1.0), "0.00");
}

TEST(ChannelLevels, CountsSamplesThatAreNotFiniteAndLeavesThemOut)
{
    // With the NaN and the infinity left out, the RMS is sqrt((0.0625 + 0.0625) / 2) = 0.25.
    // Dividing by all four samples would give about 0.177, so the test also shows that the skipped
    // ones leave the count.
    juce::AudioBuffer<float> buffer(1, 4);
    buffer.setSample(0, 0, 0.25f);
    buffer.setSample(0, 1, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample(0, 2, std::numeric_limits<float>::infinity());
    buffer.setSample(0, 3, -0.25f);
    const auto level = ChannelLevels::measure(buffer).front();
    EXPECT_EQ(level.nonFiniteSamples, 2);
    EXPECT_DOUBLE_EQ(level.peak, 0.25);
    EXPECT_DOUBLE_EQ(level.rms, 0.25);
}

TEST(DemoPhrase, FourSecondsPeakingAtHalfScaleWithSilenceAtTheEnd)
{
    for (const auto rate : {44100.0, 48000.0, 96000.0})
    {
        const auto phrase = DemoPhrase::synthesise(rate);
        ASSERT_EQ(phrase.getNumChannels(), 1);
        // Asserted, not just expected, because the ranges below are taken from this length.
        ASSERT_EQ(phrase.getNumSamples(), static_cast<int>(4.0 * rate));
        EXPECT_NEAR(phrase.getMagnitude(0, 0, phrase.getNumSamples()), 0.5f, 1e-6f) << rate;
        // The first note starts at once; the last ends half a second before the end.
        EXPECT_GT(phrase.getMagnitude(0, 0, static_cast<int>(0.05 * rate)), 0.05f) << rate;
        // 10 ms short of the silent half second, which leaves room for rounding at every rate:
        // about 23520 of the last 24000 samples at 48 kHz.
        const auto tail = static_cast<int>(0.49 * rate);
        // Compared with exactly zero: the notes must have ended, not just faded to something
        // small.
        EXPECT_EQ(phrase.getMagnitude(0, phrase.getNumSamples() - tail, tail), 0.0f) << rate;
    }
}

TEST(AudioFiles, WritesFloatWavThatReadsBackSampleForSample)
{
    test::TemporaryFolder folder;
    const auto file = folder.file("sine.wav");
    auto audio = sine(2, 1000, 440.0, 44100.0, 0.7f);
    audio.setSample(1, 10, 1.5f); // beyond full scale: a float file keeps it
    AudioFiles::writeFloatWav(file, audio, 44100.0, AudioFiles::wavLayoutFor(Set::stereo()));

    const auto wav = test::readWav(file);
    EXPECT_EQ(wav.sampleRate, 44100.0);
    EXPECT_EQ(wav.bitsPerSample, 32u);
    EXPECT_TRUE(wav.floatingPoint);
    ASSERT_EQ(wav.samples.getNumChannels(), 2);
    ASSERT_EQ(wav.samples.getNumSamples(), 1000);
    // Float samples go into a float file without conversion, so they are compared exactly. ASSERT
    // stops at the first difference instead of reporting up to 2000 of them.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(wav.samples.getSample(channel, i), audio.getSample(channel, i));

    const auto read = AudioFiles::read(file, std::nullopt);
    EXPECT_EQ(read.sampleRate, 44100.0);
    EXPECT_EQ(read.layout, Set::stereo());
}

TEST(AudioFiles, PutsSurroundChannelsInTheSpeakerMaskOrder)
{
    // 7.1.4 on the framework's bus: L R C LFE Lss Rss Tfl Tfr Trl Trr Lrs Rrs. In a WAV file the rear
    // pair is the back pair and comes before the sides.
    const auto layout = Set::create7point1point4();
    const auto wavLayout = AudioFiles::wavLayoutFor(layout);
    ASSERT_TRUE(wavLayout.hasSpeakerMask);
    juce::AudioBuffer<float> marked(12, 8);
    // A buffer made from sizes alone starts with undefined contents, hence the clear. Marks run
    // from 1 to 12, so none can be mistaken for silence, and floats hold them exactly.
    for (int channel = 0; channel < 12; ++channel)
        marked.clear(channel, 0, 8), marked.setSample(channel, 0, static_cast<float>(channel + 1));

    test::TemporaryFolder folder;
    const auto file = folder.file("714.wav");
    AudioFiles::writeFloatWav(file, marked, 48000.0, wavLayout);
    const auto wav = test::readWav(file);
    ASSERT_EQ(wav.samples.getNumChannels(), 12);
    const Set::ChannelType fileOrder[] = {Set::left,
                                          Set::right,
                                          Set::centre,
                                          Set::LFE,
                                          Set::leftSurroundRear,
                                          Set::rightSurroundRear,
                                          Set::leftSurroundSide,
                                          Set::rightSurroundSide,
                                          Set::topFrontLeft,
                                          Set::topFrontRight,
                                          Set::topRearLeft,
                                          Set::topRearRight};
    // The mark expected is the channel's bus index plus one. File channel 4 is the left rear,
    // which sits at index 10 on the bus, so it must hold 11.
    for (int channel = 0; channel < 12; ++channel)
        EXPECT_EQ(wav.samples.getSample(channel, 0), layout.getChannelIndexForType(fileOrder[channel]) + 1)
            << "file channel " << channel;
    // Read back, the back left speaker is called leftSurround, although the bus had it as
    // leftSurroundRear.
    EXPECT_EQ(wav.layout.getChannelIndexForType(Set::leftSurround), 4);

    // Ambisonics have no WAV speakers: plain channels in their own order.
    const auto ambisonic = AudioFiles::wavLayoutFor(Set::ambisonic(1));
    EXPECT_FALSE(ambisonic.hasSpeakerMask);
    // First order has (1 + 1)^2 = 4 channels, each staying in its place.
    EXPECT_EQ(ambisonic.layoutChannelOf, (std::vector<int>{0, 1, 2, 3}));
}

// What a file's header names of its channels, read back: its speakers where it names them (a WAV's
// mask, a FLAC's mask comment), FLAC's own default layout where a FLAC has no comment (3 to 6
// channels; 7 and 8 are plain channels, taken in the order this host writes them), plain channels
// for a mask of none.
TEST(AudioFiles, ReadsTheSpeakersAFileNamesOrPlainChannels)
{
    // States the expected layout as mask bits. The number of set bits matches the channel count:
    // 0x63f has 2 + 2 + 4 = 8, and 0x637 has one fewer.
    const auto wavMask = [](std::uint32_t mask, int channels) { return AudioFileHeader::speakersOf(mask, channels); };
    const struct
    {
        const char* name;
        Set layout;
        // Plain cases are written from the channel count alone, so their layout serves only for
        // its size.
        bool plain;
        Set readBack;
    } cases[] = {
        {"71.wav", Set::create7point1(), false, wavMask(0x63f, 8)},
        {"70.wav", Set::create7point0(), false, wavMask(0x637, 7)},
        {"plain8.wav", Set::discreteChannels(8), true, Set::discreteChannels(8)},
        {"plain7.wav", Set::discreteChannels(7), true, Set::discreteChannels(7)},
        {"51.flac", Set::create5point1(), false, Set::create5point1()},
        {"71.flac", Set::create7point1(), false, Set::discreteChannels(8)},
        {"70.flac", Set::create7point0(), false, wavMask(0x637, 7)},
        {"lcrs.flac", Set::createLCRS(), false, wavMask(0x107, 4)},
        {"foa.flac", Set::ambisonic(1), true, Set::discreteChannels(4)},
        {"512.flac", Set::create5point1point2(), true, Set::discreteChannels(8)},
    };
    test::TemporaryFolder folder;
    for (const auto& c : cases)
    {
        const auto channels = c.layout.size();
        const auto wav = c.plain ? AudioFiles::plainChannels(channels) : AudioFiles::wavLayoutFor(c.layout);
        juce::AudioBuffer<float> marked(channels, 8);
        marked.clear();
        // The marks rise in equal steps to 0.125: with 8 channels from 0.015625. They stay far
        // below full scale because FLAC holds integer samples, where whole numbers such as 2 would
        // not fit.
        for (int channel = 0; channel < channels; ++channel)
            marked.setSample(channel, 0, 0.125f * static_cast<float>(channel + 1) / static_cast<float>(channels));
        const auto file = folder.file(c.name);
        AudioFiles::writeFloatWav(file, marked, 48000.0, wav);
        const auto audio = AudioFiles::read(file, std::nullopt);
        EXPECT_EQ(audio.layout, c.readBack) << c.name << ": " << audio.layout.getDescription();
        ASSERT_EQ(audio.samples.getNumChannels(), channels) << c.name;
        // Each channel where the host wrote it.
        for (int fileChannel = 0; fileChannel < channels; ++fileChannel)
            EXPECT_NEAR(audio.samples.getSample(fileChannel, 0),
                        marked.getSample(wav.layoutChannelOf[static_cast<std::size_t>(fileChannel)], 0), 1.0e-6f)
                << c.name << " channel " << fileChannel;
    }
}

TEST(AudioFiles, RefusesMissingAndForeignFilesWithAClearMessage)
{
    test::TemporaryFolder folder;
    const auto text = folder.file("notes.wav");
    // The name ends in .wav but the content is text, so the refusal has to come from looking
    // inside.
    text.replaceWithText("these are not samples");
    const auto empty = folder.file("empty.wav");
    // A file of one channel and no samples, to be refused for its emptiness.
    AudioFiles::writeFloatWav(empty, juce::AudioBuffer<float>(1, 0), 48000.0, AudioFiles::plainChannels(1));

    const struct
    {
        juce::File file;
        const char* message;
    } cases[] = {{folder.file("missing.wav"), "no input file at"},
                 {folder.path(), "is a folder"},
                 {text, "is not an audio file"},
                 {empty, "holds no audio"}};
    for (const auto& entry : cases)
    {
        try
        {
            AudioFiles::read(entry.file, std::nullopt);
            // ADD_FAILURE lets the loop go on to the remaining cases; FAIL would leave the test
            // here.
            ADD_FAILURE() << "read " << entry.file.getFullPathName();
        }
        catch (const HostError& error)
        {
            // An unusable file is a failure, not a usage error: the command line itself was well
            // formed.
            EXPECT_EQ(error.getKind(), HostError::Kind::failure);
            EXPECT_NE(std::string(error.what()).find(entry.message), std::string::npos) << error.what();
        }
    }
}

TEST(AudioFiles, ResamplingKeepsPitchLevelAndTiming)
{
    // One second of a 1 kHz sine at 44.1 kHz becomes one second at 48 kHz of the same sine, in phase.
    const auto source = sine(1, 44100, 1000.0, 44100.0, 0.5f);
    // One rate above the source's and one below it. The 1 kHz tone lies under half of each, so it
    // must survive both ways.
    for (const auto rate : {48000.0, 32000.0})
    {
        const auto resampled = AudioFiles::resample(source, 44100.0, rate);
        ASSERT_EQ(resampled.getNumSamples(), static_cast<int>(rate));
        // Starts at phase zero, so a delay left in by the resampler shows up: one sample late at
        // 48 kHz would differ by up to about 0.065, far over the limit of 0.001.
        const auto expected = sine(1, resampled.getNumSamples(), 1000.0, rate, 0.5f);
        // Away from the edges, where the filters start and stop.
        const auto margin = static_cast<int>(0.05 * rate);
        // The largest single difference is kept, so one bad sample is enough to fail and can't be
        // averaged away.
        double worst = 0.0;
        for (int i = margin; i < resampled.getNumSamples() - margin; ++i)
            worst =
                std::max(worst, std::abs(static_cast<double>(resampled.getSample(0, i) - expected.getSample(0, i))));
        EXPECT_LT(worst, 0.001) << rate;
    }
}
} // namespace
} // namespace bv::host
