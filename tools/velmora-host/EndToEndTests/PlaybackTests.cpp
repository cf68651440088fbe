// Playback as the editor command starts it: the plug-in prepared for real-time processing and the
// transport started on the host's audio thread right after the settings were made. Its first
// blocks must sound as the render of the same audio does.
#include "EndToEndSupport.h"

#include "bv/host/MessagePump.h"
#include "bv/host/RealtimePlayer.h"
#include "bv/host/RenderCommand.h"

namespace bv::host
{
namespace playback_tests
{
namespace
{
struct PlaybackCase
{
    std::int64_t mode;
    const char* format;
};

class PlaybackStart : public testing::TestWithParam<PlaybackCase>
{
};

double decibels(float gain)
{
    return 20.0 * std::log10(std::max(gain, 1.0e-9f));
}

// The first 200 ms of the demo phrase played in real time peak no higher than the same span
// rendered offline (as velmora-host render renders it), and are in fact the same samples.
TEST_P(PlaybackStart, TheFirstBlocksAreWhatTheOfflineRenderIs)
{
    const auto& c = GetParam();
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int span = static_cast<int>(0.2 * rate);
    const auto phrase = DemoPhrase::synthesise(rate);
    auto session = test::openSession(c.format, c.mode, rate, blockSize);

    juce::AudioBuffer<float> played(session->layout().output.size(), span);
    played.clear();
    {
        RealtimePlayer player(session->plugin(), session->layout(), phrase, rate, blockSize,
                              std::llround(RenderCommand::preRollSeconds * rate), &played);
        for (int waited = 0; player.capturedSamples() < span && waited < 10000; waited += 20)
            MessagePump::runFor(20);
        ASSERT_EQ(player.capturedSamples(), span);
    }
    // A second longer, so that the span ends inside a whole block, as it does in the playback.
    const auto rendered = test::render(*session, phrase, 1.2, {}, RenderCommand::preRollSeconds);

    const auto steady = test::peak(rendered, 0, span);
    EXPECT_GT(decibels(steady), -40.0);
    EXPECT_LE(test::peak(played), steady)
        << "played " << decibels(test::peak(played)) << " dBFS, rendered " << decibels(steady) << " dBFS";
    float largestDifference = 0.0f;
    for (int channel = 0; channel < played.getNumChannels(); ++channel)
        for (int i = 0; i < span; ++i)
            largestDifference =
                std::max(largestDifference, std::abs(played.getSample(channel, i) - rendered.getSample(channel, i)));
    EXPECT_EQ(largestDifference, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Modes, PlaybackStart,
                         testing::Values(PlaybackCase{test::multipitchMode, "Stereo"},
                                         PlaybackCase{test::multipitchMode, "Binaural"},
                                         PlaybackCase{test::detuneMode, "Stereo"},
                                         PlaybackCase{test::basicMode, "Stereo"}),
                         [](const testing::TestParamInfo<PlaybackCase>& info)
                         {
                             return std::string(info.param.mode == test::multipitchMode ? "Multipitch"
                                                : info.param.mode == test::detuneMode   ? "Detune"
                                                                                        : "Basic") +
                                    info.param.format;
                         });
} // namespace
} // namespace playback_tests
} // namespace bv::host
