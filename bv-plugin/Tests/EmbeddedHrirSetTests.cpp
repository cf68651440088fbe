// The tone and the cues of the embedded head-related set, measured the way a listener would meet
// them: over the whole sphere, straight ahead, and to the left.

#include "BlendedResponses.h"

#include "bv/audio/buffers/AudioBufferView.h"
#include "bv/plugin/audio/render/BinauralRenderer.h"
#include "bv/plugin/audio/render/binaural/EmbeddedHrirData.h"
#include "bv/plugin/audio/render/binaural/HrtfDatabaseInfo.h"
#include "bv/plugin/audio/render/binaural/HrtfUtility.h"
#include "bv/plugin/audio/render/RenderFormatTables.h"
#include "bv/test/PinkNoise.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

namespace embedded_hrir_set_tests
{

namespace
{
using namespace bv::plugin::audio::render;
using Vector3D = HrtfUtility::Vector3D;
using Samples = std::vector<double>;

constexpr double pi = 3.14159265358979323846;
constexpr std::size_t fftSize = 16384;

// Power per bin (0 to fftSize / 2) of a response zero-padded to fftSize.
Samples powerSpectrum(const Samples& response)
{
    struct Transform
    {
        Transform()
            : plan(fftw_plan_dft_r2c_1d(static_cast<int>(fftSize), time.data(),
                                        reinterpret_cast<fftw_complex*>(spectrum.data()), FFTW_ESTIMATE))
        {
        }
        ~Transform() { fftw_destroy_plan(plan); }
        std::vector<double> time = std::vector<double>(fftSize);
        std::vector<std::complex<double>> spectrum = std::vector<std::complex<double>>(fftSize / 2 + 1);
        fftw_plan plan;
    };
    static Transform transform;
    std::fill(transform.time.begin(), transform.time.end(), 0.0);
    std::copy_n(response.begin(), std::min(response.size(), fftSize), transform.time.begin());
    fftw_execute(transform.plan);
    const auto& spectrum = transform.spectrum;
    Samples power(spectrum.size());
    for (std::size_t k = 0; k < spectrum.size(); ++k)
        power[k] = std::norm(spectrum[k]);
    return power;
}

// Levels in decibels of the third-octave bands (centres 1000 x 2^(n/3)) from lowestHz to highestHz.
Samples thirdOctaveLevels(const Samples& power, double sampleRate, double lowestHz, double highestHz)
{
    Samples levels;
    for (int n = -20; n <= 15; ++n)
    {
        const double centre = 1000.0 * std::pow(2.0, n / 3.0);
        if (centre < lowestHz / 1.05 || centre > highestHz * 1.05)
            continue;
        double sum = 0.0;
        int bins = 0;
        for (std::size_t k = 1; k < power.size(); ++k)
        {
            const double hz = static_cast<double>(k) * sampleRate / static_cast<double>(fftSize);
            if (hz >= centre * std::pow(2.0, -1.0 / 6.0) && hz < centre * std::pow(2.0, 1.0 / 6.0))
            {
                sum += power[k];
                ++bins;
            }
        }
        levels.push_back(10.0 * std::log10(sum / bins));
    }
    return levels;
}

// The largest distance of a band from the bands' mean level.
double deviationFromFlat(const Samples& levels)
{
    double mean = 0.0;
    for (const double level : levels)
        mean += level / static_cast<double>(levels.size());
    double deviation = 0.0;
    for (const double level : levels)
        deviation = std::max(deviation, std::abs(level - mean));
    return deviation;
}

// The set as it was measured, before equalisation: written beside the embedded one by the build.
const HrtfTables& unequalisedTables()
{
    static const HrtfTables tables = []
    {
        std::ifstream file(BV_HRIR_UNEQUALISED_SET, std::ios::binary);
        std::vector<unsigned char> set((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        HrtfTables loaded;
        loadHrtfTables(loaded, std::move(set), embedded::hrirTriangulation, embedded::hrirTriangulationSize);
        return loaded;
    }();
    return tables;
}

double energyOf(const Samples& response)
{
    double energy = 0.0;
    for (const double value : response)
        energy += value * value;
    return energy;
}

// The lag within reach either way where correlation(lag) is largest, refined between lags by a
// parabola.
template <typename Correlation> double peakLag(const Correlation& correlation, int reach)
{
    int best = -reach;
    for (int lag = -reach; lag <= reach; ++lag)
        if (correlation(lag) > correlation(best))
            best = lag;
    const double before = correlation(best - 1), at = correlation(best), after = correlation(best + 1);
    const double curvature = before - 2.0 * at + after;
    const double offset = curvature < 0.0 ? 0.5 * (before - after) / curvature : 0.0;
    return best + offset;
}

// How much later the right ear hears what the left ear hears, in seconds: the lag of the largest
// cross-correlation, refined between samples by a parabola.
double interauralDelaySeconds(const Samples& left, const Samples& right, double sampleRate)
{
    const auto length = static_cast<int>(left.size());
    const int maxLag = static_cast<int>(std::ceil(0.001 * sampleRate));
    auto correlation = [&](int lag)
    {
        double sum = 0.0;
        for (int i = std::max(0, -lag); i < length && i + lag < length; ++i)
            sum += left[static_cast<std::size_t>(i)] * right[static_cast<std::size_t>(i + lag)];
        return sum;
    };
    return peakLag(correlation, maxLag) / sampleRate;
}

// How much later the right ear hears the 300-1200 Hz band than the left, in milliseconds: the peak
// of the band's cross-correlation, computed on a grid four times finer than the rate's and refined
// by a parabola. Below the head's size in wavelength this is the delay a listener localises by.
double lowBandInterauralDelayMs(const Samples& left, const Samples& right, double sampleRate)
{
    constexpr std::size_t fine = 4 * fftSize;
    struct Transform
    {
        Transform()
            : forward(fftw_plan_dft_r2c_1d(static_cast<int>(fftSize), time.data(),
                                           reinterpret_cast<fftw_complex*>(spectrum.data()), FFTW_ESTIMATE)),
              inverse(fftw_plan_dft_c2r_1d(static_cast<int>(fine), reinterpret_cast<fftw_complex*>(cross.data()),
                                           correlation.data(), FFTW_ESTIMATE))
        {
        }
        ~Transform()
        {
            fftw_destroy_plan(forward);
            fftw_destroy_plan(inverse);
        }
        std::vector<std::complex<double>> spectrumOf(const Samples& response)
        {
            std::fill(time.begin(), time.end(), 0.0);
            std::copy_n(response.begin(), std::min(response.size(), fftSize), time.begin());
            fftw_execute(forward);
            return spectrum;
        }
        std::vector<double> time = std::vector<double>(fftSize);
        std::vector<std::complex<double>> spectrum = std::vector<std::complex<double>>(fftSize / 2 + 1);
        std::vector<std::complex<double>> cross = std::vector<std::complex<double>>(fine / 2 + 1);
        std::vector<double> correlation = std::vector<double>(fine);
        fftw_plan forward, inverse;
    };
    static Transform transform;
    const auto l = transform.spectrumOf(left);
    const auto r = transform.spectrumOf(right);
    std::fill(transform.cross.begin(), transform.cross.end(), std::complex<double>{});
    for (std::size_t k = 1; k < l.size(); ++k)
    {
        const double hz = static_cast<double>(k) * sampleRate / static_cast<double>(fftSize);
        if (hz >= 300.0 && hz <= 1200.0)
            transform.cross[k] = std::conj(l[k]) * r[k];
    }
    fftw_execute(transform.inverse);
    const auto at = [&](int lag) {
        return transform.correlation[static_cast<std::size_t>((lag + static_cast<int>(fine)) % static_cast<int>(fine))];
    };
    const int reach = static_cast<int>(std::ceil(0.0012 * sampleRate * 4.0));
    return 1000.0 * peakLag(at, reach) / (4.0 * sampleRate);
}

// A source on the horizon, degrees to the left of straight ahead.
Vector3D toTheLeft(double degrees)
{
    return {-std::sin(degrees * pi / 180.0), std::cos(degrees * pi / 180.0), 0.0};
}

Samples recordResponse(const HrtfTables& tables, std::size_t record, int ear)
{
    return tables.getResponse(static_cast<std::int64_t>(record), static_cast<std::size_t>(ear));
}

// The power average over both ears of every record, each counting for the solid angle it stands
// for: a third of each of its triangles.
Samples diffuseFieldPower(const HrtfTables& tables)
{
    std::vector<double> shares(tables.getRecordCount(), 0.0);
    double sphere = 0.0;
    for (const auto& triangle : tables.triangles)
    {
        const auto& a = tables.directions[static_cast<std::size_t>(triangle[0])];
        const auto& b = tables.directions[static_cast<std::size_t>(triangle[1])];
        const auto& c = tables.directions[static_cast<std::size_t>(triangle[2])];
        const auto dot = [](const Vector3D& u, const Vector3D& v) { return u.x * v.x + u.y * v.y + u.z * v.z; };
        const double triple =
            a.x * (b.y * c.z - b.z * c.y) + a.y * (b.z * c.x - b.x * c.z) + a.z * (b.x * c.y - b.y * c.x);
        const double solidAngle = 2.0 * std::atan2(std::abs(triple), 1.0 + dot(a, b) + dot(b, c) + dot(c, a));
        for (const auto vertex : triangle)
            shares[static_cast<std::size_t>(vertex)] += solidAngle / 3.0;
        sphere += solidAngle;
    }
    EXPECT_NEAR(sphere, 4.0 * pi, 1e-9) << "the triangles close the sphere";

    Samples average(fftSize / 2 + 1, 0.0);
    for (std::size_t r = 0; r < tables.getRecordCount(); ++r)
        for (const int ear : {0, 1})
        {
            const Samples power = powerSpectrum(recordResponse(tables, r, ear));
            for (std::size_t k = 0; k < power.size(); ++k)
                average[k] += shares[r] / (8.0 * pi) * power[k];
        }
    return average;
}

TEST(EmbeddedHrirSet, TheDiffuseFieldAverageIsFlat)
{
    const HrtfTables& tables = HrtfTables::embedded();
    ASSERT_GT(tables.getRecordCount(), 3u);
    const Samples average = diffuseFieldPower(tables);
    const Samples levels = thirdOctaveLevels(average, 96000.0, 100.0, 16000.0);
    ASSERT_EQ(levels.size(), 23u);
    EXPECT_LE(deviationFromFlat(levels), 1.5);
}

// Up to the frontal pinna notch: the 8 kHz band of the frontal direction lies some 13 dB below the
// diffuse field in the measurement itself, a cue that equalising keeps (see below).
TEST(EmbeddedHrirSet, AFrontalSourceSoundsNearlyFlatAtEveryRate)
{
    for (const std::int64_t rate : {96000, 48000, 44100})
    {
        HrtfUtility utility(embeddedHrtfDatabaseId, &HrtfTables::embedded());
        utility.prepare(rate);
        Samples left, right;
        utility.getImpulseResponses(Vector3D(0.0, 1.0, 0.0), left, right);
        for (const Samples* ear : {&left, &right})
            EXPECT_LE(
                deviationFromFlat(thirdOctaveLevels(powerSpectrum(*ear), static_cast<double>(rate), 200.0, 6300.0)),
                6.0)
                << rate;
    }
}

// What sets one direction apart from all the others, its spectrum against the diffuse field, is
// what it was before equalising.
TEST(EmbeddedHrirSet, EqualisingKeptTheSpectralCuesOfAFrontalSource)
{
    const HrtfTables& equalised = HrtfTables::embedded();
    const HrtfTables& measured = unequalisedTables();
    ASSERT_EQ(measured.getRecordCount(), equalised.getRecordCount());
    std::size_t front = 0;
    while (front < equalised.getRecordCount() && equalised.directions[front].y < 1.0 - 1e-12)
        ++front;
    ASSERT_LT(front, equalised.getRecordCount());

    const auto levels = [](const Samples& power) { return thirdOctaveLevels(power, 96000.0, 100.0, 12500.0); };
    const Samples equalisedField = levels(diffuseFieldPower(equalised));
    const Samples measuredField = levels(diffuseFieldPower(measured));
    for (const int ear : {0, 1})
    {
        const Samples after = levels(powerSpectrum(recordResponse(equalised, front, ear)));
        const Samples before = levels(powerSpectrum(recordResponse(measured, front, ear)));
        for (std::size_t band = 0; band < after.size(); ++band)
            EXPECT_NEAR(after[band] - equalisedField[band], before[band] - measuredField[band], 1.0)
                << "ear " << ear << ", band " << band;
    }
}

TEST(EmbeddedHrirSet, EqualisingKeptTheInterauralCues)
{
    for (const std::int64_t rate : {96000, 48000})
        for (const double degrees : {30.0, 90.0})
        {
            HrtfUtility equalised(embeddedHrtfDatabaseId, &HrtfTables::embedded());
            HrtfUtility measured(embeddedHrtfDatabaseId, &unequalisedTables());
            equalised.prepare(rate);
            measured.prepare(rate);
            Samples left, right, measuredLeft, measuredRight;
            equalised.getImpulseResponses(toTheLeft(degrees), left, right);
            measured.getImpulseResponses(toTheLeft(degrees), measuredLeft, measuredRight);
            ASSERT_FALSE(measuredLeft.empty());

            EXPECT_GT(10.0 * std::log10(energyOf(left) / energyOf(right)), 0.0) << degrees << " degrees at " << rate;
            const double delay = interauralDelaySeconds(left, right, static_cast<double>(rate));
            EXPECT_GT(delay, 0.0) << "the left ear leads, " << degrees << " degrees at " << rate;
            EXPECT_NEAR(delay, interauralDelaySeconds(measuredLeft, measuredRight, static_cast<double>(rate)), 0.02e-3)
                << degrees << " degrees at " << rate;
        }
}

// A head is acoustically transparent at low frequencies: every response passes 0 Hz with the gain
// the speaker pair gives a source straight ahead (the square root of a half once the renderer has
// halved it), never inverted.
TEST(EmbeddedHrirSet, EveryResponsePassesZeroHertzInPhaseWithTheGainOfTheSpeakerPair)
{
    const HrtfTables& tables = HrtfTables::embedded();
    ASSERT_GT(tables.getRecordCount(), 3u);
    double lowest = 1e9, highest = -1e9;
    for (std::size_t r = 0; r < tables.getRecordCount(); ++r)
        for (const int ear : {0, 1})
        {
            const double sum = tables.responseSums[r][static_cast<std::size_t>(ear)];
            EXPECT_GT(sum, 0.0) << "record " << r << ", ear " << ear;
            lowest = std::min(lowest, sum);
            highest = std::max(highest, sum);
        }
    EXPECT_GT(lowest, std::sqrt(0.5) * std::pow(10.0, -1.0 / 20.0));
    EXPECT_LT(highest, std::sqrt(0.5) * std::pow(10.0, 1.0 / 20.0));
    RecordProperty("lowest_sum", std::to_string(lowest));
    RecordProperty("highest_sum", std::to_string(highest));
}

// The interaural cues of two measured directions on the horizon, against the figures of the set as
// it was embedded before its low band was extended (equalised, as measured at its low end): the
// delay within 0.05 ms, the level difference within 1 dB.
TEST(EmbeddedHrirSet, TheInterauralCuesOfTheHorizonStayWhereTheyWere)
{
    struct Cue
    {
        double degrees, delayMilliseconds, levelDecibels;
    };
    for (const Cue cue : {Cue{30.0, 0.2470, 9.84}, Cue{90.0, 0.7213, 15.58}})
    {
        HrtfUtility utility(embeddedHrtfDatabaseId, &HrtfTables::embedded());
        utility.prepare(96000);
        Samples left, right;
        utility.getImpulseResponses(toTheLeft(cue.degrees), left, right);
        EXPECT_NEAR(1000.0 * interauralDelaySeconds(left, right, 96000.0), cue.delayMilliseconds, 0.05) << cue.degrees;
        EXPECT_NEAR(10.0 * std::log10(energyOf(left) / energyOf(right)), cue.levelDecibels, 1.0) << cue.degrees;
    }
}

// The interaural delay as a listener gets it: an impulse from a still voice on the horizon, rendered,
// its ears' delay against the measured responses' own at that rate (within 0.01 ms) and against the
// set's figures (within 0.05 ms). A near ear whose delay the renderer could not give would come late
// and shrink the delay.
TEST(EmbeddedHrirSet, TheRendererKeepsTheInterauralDelayOfTheHorizon)
{
    struct Cue
    {
        std::int64_t rate;
        double degrees, delayMilliseconds;
    };
    for (const Cue cue : {Cue{44100, 30.0, 0.2470}, Cue{44100, 90.0, 0.7213}, Cue{48000, 30.0, 0.2470},
                          Cue{48000, 90.0, 0.7213}, Cue{96000, 30.0, 0.2470}, Cue{96000, 90.0, 0.7213}})
    {
        auto utility = std::make_shared<HrtfUtility>(embeddedHrtfDatabaseId, &HrtfTables::embedded());
        utility->prepare(cue.rate);
        BinauralRenderer renderer(utility);
        constexpr std::int64_t block = 1024;
        renderer.prepare(block, cue.rate, 1, 2);
        Samples impulse(static_cast<std::size_t>(block), 0.0);
        impulse[0] = 1.0;
        const std::vector<Vector3D> directions(static_cast<std::size_t>(block), toTheLeft(cue.degrees));
        renderer.render(impulse, directions, 0);
        const auto ear = [&](std::size_t channel)
        {
            const double* samples = renderer.getBuffer().getReadPointer(channel);
            return Samples(samples, samples + block);
        };
        Samples measuredLeft, measuredRight;
        utility->getImpulseResponses(toTheLeft(cue.degrees), measuredLeft, measuredRight);
        const auto rate = static_cast<double>(cue.rate);
        const double rendered = 1000.0 * interauralDelaySeconds(ear(0), ear(1), rate);
        const double measured = 1000.0 * interauralDelaySeconds(measuredLeft, measuredRight, rate);
        EXPECT_NEAR(rendered, measured, 0.01) << cue.degrees << " degrees at " << cue.rate;
        EXPECT_NEAR(rendered, cue.delayMilliseconds, 0.05) << cue.degrees << " degrees at " << cue.rate;
        RecordProperty("itd_ms_" + std::to_string(cue.rate) + "_" + std::to_string(static_cast<int>(cue.degrees)),
                       std::to_string(rendered) + " (measured " + std::to_string(measured) + ")");
    }
}

// Pink noise from a source at the vertices, the edge midpoints and the centre of triangles all over
// the sphere, through the renderer at 48 kHz: the power of both ears together, against the weighted
// mean of the vertices' powers (weights squared), stays within 1 dB peak to peak over each triangle.
// A plain weighted sum of largely coherent neighbours would be up to 3 dB louder at a midpoint and
// 4.8 dB at a centre.
TEST(EmbeddedHrirSet, ASourceSweptAcrossTheSphereKeepsItsLevel)
{
    auto utility = std::make_shared<HrtfUtility>(embeddedHrtfDatabaseId, &HrtfTables::embedded());
    utility->prepare(48000);
    const HrtfTables& tables = HrtfTables::embedded();
    BinauralRenderer renderer(utility);
    constexpr std::int64_t block = 512;
    constexpr int warmUpBlocks = 2, measuredBlocks = 24;
    const Samples noise = bv::test::pinkNoise(static_cast<std::size_t>(block * (warmUpBlocks + measuredBlocks)), 3);
    const auto levelAt = [&](const Vector3D& direction)
    {
        renderer.prepare(block, 48000, 1, 2);
        const std::vector<Vector3D> directions(static_cast<std::size_t>(block), direction);
        double power = 0.0;
        for (int b = 0; b < warmUpBlocks + measuredBlocks; ++b)
        {
            renderer.render(gsl::span<const double>(noise.data() + b * block, static_cast<std::size_t>(block)),
                            directions, 0);
            if (b < warmUpBlocks)
                continue;
            for (std::size_t ear = 0; ear < 2; ++ear)
                for (std::int64_t i = 0; i < block; ++i)
                    power += renderer.getBuffer().getReadPointer(ear)[i] * renderer.getBuffer().getReadPointer(ear)[i];
        }
        return power;
    };

    double worst = 0.0;
    for (std::size_t t = 0; t < tables.triangles.size(); t += 23)
    {
        std::array<Vector3D, 3> vertices;
        std::array<double, 3> levels{};
        for (std::size_t j = 0; j < 3; ++j)
        {
            vertices[j] = tables.directions[static_cast<std::size_t>(tables.triangles[t][j])];
            levels[j] = levelAt(vertices[j]);
        }
        double lowest = 0.0, highest = 0.0; // in dB against the expected level; 0 at the vertices
        const auto visit = [&](const Vector3D& point)
        {
            const Vector3D direction = point.normalized();
            const auto blend = utility->findBlend(direction);
            double expected = 0.0;
            for (std::size_t j = 0; j < 3; ++j)
                for (std::size_t v = 0; v < 3; ++v)
                    if (blend.members[j] == tables.triangles[t][v])
                        expected += blend.weights[j] * blend.weights[j] * levels[v];
            const double deviation = 10.0 * std::log10(levelAt(direction) / expected);
            lowest = std::min(lowest, deviation);
            highest = std::max(highest, deviation);
        };
        const auto& [a, b, c] = vertices;
        visit(Vector3D(a.x + b.x, a.y + b.y, a.z + b.z));
        visit(Vector3D(b.x + c.x, b.y + c.y, b.z + c.z));
        visit(Vector3D(a.x + c.x, a.y + c.y, a.z + c.z));
        visit(Vector3D(a.x + b.x + c.x, a.y + b.y + c.y, a.z + b.z + c.z));
        EXPECT_LE(highest - lowest, 1.0) << "triangle " << t;
        worst = std::max(worst, highest - lowest);
    }
    RecordProperty("largest_peak_to_peak_decibels", std::to_string(worst));
}

// The tone of a still voice as a listener hears it, at every rate a session may run at: an impulse
// from a voice at a measured direction through the renderer, both ears, in octave bands.
constexpr std::array<std::int64_t, 5> sessionRates{44100, 48000, 88200, 96000, 192000};
constexpr std::array<double, 9> octaveCentres{63.0, 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0, 16000.0};
// Every rate carries 18 kHz unchanged; at 44.1 kHz the resampler rolls off above it, so the top
// octave ends there at every rate.
constexpr double highestBandHz = 18000.0;

// Levels in decibels of the octave bands of a response at its rate.
std::array<double, octaveCentres.size()> octaveLevels(const Samples& response, double sampleRate)
{
    const Samples power = powerSpectrum(response);
    std::array<double, octaveCentres.size()> levels{};
    for (std::size_t band = 0; band < octaveCentres.size(); ++band)
    {
        const double low = octaveCentres[band] / std::sqrt(2.0);
        const double high = std::min(octaveCentres[band] * std::sqrt(2.0), highestBandHz);
        double sum = 0.0;
        int bins = 0;
        for (std::size_t k = 1; k < power.size(); ++k)
        {
            const double hz = static_cast<double>(k) * sampleRate / static_cast<double>(fftSize);
            if (hz >= low && hz < high)
            {
                sum += power[k];
                ++bins;
            }
        }
        levels[band] = 10.0 * std::log10(sum / bins);
    }
    return levels;
}

// Still voices' impulses through the renderer at one rate, both ears; each voice is heard once.
class StillVoices
{
public:
    StillVoices(std::int64_t rate, std::size_t voices)
        : utility(std::make_shared<HrtfUtility>(embeddedHrtfDatabaseId, &HrtfTables::embedded()))
    {
        utility->prepare(rate);
        renderer = std::make_unique<BinauralRenderer>(utility);
        renderer->prepare(block, rate, voices, 2);
    }

    std::array<Samples, 2> earsOf(std::size_t voice, const Vector3D& direction)
    {
        Samples impulse(static_cast<std::size_t>(block), 0.0);
        impulse[0] = 1.0;
        const std::vector<Vector3D> directions(static_cast<std::size_t>(block), direction);
        renderer->render(impulse, directions, voice);
        std::array<Samples, 2> ears;
        for (std::size_t ear = 0; ear < 2; ++ear)
        {
            const double* samples = renderer->getBuffer().getReadPointer(ear);
            ears[ear].assign(samples, samples + block);
        }
        return ears;
    }

private:
    static constexpr std::int64_t block = 4096;
    std::shared_ptr<HrtfUtility> utility;
    std::unique_ptr<BinauralRenderer> renderer;
};

// The measured record nearest to each speaker of NHK 22.2.
std::vector<std::size_t> recordsAtTheSpeakersOf22_2()
{
    const HrtfTables& tables = HrtfTables::embedded();
    std::vector<std::size_t> records;
    for (const auto& speaker : getSpeakerPositions(RenderFormat::M22_2))
    {
        const Vector3D at(std::sin(speaker.azimuth) * std::cos(speaker.elevation),
                          std::cos(speaker.azimuth) * std::cos(speaker.elevation), std::sin(speaker.elevation));
        std::size_t nearest = 0;
        for (std::size_t r = 0; r < tables.getRecordCount(); ++r)
        {
            const auto& d = tables.directions[r];
            const auto& n = tables.directions[nearest];
            if (d.x * at.x + d.y * at.y + d.z * at.z > n.x * at.x + n.y * at.y + n.z * at.z)
                nearest = r;
        }
        records.push_back(nearest);
    }
    return records;
}

// At each of the 22 directions, each ear and octave from 63 Hz to 16 kHz the rendered level lies
// within 0.3 dB of the measured response's at that direction, at every rate, and the rates within
// 0.3 dB of each other: a session sounds the same whatever its rate.
TEST(EmbeddedHrirSet, AStillVoiceHasTheMeasuredToneAtEveryRate)
{
    const HrtfTables& tables = HrtfTables::embedded();
    ASSERT_GT(tables.getRecordCount(), 3u);
    const auto records = recordsAtTheSpeakersOf22_2();
    ASSERT_EQ(records.size(), 22u);
    std::array<double, sessionRates.size()> worst{};
    // Per rate and band the largest deviation either way, for the figures.
    std::array<std::array<double, octaveCentres.size()>, sessionRates.size()> largest{}, smallest{};
    // Per record, ear and band the rendered levels at each rate.
    std::vector<std::array<std::array<std::array<double, sessionRates.size()>, octaveCentres.size()>, 2>> heard(
        records.size());
    for (std::size_t r = 0; r < sessionRates.size(); ++r)
    {
        StillVoices voices(sessionRates[r], records.size());
        for (std::size_t i = 0; i < records.size(); ++i)
        {
            const auto ears = voices.earsOf(i, tables.directions[records[i]]);
            for (std::size_t ear = 0; ear < 2; ++ear)
            {
                const auto measured = octaveLevels(recordResponse(tables, records[i], static_cast<int>(ear)), 96000.0);
                const auto levels = octaveLevels(ears[ear], static_cast<double>(sessionRates[r]));
                for (std::size_t band = 0; band < octaveCentres.size(); ++band)
                {
                    const double deviation = levels[band] - measured[band];
                    EXPECT_NEAR(deviation, 0.0, 0.3) << "record " << records[i] << ", ear " << ear << ", "
                                                     << octaveCentres[band] << " Hz at " << sessionRates[r];
                    worst[r] = std::max(worst[r], std::abs(deviation));
                    largest[r][band] = std::max(largest[r][band], deviation);
                    smallest[r][band] = std::min(smallest[r][band], deviation);
                    heard[i][ear][band][r] = levels[band];
                }
            }
        }
    }
    double worstBetweenRates = 0.0;
    for (std::size_t i = 0; i < records.size(); ++i)
        for (std::size_t ear = 0; ear < 2; ++ear)
            for (std::size_t band = 0; band < octaveCentres.size(); ++band)
            {
                const auto& levels = heard[i][ear][band];
                const double spread =
                    *std::max_element(levels.begin(), levels.end()) - *std::min_element(levels.begin(), levels.end());
                EXPECT_LE(spread, 0.3) << "record " << records[i] << ", ear " << ear << ", " << octaveCentres[band]
                                       << " Hz between rates";
                worstBetweenRates = std::max(worstBetweenRates, spread);
            }
    std::ostringstream figures;
    for (std::size_t r = 0; r < sessionRates.size(); ++r)
        figures << sessionRates[r] << " Hz: " << worst[r] << " dB; ";
    figures << "between rates: " << worstBetweenRates << " dB";
    RecordProperty("largest_deviation_from_the_measured_response", figures.str());
    std::cout << figures.str() << "\n";
    for (std::size_t r = 0; r < sessionRates.size(); ++r)
    {
        std::cout << sessionRates[r] << " Hz, dB from the measured response per octave (least, most):";
        for (std::size_t band = 0; band < octaveCentres.size(); ++band)
            std::cout << " " << octaveCentres[band] << " Hz " << smallest[r][band] << " " << largest[r][band] << ";";
        std::cout << "\n";
    }
}

// The interaural delay and level difference of two directions on the horizon, rendered at every
// rate, against the measured responses' at the set's own rate: the delay within 0.01 ms, the level
// difference (over all frequencies) within 0.1 dB.
TEST(EmbeddedHrirSet, TheInterauralCuesOfTheHorizonAreTheSameAtEveryRate)
{
    std::ostringstream figures;
    for (const double degrees : {30.0, 90.0})
    {
        HrtfUtility measured(embeddedHrtfDatabaseId, &HrtfTables::embedded());
        measured.prepare(96000);
        Samples left, right;
        measured.getImpulseResponses(toTheLeft(degrees), left, right);
        const double measuredDelay = 1000.0 * interauralDelaySeconds(left, right, 96000.0);
        const double measuredLevel = 10.0 * std::log10(energyOf(left) / energyOf(right));
        figures << degrees << " degrees, measured " << measuredDelay << " ms " << measuredLevel << " dB:";
        for (const std::int64_t rate : sessionRates)
        {
            const auto ears = StillVoices(rate, 1).earsOf(0, toTheLeft(degrees));
            const double delay = 1000.0 * interauralDelaySeconds(ears[0], ears[1], static_cast<double>(rate));
            const double level = 10.0 * std::log10(energyOf(ears[0]) / energyOf(ears[1]));
            EXPECT_NEAR(delay, measuredDelay, 0.01) << degrees << " degrees at " << rate;
            EXPECT_NEAR(level, measuredLevel, 0.1) << degrees << " degrees at " << rate;
            figures << " " << rate << " Hz " << delay << " ms " << level << " dB;";
        }
        figures << "\n";
    }
    RecordProperty("interaural_cues", figures.str());
    std::cout << figures.str();
}

// The low-band interaural delay of a still voice swept round the horizon a degree at a time,
// rendered at 48 and 96 kHz, against the measured set's: at each measured direction of the horizon
// the set's own, between two of them the straight line between theirs. Within 0.05 ms everywhere,
// the side surrounds (100 degrees either way) and the sides included. An onset carried as a delay
// that disagrees with where the set's low band lies, or that jumps from one measured direction to
// the next, moves the band the head localises by.
TEST(EmbeddedHrirSet, TheLowBandInterauralDelayFollowsTheSetRoundTheHorizon)
{
    const HrtfTables& tables = HrtfTables::embedded();
    // The horizon's measured directions, by azimuth to the left in degrees, with their delays.
    std::vector<std::pair<double, double>> measured;
    for (std::size_t r = 0; r < tables.getRecordCount(); ++r)
    {
        const auto& d = tables.directions[r];
        if (std::abs(d.z) > 1e-6)
            continue;
        double degrees = std::atan2(-d.x, d.y) * 180.0 / pi;
        // Straight ahead may come out a hair below 0.
        degrees += degrees < -1e-9 ? 360.0 : 0.0;
        measured.emplace_back(
            degrees, lowBandInterauralDelayMs(recordResponse(tables, r, 0), recordResponse(tables, r, 1), 96000.0));
    }
    ASSERT_GE(measured.size(), 24u);
    std::sort(measured.begin(), measured.end());
    measured.emplace_back(measured.front().first + 360.0, measured.front().second);
    const auto setDelay = [&](double degrees)
    {
        for (std::size_t i = 0; i + 1 < measured.size(); ++i)
            if (degrees >= measured[i].first && degrees <= measured[i + 1].first)
            {
                const double t = (degrees - measured[i].first) / (measured[i + 1].first - measured[i].first);
                return (1.0 - t) * measured[i].second + t * measured[i + 1].second;
            }
        return measured.front().second;
    };

    std::ostringstream figures;
    for (const std::int64_t rate : {std::int64_t{48000}, std::int64_t{96000}})
    {
        auto utility = std::make_shared<HrtfUtility>(embeddedHrtfDatabaseId, &HrtfTables::embedded());
        utility->prepare(rate);
        BinauralRenderer renderer(utility);
        constexpr std::int64_t block = 4096;
        double worst = 0.0, worstAt = 0.0;
        for (int degrees = 0; degrees < 360; ++degrees)
        {
            // A fresh start each time: the voice is still at its direction from its first sample.
            renderer.prepare(block, rate, 1, 2);
            Samples impulse(static_cast<std::size_t>(block), 0.0);
            impulse[0] = 1.0;
            renderer.render(impulse, std::vector<Vector3D>(static_cast<std::size_t>(block), toTheLeft(degrees)), 0);
            const auto ear = [&](std::size_t channel)
            {
                const double* samples = renderer.getBuffer().getReadPointer(channel);
                return Samples(samples, samples + block);
            };
            const double rendered = lowBandInterauralDelayMs(ear(0), ear(1), static_cast<double>(rate));
            const double expected = setDelay(degrees);
            EXPECT_NEAR(rendered, expected, 0.05) << degrees << " degrees at " << rate;
            if (std::abs(rendered - expected) > worst)
            {
                worst = std::abs(rendered - expected);
                worstAt = degrees;
            }
            if (degrees == 90 || degrees == 100 || degrees == 260 || degrees == 270)
                figures << rate << " Hz, " << degrees << " degrees: " << rendered << " ms (set " << expected << ")\n";
        }
        figures << rate << " Hz: largest difference " << worst << " ms at " << worstAt << " degrees\n";
    }
    RecordProperty("low_band_itd", figures.str());
    std::cout << figures.str();
}

TEST(EmbeddedHrirSet, ASourceStraightAheadReachesBothEarsAlike)
{
    HrtfUtility utility(embeddedHrtfDatabaseId, &HrtfTables::embedded());
    utility.prepare(48000);
    Samples left, right;
    for (const Vector3D& direction : {Vector3D(0.0, 1.0, 0.0), Vector3D(0.0, -1.0, 0.0), Vector3D(0.0, 0.0, 1.0)})
    {
        utility.getImpulseResponses(direction, left, right);
        EXPECT_EQ(left, right);
        EXPECT_GT(energyOf(left), 0.0);
    }

    // And through the renderer, for a voice of noise.
    auto shared = std::make_shared<HrtfUtility>(embeddedHrtfDatabaseId, &HrtfTables::embedded());
    shared->prepare(48000);
    BinauralRenderer renderer(shared);
    renderer.prepare(512, 48000, 1, 2);
    std::minstd_rand random(7);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    Samples source(512);
    const std::vector<Vector3D> directions(512, Vector3D(0.0, 1.0, 0.0));
    for (int block = 0; block < 4; ++block)
    {
        for (double& sample : source)
            sample = noise(random);
        renderer.render(source, directions, 0);
        const auto& buffer = renderer.getBuffer();
        for (std::size_t i = 0; i < 512; ++i)
            ASSERT_EQ(buffer.getReadPointer(0)[i], buffer.getReadPointer(1)[i]) << block << ", " << i;
    }
}
} // namespace
} // namespace embedded_hrir_set_tests
