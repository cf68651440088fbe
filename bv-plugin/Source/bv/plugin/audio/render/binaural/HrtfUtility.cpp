#include "bv/plugin/audio/render/binaural/HrtfUtility.h"

#include "bv/plugin/audio/render/binaural/FractionalDelay.h"
#include "bv/plugin/audio/render/binaural/HrtfDatabaseInfo.h"
#include "bv/plugin/audio/render/binaural/PartitionedConvolver.h"
#include "bv/plugin/audio/render/TriangleAcceptance.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>

namespace bv::plugin::audio::render
{
namespace
{
// The share of a sample over which the ears' common delay eases from one whole sum to the next.
constexpr double mirrorEase = 0.5;
constexpr double weightTolerance = TriangleAcceptance::impulseResponseWeightFloor;

double dot(const HrtfUtility::Vector3D& a, const HrtfUtility::Vector3D& b) noexcept
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Per ear the gain that brings the blend's power (w^T G w, G the triangle's products) to the weighted
// mean of its members' powers (the sum of w_j^2 G_jj). For a blend without power the gain is 1.
std::array<double, 2> earGainsOf(const HrtfTables::BlendProducts& products, const std::array<double, 3>& w) noexcept
{
    std::array<double, 2> gains{1.0, 1.0};
    for (std::size_t ear = 0; ear < 2; ++ear)
    {
        const auto& g = products[ear];
        const double members = w[0] * w[0] * g[0] + w[1] * w[1] * g[1] + w[2] * w[2] * g[2];
        const double blended = members + 2.0 * (w[0] * w[1] * g[3] + w[1] * w[2] * g[4] + w[0] * w[2] * g[5]);
        if (members > 0.0 && blended > 0.0)
            gains[ear] = std::sqrt(members / blended);
    }
    return gains;
}

// Most triangles fail on their first row already; the others are only computed when needed.
bool triangleAccepts(const std::array<HrtfUtility::Vector3D, 3>& rows, const HrtfUtility::Vector3D& direction,
                     std::array<double, 3>& gains) noexcept
{
    gains[0] = dot(rows[0], direction);
    if (!(gains[0] >= weightTolerance))
        return false;
    gains[1] = dot(rows[1], direction);
    if (!(gains[1] >= weightTolerance))
        return false;
    gains[2] = dot(rows[2], direction);
    return gains[2] >= weightTolerance;
}
} // namespace

HrtfUtility::HrtfUtility(std::int64_t id, gsl::not_null<const HrtfTables*> responseTables)
    : databaseId(id), setRate(getHrtfDatabaseInfo(static_cast<std::uint64_t>(id)).sampleRate),
      tables(responseTables.get())
{
}

std::int64_t HrtfUtility::getImpulseResponseLength(std::int64_t rate) const
{
    return getHrtfDatabaseInfo(static_cast<std::uint64_t>(databaseId)).getResampledLength(rate);
}

bool HrtfUtility::usesStoredResponses() const noexcept
{
    return sampleRate == setRate;
}

std::int64_t HrtfUtility::getResponseLength() const noexcept
{
    return usesStoredResponses() ? tables->responseLength : resampledLength;
}

void HrtfUtility::prepare(std::int64_t rate)
{
    if (rate < 0)
    {
        std::cerr << "Value must be positive" << std::endl;
        std::abort();
    }
    std::unique_ptr<Ahead> ready;
    {
        const std::lock_guard<std::mutex> lock(aheadMutex);
        ready = std::move(ahead);
        preparedRate = rate;
    }
    // Made ahead for another rate, it will not be used: it goes.
    if (ready != nullptr && ready->rate != rate)
        ready.reset();
    if (rate == sampleRate)
    {
        // The responses stay; spectra made ahead for other blocks are the ones the renderers ask for.
        if (ready != nullptr && ready->spectra != nullptr)
            keepSpectra(std::move(ready->spectra));
        return;
    }
    sampleRate = rate;
    keepSpectra(ready != nullptr ? std::move(ready->spectra) : nullptr);
    if (usesStoredResponses())
        return;
    resampledLength = getImpulseResponseLength(rate);
    resampler = ready != nullptr && ready->resampler != nullptr ? std::move(ready->resampler) : resamplerFor(rate);
}

std::unique_ptr<PolyphaseResampler> HrtfUtility::resamplerFor(std::int64_t rate) const
{
    auto made = std::make_unique<PolyphaseResampler>(9.0, 64);
    made->prepare(setRate, rate);
    return made;
}

std::function<const double*(std::size_t)> HrtfUtility::alignedSource(const PolyphaseResampler* with,
                                                                     std::int64_t length, std::int64_t rate) const
{
    // One response's buffers, which the copies of the source share: each response is valid until the
    // next is asked for.
    struct Scratch
    {
        std::vector<double> stored;
        std::vector<double> resampled;
        std::vector<double> response;
    };
    auto scratch = std::make_shared<Scratch>();
    scratch->stored.resize(static_cast<std::size_t>(tables->responseLength));
    if (rate == setRate || with == nullptr)
        return [this, scratch](std::size_t i)
        {
            tables->copyAligned(static_cast<std::int64_t>(i / 2), i % 2, scratch->stored.data());
            return static_cast<const double*>(scratch->stored.data());
        };
    scratch->response.resize(static_cast<std::size_t>(length));
    return [this, with, length, rate, scratch](std::size_t i)
    {
        const auto record = static_cast<std::int64_t>(i / 2);
        tables->copyAligned(record, i % 2, scratch->stored.data());
        resampleResponse(*with, length, rate, scratch->stored.data(), record, i % 2, scratch->resampled,
                         scratch->response.data());
        return static_cast<const double*>(scratch->response.data());
    };
}

std::function<const double*(std::size_t)> HrtfUtility::resampledResponses() const
{
    return alignedSource(resampler.get(), getResponseLength(), sampleRate);
}

void HrtfUtility::prepareAhead(std::int64_t rate, std::int64_t blockSize)
{
    if (rate <= 0 || blockSize <= 0)
        return;
    const std::int64_t length = getImpulseResponseLength(rate);
    const std::size_t count = 2 * tables->getRecordCount();
    // The renderers' convolvers take blends without delays: the ears' inputs are delayed instead.
    const auto key = PartitionedConvolver::bankKeyFor(blockSize, length, 0.0, count);
    {
        const std::lock_guard<std::mutex> lock(aheadMutex);
        const bool inUse = preparedRate == rate && sharedKey == key;
        const bool waiting = ahead != nullptr && ahead->rate == rate && ahead->key == key;
        if (inUse || waiting)
            return;
    }

    // Made without a lock: prepare and the renderers only ever see it once it is whole.
    auto made = std::make_unique<Ahead>();
    made->rate = rate;
    made->key = key;
    if (rate != setRate)
        made->resampler = resamplerFor(rate);
    // The renderers take spectra only of responses of the length they convolve.
    const bool usable = rate != setRate || tables->responseLength == length;
    if (usable && count > 0 && length > 0)
    {
        dsp::RealFft fft;
        fft.prepare(key.fftSize);
        made->spectra =
            std::make_shared<const ResponseSpectra>(fft, key, alignedSource(made->resampler.get(), length, rate));
    }
    // The set it replaces goes once the lock is released.
    const std::lock_guard<std::mutex> lock(aheadMutex);
    std::swap(ahead, made);
}

void HrtfUtility::resampleResponse(const PolyphaseResampler& with, std::int64_t resampledCount, std::int64_t rate,
                                   const double* stored, std::int64_t record, std::size_t ear,
                                   std::vector<double>& resampled, double* out) const
{
    const std::int64_t length = tables->responseLength;
    with.resample(stored, length, resampled);
    resampled.resize(static_cast<std::size_t>(resampledCount), 0.0);

    // The resampler keeps a signal's level, so a response's sample sum, its gain at 0 Hz, grows
    // with the number of samples per second; scaling by the ratio of the sums restores it. That
    // ratio means something only when 0 Hz is a real part of the response before and after:
    // for a response whose samples (nearly) cancel it would scale by rounding noise, or by zero.
    // There the ratio of the rates, which is what a band-limited response's sums have, serves.
    double sum = 0.0, magnitude = 0.0, storedMagnitude = 0.0;
    for (const double value : resampled)
    {
        sum += value;
        magnitude += std::abs(value);
    }
    for (std::int64_t i = 0; i < length; ++i)
        storedMagnitude += std::abs(stored[i]);
    const double storedSum = tables->responseSums[static_cast<std::size_t>(record)][ear];
    const bool dcMeaningful = HrtfTables::sumTellsZeroHertzGain(sum, magnitude) &&
                              HrtfTables::sumTellsZeroHertzGain(storedSum, storedMagnitude);
    const double gain = dcMeaningful ? storedSum / sum : static_cast<double>(setRate) / static_cast<double>(rate);
    for (std::int64_t i = 0; i < resampledCount; ++i)
        out[i] = resampled[static_cast<std::size_t>(i)] * gain;
}

HrtfUtility::Blend HrtfUtility::findBlend(const Vector3D& direction) const noexcept
{
    const auto& bases = tables->inverseBases;
    std::array<double, 3> gains{};
    // The first triangle in stored order that accepts the direction wins. The locator's candidates
    // hold, in that order, every triangle that may accept it, so the first of them that does is that
    // triangle; without candidates every triangle is tried.
    std::size_t triangle = bases.size();
    std::size_t candidateCount = 0;
    const std::uint32_t* candidates = tables->locator.candidates(direction.x, direction.y, direction.z, candidateCount);
    for (std::size_t c = 0; c < candidateCount && triangle == bases.size(); ++c)
        if (candidates[c] < bases.size() && triangleAccepts(bases[candidates[c]], direction, gains))
            triangle = candidates[c];
    if (triangle == bases.size())
        for (triangle = 0; triangle < bases.size(); ++triangle)
            if (triangleAccepts(bases[triangle], direction, gains))
                break;
    if (triangle == bases.size() || getResponseLength() == 0)
    {
        // No triangle holds the direction (it is not finite, or there are no tables): silence.
        return {};
    }

    double power = 0.0;
    for (double& gain : gains)
    {
        gain = std::max(gain, 0.0);
        power += gain * gain;
    }
    const double norm = std::sqrt(power);
    std::array<double, 3> weights{};
    for (std::size_t j = 0; j < 3; ++j)
        weights[j] = norm > 0.0 ? gains[j] / norm : 0.0;
    // Without products the gains are 1.
    const auto& aligned = tables->alignedBlendProducts;
    Blend blend{tables->triangles[triangle],
                weights,
                triangle < aligned.size() ? earGainsOf(aligned[triangle], weights) : std::array<double, 2>{1.0, 1.0},
                {}};
    // The onsets blend with the shares the direction gives each vertex, so that the delay runs
    // straight across a triangle and agrees on the edge it shares with the next. The earliest onset
    // is the delay filter's lookahead at every rate: every blend's delay is one the filter gives.
    const double share = gains[0] + gains[1] + gains[2];
    if (share > 0.0 && triangle < tables->triangles.size() && tables->onsets.size() == tables->getRecordCount())
        for (std::size_t ear = 0; ear < 2; ++ear)
        {
            double onset = 0.0;
            for (std::size_t j = 0; j < 3; ++j)
                onset += gains[j] * tables->onsets[static_cast<std::size_t>(blend.members[j])][ear];
            blend.delays[ear] = delayOf(onset / share, sampleRate);
        }
    // The delay filter's top octave droops by an amount that depends on the delay's fraction of a
    // sample, the same for a fraction and its complement. Both ears move later together until their
    // delays sum to a whole number of samples: their fractions then mirror each other, both ears
    // droop alike and the level difference between them is the set's. The interaural delay is kept;
    // the common delay moves by at most half a sample. From one whole sum to the next the move
    // eases over the last mirrorEase of a sample, so that a moving voice's delays glide rather
    // than step and its pitch holds.
    if (share > 0.0)
    {
        const double sum = blend.delays[0] + blend.delays[1];
        const double whole = std::floor(sum);
        const double past = (sum - whole - (1.0 - mirrorEase)) / mirrorEase;
        const double eased = past > 0.0 ? past * past * (3.0 - 2.0 * past) : 0.0;
        const double later = 0.5 * (whole + 1.0 + eased - sum);
        for (double& delay : blend.delays)
            delay += later;
    }
    return blend;
}

HrtfUtility::MeasuredBlend HrtfUtility::findMeasuredBlend(const Vector3D& direction) const
{
    MeasuredBlend measured{findBlend(direction), {}};
    if (!measured.isSilent())
        measured.earGains = earGainsOf(tables->getMeasuredBlendProducts(measured.members), measured.weights);
    return measured;
}

void HrtfUtility::getImpulseResponses(const Vector3D& direction, std::vector<double>& left,
                                      std::vector<double>& right) const
{
    const auto length = static_cast<std::size_t>(getResponseLength());
    left.assign(length, 0.0);
    right.assign(length, 0.0);
    const MeasuredBlend blend = findMeasuredBlend(direction);
    if (blend.isSilent())
        return;
    std::vector<double> response;
    for (std::size_t ear = 0; ear < 2; ++ear)
    {
        std::vector<double>& out = ear == 0 ? left : right;
        const auto weights = blend.forEar(ear).weights;
        for (std::size_t j = 0; j < 3; ++j)
        {
            getResponse(blend.members[j], ear, response);
            for (std::size_t i = 0; i < length; ++i)
                out[i] += weights[j] * response[i];
        }
    }
}

double HrtfUtility::samplesPerSetSample(std::int64_t rate) const noexcept
{
    return setRate > 0 ? static_cast<double>(rate) / static_cast<double>(setRate) : 0.0;
}

double HrtfUtility::getLongestDelay() const noexcept
{
    return longestDelayAt(sampleRate);
}

double HrtfUtility::delayOf(double onset, std::int64_t rate) const noexcept
{
    return (onset - tables->alignedOnset) * samplesPerSetSample(rate) + FractionalDelay::lookahead;
}

double HrtfUtility::longestDelayAt(std::int64_t rate) const noexcept
{
    double latest = tables->alignedOnset;
    for (const auto& onset : tables->onsets)
        latest = std::max({latest, onset[0], onset[1]});
    // Half a sample more for the move that mirrors the ears' fractions (findBlend).
    return delayOf(latest, rate) + 0.5;
}

double HrtfUtility::getDelayLimit(std::int64_t rate) const noexcept
{
    return std::max(longestDelayAt(rate), static_cast<double>(FractionalDelay::lookahead));
}

void HrtfUtility::getAlignedResponse(std::int64_t record, std::size_t ear, std::vector<double>& response) const
{
    std::vector<double> stored(static_cast<std::size_t>(tables->responseLength));
    tables->copyAligned(record, ear, stored.data());
    responseAtRate(stored.data(), record, ear, response);
}

void HrtfUtility::getResponse(std::int64_t record, std::size_t ear, std::vector<double>& response) const
{
    responseAtRate(tables->getResponse(record, ear).data(), record, ear, response);
}

void HrtfUtility::responseAtRate(const double* stored, std::int64_t record, std::size_t ear,
                                 std::vector<double>& response) const
{
    if (usesStoredResponses())
    {
        response.assign(stored, stored + tables->responseLength);
        return;
    }
    response.assign(static_cast<std::size_t>(resampledLength), 0.0);
    if (resampler == nullptr || tables->responseLength == 0 || resampledLength == 0)
        return;
    std::vector<double> resampled;
    resampleResponse(*resampler, resampledLength, sampleRate, stored, record, ear, resampled, response.data());
}

std::shared_ptr<const ResponseSpectra>
HrtfUtility::shareSpectra(const ResponseSpectra::Key& key,
                          const std::function<std::shared_ptr<const ResponseSpectra>()>& make)
{
    if (sharedSpectra == nullptr || sharedSpectra->getKey() != key)
    {
        // Let go of another layout's spectra before making new ones: they go as soon as the last
        // bank that reads them does.
        keepSpectra(nullptr);
        keepSpectra(make());
    }
    return sharedSpectra;
}

void HrtfUtility::keepSpectra(std::shared_ptr<const ResponseSpectra> spectra)
{
    sharedSpectra = std::move(spectra);
    const std::lock_guard<std::mutex> lock(aheadMutex);
    sharedKey = sharedSpectra != nullptr ? sharedSpectra->getKey() : ResponseSpectra::Key{};
}

std::size_t HrtfUtility::getBytes() const
{
    std::size_t bytes = sharedSpectra != nullptr ? sharedSpectra->getBytes() : 0;
    const std::lock_guard<std::mutex> lock(aheadMutex);
    if (ahead != nullptr && ahead->spectra != nullptr)
        bytes += ahead->spectra->getBytes();
    return bytes;
}

} // namespace bv::plugin::audio::render
