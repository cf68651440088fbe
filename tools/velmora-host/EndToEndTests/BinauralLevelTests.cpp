// Binaural voices as a listener on headphones meets them, through the bundle: the bass of a voice
// as flat and as much in phase with the dry input as on the speaker pair, a constant input that keeps
// its sign, the voices as loud as in the other formats, and a moving voice without a tremolo or a
// flutter of its high band.
#include "EndToEndSupport.h"

#include "bv/plugin/audio/dsp/AlignedBuffer.h"
#include "bv/plugin/audio/dsp/RealFft.h"
#include "bv/test/PinkNoise.h"

#include <algorithm>
#include <array>
#include <complex>
#include <functional>
#include <random>
#include <sstream>

namespace bv::host
{
namespace
{
constexpr double rate = 48000.0;
constexpr double pi = 3.14159265358979323846;

// One voice, straight ahead (a mono input's position), still, and coherent with the input: no
// delay, no detune, no spread of level or position.
const std::vector<ParameterSetting> stillCoherentVoice{
    {"Voices Nr.", "1"},        {"Voice Speed", "normalised:0"}, {"Position Divergence", "normalised:0"},
    {"Detune", "normalised:0"}, {"Delay Range", "normalised:0"}, {"Dynamic Range", "normalised:0"}};

std::unique_ptr<PluginSession> openSession(const std::string& format, std::int64_t mode,
                                           std::function<void(ProductState&)> edit = {}, int blockSize = 512)
{
    PluginSession::Options options;
    options.bundle = test::velmoraBundle();
    options.sampleRate = rate;
    options.blockSize = blockSize;
    options.settings.mode = mode;
    options.settings.outputFormat = &test::outputFormat(format);
    options.settings.edit = std::move(edit);
    return std::make_unique<PluginSession>(options);
}

juce::AudioBuffer<float> monoBuffer(const std::vector<double>& samples)
{
    juce::AudioBuffer<float> buffer(1, static_cast<int>(samples.size()));
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample(0, i, static_cast<float>(samples[static_cast<std::size_t>(i)]));
    return buffer;
}

juce::AudioBuffer<float> pinkNoise(double seconds, unsigned seed = 5)
{
    return monoBuffer(bv::test::pinkNoise(static_cast<std::size_t>(std::lround(seconds * rate)), seed));
}

juce::AudioBuffer<float> renderWith(const std::string& format, std::int64_t mode,
                                    const std::vector<ParameterSetting>& settings,
                                    const juce::AudioBuffer<float>& input, std::function<void(ProductState&)> edit = {},
                                    int blockSize = 512)
{
    auto session = openSession(format, mode, std::move(edit), blockSize);
    test::setParameters(*session, settings);
    const double seconds = input.getNumSamples() / rate;
    return test::render(*session, input, seconds);
}

// The transfer function from the input to each output channel, averaged over frequency bands:
// the sum of the cross spectra over the sum of the input's power spectra, over Hann-windowed
// frames with half overlap; and the output channel's power over a range of frequencies.
class TransferFunction
{
public:
    static constexpr std::int64_t frame = 16384; // 2.9 Hz bins: the 20 Hz third octave holds two

    TransferFunction(const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, int channel)
        : cross(frame / 2 + 1), inputPower(frame / 2 + 1), outputPower(frame / 2 + 1)
    {
        bv::plugin::audio::dsp::RealFft fft;
        fft.prepare(frame);
        bv::plugin::audio::dsp::AlignedBuffer<double> time(frame);
        bv::plugin::audio::dsp::AlignedBuffer<std::complex<double>> x(frame / 2 + 1), y(frame / 2 + 1);
        const auto window = [](std::int64_t i)
        { return 0.5 - 0.5 * std::cos(2.0 * pi * static_cast<double>(i) / static_cast<double>(frame)); };
        // The first second lets the voice's grains and the format's fade settle.
        for (std::int64_t start = static_cast<std::int64_t>(rate); start + frame <= input.getNumSamples();
             start += frame / 2)
        {
            for (std::int64_t i = 0; i < frame; ++i)
                time[static_cast<std::size_t>(i)] = window(i) * input.getSample(0, static_cast<int>(start + i));
            fft.forward(time.data(), x.data());
            for (std::int64_t i = 0; i < frame; ++i)
                time[static_cast<std::size_t>(i)] = window(i) * output.getSample(channel, static_cast<int>(start + i));
            fft.forward(time.data(), y.data());
            for (std::size_t k = 0; k < cross.size(); ++k)
            {
                cross[k] += y[k] * std::conj(x[k]);
                inputPower[k] += std::norm(x[k]);
                outputPower[k] += std::norm(y[k]);
            }
        }
    }

    // Over the third octave around centreHz.
    std::complex<double> band(double centreHz) const
    {
        std::complex<double> sum;
        double power = 0.0;
        for (std::size_t k = 1; k < cross.size(); ++k)
        {
            const double hz = static_cast<double>(k) * rate / static_cast<double>(frame);
            if (hz >= centreHz * std::pow(2.0, -1.0 / 6.0) && hz < centreHz * std::pow(2.0, 1.0 / 6.0))
            {
                sum += cross[k];
                power += inputPower[k];
            }
        }
        return power > 0.0 ? sum / power : std::complex<double>{};
    }

    // The output's power from lowHz up to highHz, in the units of the frames' spectra.
    double power(double lowHz, double highHz) const
    {
        double sum = 0.0;
        for (std::size_t k = 0; k < outputPower.size(); ++k)
        {
            const double hz = static_cast<double>(k) * rate / static_cast<double>(frame);
            if (hz >= lowHz && hz < highHz)
                sum += outputPower[k];
        }
        return sum;
    }

private:
    std::vector<std::complex<double>> cross;
    std::vector<double> inputPower;
    std::vector<double> outputPower;
};

const std::vector<double> bassBands{20.0, 25.0, 31.5, 40.0, 50.0, 63.0, 80.0, 100.0, 125.0, 160.0, 200.0};

double decibels(double power)
{
    return 10.0 * std::log10(power);
}

// A still voice alone, and the same voice with the dry input (the format converter pans the dry
// input as the speaker pair does), against the speaker pair, ear by ear and speaker by speaker: the
// bass within 1.5 dB, and the voice in phase with the dry input within 30 degrees.
TEST(BinauralBass, AStillVoiceHasTheBassOfTheSpeakerPairInPhaseWithTheDryInput)
{
    const auto input = pinkNoise(12.0);
    std::vector<ParameterSetting> voiceAlone = stillCoherentVoice;
    voiceAlone.push_back({"Input", "-inf dB"});
    std::ostringstream figures;
    for (const bool withDry : {false, true})
    {
        const auto& settings = withDry ? stillCoherentVoice : voiceAlone;
        const auto binaural = renderWith("Binaural", test::detuneMode, settings, input);
        const auto speakers = renderWith("Stereo", test::detuneMode, settings, input);
        ASSERT_EQ(binaural.getNumChannels(), 2);
        ASSERT_EQ(speakers.getNumChannels(), 2);
        figures << (withDry ? "with the dry:" : "voice alone:");
        for (int channel = 0; channel < 2; ++channel)
        {
            const TransferFunction ear(input, binaural, channel), speaker(input, speakers, channel);
            for (const double hz : bassBands)
            {
                const auto heard = ear.band(hz), reference = speaker.band(hz);
                const double difference = decibels(std::norm(heard) / std::norm(reference));
                EXPECT_NEAR(difference, 0.0, 1.5) << hz << " Hz, channel " << channel << (withDry ? ", with dry" : "");
                figures << " " << hz << " Hz " << difference << " dB";
                if (!withDry)
                {
                    // The dry input reaches both channels as a plain gain, in phase with the input.
                    const double degrees = std::arg(heard) * 180.0 / pi;
                    EXPECT_LE(std::abs(degrees), 30.0) << hz << " Hz, channel " << channel;
                    figures << " " << degrees << " deg";
                }
            }
        }
        figures << "\n";
    }
    RecordProperty("binaural_against_stereo", figures.str());
    std::cout << figures.str();
}

// A constant input through voices alone comes out with its sign in both ears.
TEST(BinauralBass, AConstantInputKeepsItsSign)
{
    const auto input = monoBuffer(std::vector<double>(static_cast<std::size_t>(3.0 * rate), 0.5));
    for (const auto mode : {test::basicMode, test::detuneMode})
    {
        const auto output = renderWith("Binaural", mode, {{"Input", "-inf dB"}}, input);
        ASSERT_EQ(output.getNumChannels(), 2);
        std::ostringstream figures;
        for (int ear = 0; ear < 2; ++ear)
        {
            double sum = 0.0;
            const int from = static_cast<int>(1.5 * rate);
            for (int i = from; i < output.getNumSamples(); ++i)
                sum += output.getSample(ear, i);
            const double mean = sum / (output.getNumSamples() - from);
            EXPECT_GT(mean, 0.05) << "mode " << mode << ", ear " << ear;
            figures << " " << mean;
        }
        RecordProperty("mean_per_ear_mode_" + std::to_string(mode), figures.str());
        std::cout << "mode " << mode << ": mean per ear" << figures.str() << "\n";
    }
}

// The power the voices reach the listener with, in the audible range (from 20 Hz) or over every
// frequency: for channel-based formats and binaural the sum over the channels, for ambisonics the
// omnidirectional channel (SN3D: the source's own power).
struct Loudness
{
    double audible = 0.0;
    double everything = 0.0;
};

Loudness loudness(const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, bool ambisonic)
{
    Loudness sum;
    for (int channel = 0; channel < (ambisonic ? 1 : output.getNumChannels()); ++channel)
    {
        const TransferFunction spectra(input, output, channel);
        sum.audible += spectra.power(20.0, 20000.0);
        sum.everything += spectra.power(0.0, rate);
    }
    return sum;
}

// Voices alone on pink noise in each mode: Binaural within 1 dB of the speaker pair, of 7.1.4 and of
// third-order ambisonics, which keep a source's power whatever its direction, over the audible range.
// Below 20 Hz the voices are copies of the input in phase with each other: where they meet in one
// channel (ambisonics' omnidirectional channel, the pair's two, the ears') their power there grows
// with the square of their number, spread over the eleven speakers of 7.1.4 it grows less. In these
// voices that range holds about as much power as the whole audible range, so the power over every
// frequency is recorded beside the audible figures, not held to them.
TEST(BinauralLoudness, VoicesOnPinkNoiseAreAsLoudAsInTheOtherFormats)
{
    const auto input = pinkNoise(8.0);
    std::ostringstream figures;
    for (const auto mode : {test::basicMode, test::detuneMode, test::multipitchMode})
    {
        const auto level = [&](const std::string& format)
        {
            return loudness(input, renderWith(format, mode, {{"Input", "-inf dB"}}, input),
                            format.find("Ambisonics") != std::string::npos);
        };
        const auto binaural = level("Binaural");
        ASSERT_GT(binaural.audible, 0.0);
        figures << "mode " << mode << ":";
        for (const std::string format : {"Stereo", "3rd Order Ambisonics", "7.1.4"})
        {
            const auto other = level(format);
            const double difference = decibels(binaural.audible / other.audible);
            EXPECT_NEAR(difference, 0.0, 1.0) << format << ", mode " << mode;
            figures << " against " << format << " " << difference << " dB (every frequency "
                    << decibels(binaural.everything / other.everything) << " dB)";
        }
        figures << "\n";
    }
    RecordProperty("binaural_against_the_others", figures.str());
    std::cout << figures.str();
}

// One coherent voice circling on the horizon, where the measured directions lie 5 degrees apart, at
// 5 and 45 degrees per second. The speaker pair keeps its power whatever the direction, so the
// binaural power over the pair's, in short windows, shows what the ears add: the head's own slow
// change with the direction and any ripple between the measured directions. Taken away from its
// moving average over the time from one measured direction to the next and averaged over those
// periods, what remains (the tremolo) stays within 1 dB peak to peak.
TEST(BinauralLevel, AMovingVoiceHasNoTremolo)
{
    std::ostringstream figures;
    for (const double degreesPerSecond : {5.0, 45.0})
    {
        const double seconds = degreesPerSecond < 10.0 ? 22.0 : 9.0;
        const auto input = pinkNoise(seconds);
        std::vector<ParameterSetting> settings = stillCoherentVoice;
        settings[1] = {"Voice Speed", std::to_string(degreesPerSecond) + " deg/s"};
        settings.push_back({"Input", "-inf dB"});
        const auto clockwise = [](ProductState& state) { state.setInteger("voice_movement", 1); };
        const auto binaural = renderWith("Binaural", test::detuneMode, settings, input, clockwise);
        const auto speakers = renderWith("Stereo", test::detuneMode, settings, input, clockwise);

        const double period = 5.0 / degreesPerSecond; // seconds from one measured direction to the next
        constexpr int windowsPerPeriod = 8;
        const double window = period * rate / windowsPerPeriod; // samples, not rounded: no drift
        std::vector<double> ratio;
        for (int w = 0;; ++w)
        {
            const auto start = static_cast<int>(std::lround(2.0 * rate + w * window));
            const auto length = static_cast<int>(std::lround(2.0 * rate + (w + 1) * window)) - start;
            if (start + length > binaural.getNumSamples())
                break;
            double ears = 0.0, pair = 0.0;
            for (int channel = 0; channel < 2; ++channel)
            {
                ears += std::pow(test::rms(binaural, channel, start, length), 2.0);
                pair += std::pow(test::rms(speakers, channel, start, length), 2.0);
            }
            ASSERT_GT(pair, 0.0);
            ratio.push_back(decibels(ears / pair));
        }
        // Each window less the centred average over one period (the two ends at half weight), then
        // averaged over the periods window by window: the noise's own fluctuation averages out, a
        // ripple with the period of the measured directions stays.
        std::array<double, windowsPerPeriod> folded{};
        std::array<int, windowsPerPeriod> counts{};
        for (std::size_t i = windowsPerPeriod; i + windowsPerPeriod < ratio.size(); ++i)
        {
            double average = 0.5 * (ratio[i - windowsPerPeriod / 2] + ratio[i + windowsPerPeriod / 2]);
            for (std::size_t j = i - windowsPerPeriod / 2 + 1; j < i + windowsPerPeriod / 2; ++j)
                average += ratio[j];
            average /= windowsPerPeriod;
            folded[i % windowsPerPeriod] += ratio[i] - average;
            ++counts[i % windowsPerPeriod];
        }
        ASSERT_GT(counts[0], 8);
        double lowest = 1e9, highest = -1e9;
        for (std::size_t phase = 0; phase < folded.size(); ++phase)
        {
            const double value = folded[phase] / counts[phase];
            lowest = std::min(lowest, value);
            highest = std::max(highest, value);
        }
        EXPECT_LE(highest - lowest, 1.0) << degreesPerSecond << " deg/s";
        figures << degreesPerSecond << " deg/s: " << highest - lowest << " dB peak to peak\n";
    }
    RecordProperty("tremolo", figures.str());
    std::cout << figures.str();
}

// A periodic pink multisine: every multiple of 1 / period up to 20 kHz, each at the level pink noise
// gives its band (amplitude 1 / sqrt(f)), with random phases, scaled to the peak given.
juce::AudioBuffer<float> pinkMultisine(double seconds, int period, double peak)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> phase(0.0, 2.0 * pi);
    std::vector<double> cycle(static_cast<std::size_t>(period), 0.0);
    for (int k = 1; k * rate / period < 20000.0; ++k)
    {
        const double start = phase(random), amplitude = 1.0 / std::sqrt(static_cast<double>(k));
        for (int i = 0; i < period; ++i)
            cycle[static_cast<std::size_t>(i)] += amplitude * std::cos(2.0 * pi * k * i / period + start);
    }
    double largest = 0.0;
    for (const double value : cycle)
        largest = std::max(largest, std::abs(value));
    std::vector<double> samples(static_cast<std::size_t>(std::lround(seconds * rate)));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = peak * cycle[i % cycle.size()] / largest;
    return monoBuffer(samples);
}

// The spread (99th less 1st percentile) of a series less its running median over `span` values
// around each, where the span fits.
double fineRipple(const std::vector<double>& levels, std::size_t span)
{
    std::vector<double> deviations;
    for (std::size_t i = span / 2; i + span / 2 < levels.size(); ++i)
    {
        std::vector<double> around(levels.begin() + static_cast<std::ptrdiff_t>(i - span / 2),
                                   levels.begin() + static_cast<std::ptrdiff_t>(i + span / 2 + 1));
        std::nth_element(around.begin(), around.begin() + static_cast<std::ptrdiff_t>(span / 2), around.end());
        deviations.push_back(levels[i] - around[span / 2]);
    }
    std::sort(deviations.begin(), deviations.end());
    const auto at = [&](double share)
    { return deviations[static_cast<std::size_t>(std::lround(share * static_cast<double>(deviations.size() - 1)))]; };
    return deviations.empty() ? 0.0 : at(0.99) - at(0.01);
}

// One coherent voice circling on the horizon at 45 degrees per second, on a multisine that repeats
// every 20 ms: a still voice would give every 20 ms window the same spectrum, so what the band levels
// of successive windows do beyond their slow change with the direction (their running median over
// 0.5 s) is what the motion between the measured directions adds. Neighbouring responses that reach
// the ear at different moments cancel part of each other's high band in a blend, by as much as the
// voice lies between them: a flutter with the period of the measured directions.
TEST(BinauralLevel, AMovingVoiceKeepsItsHighBandSteady)
{
    constexpr int period = 960; // 20 ms
    const auto input = pinkMultisine(9.0, period, 0.5);
    std::vector<ParameterSetting> settings = stillCoherentVoice;
    settings[1] = {"Voice Speed", "45 deg/s"};
    settings.push_back({"Input", "-inf dB"});
    const auto clockwise = [](ProductState& state) { state.setInteger("voice_movement", 1); };
    const auto output = renderWith("Binaural", test::detuneMode, settings, input, clockwise);
    ASSERT_EQ(output.getNumChannels(), 2);

    struct Band
    {
        double lowHz, highHz, limitDb;
    };
    const std::array<Band, 3> bands{{{8000.0, 16000.0, 1.5}, {4000.0, 16000.0, 1.0}, {50.0, 20000.0, 1.0}}};
    bv::plugin::audio::dsp::RealFft fft;
    fft.prepare(period);
    bv::plugin::audio::dsp::AlignedBuffer<double> time(period);
    bv::plugin::audio::dsp::AlignedBuffer<std::complex<double>> spectrum(period / 2 + 1);
    // Per window and band the power of both ears together, as a listener hears the band's level.
    std::array<std::vector<double>, bands.size()> levels;
    // From 2 s, when the voice and the format have settled.
    for (int start = static_cast<int>(2.0 * rate); start + period <= output.getNumSamples(); start += period)
    {
        std::array<double, bands.size()> power{};
        for (int ear = 0; ear < 2; ++ear)
        {
            for (int i = 0; i < period; ++i)
                time[static_cast<std::size_t>(i)] = output.getSample(ear, start + i);
            fft.forward(time.data(), spectrum.data());
            for (std::size_t b = 0; b < bands.size(); ++b)
                for (int k = 1; k <= period / 2; ++k)
                {
                    const double hz = k * rate / period;
                    if (hz >= bands[b].lowHz && hz < bands[b].highHz)
                        power[b] += std::norm(spectrum[static_cast<std::size_t>(k)]);
                }
        }
        for (std::size_t b = 0; b < bands.size(); ++b)
        {
            ASSERT_GT(power[b], 0.0);
            levels[b].push_back(decibels(power[b]));
        }
    }
    std::ostringstream figures;
    for (std::size_t b = 0; b < bands.size(); ++b)
    {
        const double ripple = fineRipple(levels[b], 25); // 0.5 s of 20 ms windows
        EXPECT_LE(ripple, bands[b].limitDb) << bands[b].lowHz << "-" << bands[b].highHz << " Hz";
        figures << bands[b].lowHz << "-" << bands[b].highHz << " Hz: " << ripple << " dB\n";
    }
    RecordProperty("fine_ripple", figures.str());
    std::cout << figures.str();
}

// One coherent voice circling on the horizon, the host's blocks 128 to 4096 samples long, on a
// multisine that repeats every quarter block (at most 256 samples): a still voice gives every window of
// that length the same spectrum. The ears' 8-16 kHz level, window by window, less its centred average
// over one block (the slow change with the direction goes), averaged over the blocks phase by phase
// (what does not repeat with the blocks, the ripple between the measured directions, goes): what is
// left is the flutter at the block rate, which a block cross-faded once from its start direction to
// its end direction gives (the high band sinking in the middle of each block). Within 0.5 dB peak to
// peak at 45 and 180 degrees per second.
TEST(BinauralLevel, AMovingVoiceDoesNotFlutterAtTheBlockRate)
{
    struct Case
    {
        int blockSize;
        double degreesPerSecond;
    };
    std::ostringstream figures;
    for (const Case& flutter :
         {Case{128, 45.0}, Case{512, 45.0}, Case{4096, 45.0}, Case{128, 180.0}, Case{512, 180.0}, Case{4096, 180.0}})
    {
        const int period = std::min(256, flutter.blockSize / 4);
        const int windowsPerBlock = flutter.blockSize / period;
        const auto input = pinkMultisine(8.0, period, 0.5);
        std::vector<ParameterSetting> settings = stillCoherentVoice;
        settings[1] = {"Voice Speed", std::to_string(flutter.degreesPerSecond) + " deg/s"};
        settings.push_back({"Input", "-inf dB"});
        const auto clockwise = [](ProductState& state) { state.setInteger("voice_movement", 1); };
        const auto output = renderWith("Binaural", test::detuneMode, settings, input, clockwise, flutter.blockSize);
        ASSERT_EQ(output.getNumChannels(), 2);

        bv::plugin::audio::dsp::RealFft fft;
        fft.prepare(period);
        bv::plugin::audio::dsp::AlignedBuffer<double> time(static_cast<std::size_t>(period));
        bv::plugin::audio::dsp::AlignedBuffer<std::complex<double>> spectrum(static_cast<std::size_t>(period / 2 + 1));
        std::vector<double> levels;
        // From 2 s, when the voice and the format have settled, at a block's start.
        const int first =
            (static_cast<int>(2.0 * rate) + flutter.blockSize - 1) / flutter.blockSize * flutter.blockSize;
        for (int start = first; start + period <= output.getNumSamples(); start += period)
        {
            double power = 0.0;
            for (int ear = 0; ear < 2; ++ear)
            {
                for (int i = 0; i < period; ++i)
                    time[static_cast<std::size_t>(i)] = output.getSample(ear, start + i);
                fft.forward(time.data(), spectrum.data());
                for (int k = 1; k <= period / 2; ++k)
                {
                    const double hz = k * rate / period;
                    if (hz >= 8000.0 && hz < 16000.0)
                        power += std::norm(spectrum[static_cast<std::size_t>(k)]);
                }
            }
            ASSERT_GT(power, 0.0);
            levels.push_back(decibels(power));
        }
        std::vector<double> folded(static_cast<std::size_t>(windowsPerBlock), 0.0);
        std::vector<int> counts(folded.size(), 0);
        const auto half = static_cast<std::size_t>(windowsPerBlock / 2);
        for (std::size_t i = half; i + half < levels.size(); ++i)
        {
            // The two ends at half weight: exactly one block.
            double average = 0.5 * (levels[i - half] + levels[i + half]);
            for (std::size_t j = i - half + 1; j < i + half; ++j)
                average += levels[j];
            average /= windowsPerBlock;
            folded[i % folded.size()] += levels[i] - average;
            ++counts[i % folded.size()];
        }
        ASSERT_GT(counts[0], 40);
        double lowest = 1e9, highest = -1e9;
        for (std::size_t phase = 0; phase < folded.size(); ++phase)
        {
            lowest = std::min(lowest, folded[phase] / counts[phase]);
            highest = std::max(highest, folded[phase] / counts[phase]);
        }
        EXPECT_LE(highest - lowest, 0.5) << flutter.blockSize << "-sample blocks, " << flutter.degreesPerSecond
                                         << " deg/s";
        figures << flutter.blockSize << "-sample blocks, " << flutter.degreesPerSecond << " deg/s: " << highest - lowest
                << " dB peak to peak\n";
    }
    RecordProperty("block_rate_flutter", figures.str());
    std::cout << figures.str();
}
} // namespace
} // namespace bv::host

namespace bv::host
{
namespace
{
// The ears' 8-16 kHz level, in dB, per frame of `period` samples from `first` on (one vector per ear).
std::array<std::vector<double>, 2> highBandFrames(const juce::AudioBuffer<float>& output, int first, int period)
{
    bv::plugin::audio::dsp::RealFft fft;
    fft.prepare(period);
    bv::plugin::audio::dsp::AlignedBuffer<double> time(static_cast<std::size_t>(period));
    bv::plugin::audio::dsp::AlignedBuffer<std::complex<double>> spectrum(static_cast<std::size_t>(period / 2 + 1));
    std::array<std::vector<double>, 2> levels;
    for (int start = first; start + period <= output.getNumSamples(); start += period)
        for (int ear = 0; ear < 2; ++ear)
        {
            for (int i = 0; i < period; ++i)
                time[static_cast<std::size_t>(i)] = output.getSample(ear, start + i);
            fft.forward(time.data(), spectrum.data());
            double power = 0.0;
            for (int k = 1; k <= period / 2; ++k)
            {
                const double hz = k * rate / period;
                if (hz >= 8000.0 && hz < 16000.0)
                    power += std::norm(spectrum[static_cast<std::size_t>(k)]);
            }
            levels[static_cast<std::size_t>(ear)].push_back(decibels(std::max(power, 1e-30)));
        }
    return levels;
}

double percentileOf(std::vector<double> values, double share)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(std::lround(share * static_cast<double>(values.size() - 1)))];
}

juce::AudioBuffer<float> circlingVoice(double degreesPerSecond, const juce::AudioBuffer<float>& input, int blockSize,
                                       std::vector<int> hostBlocks = {})
{
    std::vector<ParameterSetting> settings = stillCoherentVoice;
    settings[1] = {"Voice Speed", std::to_string(degreesPerSecond) + " deg/s"};
    settings.push_back({"Input", "-inf dB"});
    const auto clockwise = [](ProductState& state) { state.setInteger("voice_movement", 1); };
    auto session = openSession("Binaural", test::detuneMode, clockwise, blockSize);
    test::setParameters(*session, settings);
    return test::render(*session, input, input.getNumSamples() / rate, std::move(hostBlocks));
}
} // namespace

// One coherent voice circling on the horizon on a pink multisine that repeats every 5 ms, so that
// every 5 ms frame of a still voice has the same spectrum: each ear's 8-16 kHz level, frame by
// frame, at host blocks of 64 to 4096 samples (and at short host blocks in a stream prepared for
// long ones, whose pieces are the prepared ones), against the same scene at 16-sample blocks. A
// piece cross-faded from its start responses to its end ones sinks in its middle when the two
// reach the ear at different moments, or differ too much in their detail; the 99th percentile of
// the frames' difference stays within 0.3 dB at 45 and 0.6 dB at 180 degrees per second, each ear.
TEST(BinauralLevel, AMovingVoiceSoundsAlikeAtEveryHostBlock)
{
    constexpr int period = 240; // 5 ms
    const auto input = pinkMultisine(6.0, period, 0.5);
    struct Stream
    {
        int prepared;
        int hostBlock;
    };
    const std::array<Stream, 6> streams{{{64, 64}, {128, 128}, {512, 512}, {4096, 4096}, {4096, 64}, {512, 100}}};
    const int first = static_cast<int>(2.0 * rate) / period * period;
    std::ostringstream figures;
    for (const double speed : {45.0, 180.0})
    {
        const auto reference = highBandFrames(circlingVoice(speed, input, 16), first, period);
        for (const Stream& stream : streams)
        {
            const std::vector<int> blocks =
                stream.hostBlock == stream.prepared ? std::vector<int>{} : std::vector<int>{stream.hostBlock};
            const auto levels = highBandFrames(circlingVoice(speed, input, stream.prepared, blocks), first, period);
            const double limit = speed < 100.0 ? 0.3 : 0.6;
            figures << speed << " deg/s, prepared " << stream.prepared << ", blocks " << stream.hostBlock << ":";
            for (std::size_t ear = 0; ear < 2; ++ear)
            {
                ASSERT_EQ(levels[ear].size(), reference[ear].size());
                std::vector<double> errors;
                for (std::size_t i = 0; i < levels[ear].size(); ++i)
                    errors.push_back(std::abs(levels[ear][i] - reference[ear][i]));
                const double p99 = percentileOf(errors, 0.99);
                EXPECT_LE(p99, limit) << speed << " deg/s, prepared " << stream.prepared << ", blocks "
                                      << stream.hostBlock << ", ear " << ear;
                figures << " ear " << ear << " p99 " << p99 << " dB (max " << percentileOf(errors, 1.0) << ")";
            }
            figures << "\n";
        }
    }
    RecordProperty("high_band_against_16_sample_blocks", figures.str());
    std::cout << figures.str();
}

// A 1 kHz tone from a voice circling on the horizon at 45 degrees per second: the far ear's pitch,
// frame by frame (the phase advance at 1 kHz over 10 ms frames), stays within 1 cent of the tone's.
// A delay that steps between measured directions makes the ear's pitch wobble as the voice passes.
TEST(BinauralLevel, TheFarEarOfAMovingVoiceKeepsItsPitch)
{
    constexpr int frame = 480; // ten periods of 1 kHz
    std::vector<double> tone(static_cast<std::size_t>(10.0 * rate));
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5 * std::sin(2.0 * pi * 1000.0 * static_cast<double>(i) / rate);
    const auto output = circlingVoice(45.0, monoBuffer(tone), 512);
    const auto phasor = [&](int ear, int start)
    {
        std::complex<double> sum;
        for (int i = 0; i < frame; ++i)
            sum += static_cast<double>(output.getSample(ear, start + i)) *
                   std::polar(1.0, -2.0 * pi * 1000.0 * static_cast<double>(start + i) / rate);
        return sum;
    };
    std::vector<double> cents;
    for (int start = static_cast<int>(2.0 * rate); start + 2 * frame <= output.getNumSamples() - frame; start += frame)
    {
        const std::array<std::complex<double>, 2> now{phasor(0, start), phasor(1, start)};
        const std::size_t far = std::abs(now[0]) < std::abs(now[1]) ? 0 : 1;
        const auto next = phasor(static_cast<int>(far), start + frame);
        // The phase against the tone's own over one frame: its frequency offset.
        const double turn = std::arg(next / now[far]);
        const double hz = 1000.0 + turn / (2.0 * pi) * rate / frame;
        cents.push_back(1200.0 * std::log2(hz / 1000.0));
    }
    const double low = percentileOf(cents, 0.0), high = percentileOf(cents, 1.0);
    EXPECT_GE(low, -1.0);
    EXPECT_LE(high, 1.0);
    RecordProperty("far_ear_cents", std::to_string(low) + " to " + std::to_string(high));
    std::cout << "far ear: " << low << " to " << high << " cents\n";
}
} // namespace bv::host
