#pragma once

#include "bv/plugin/audio/render/binaural/HrtfTables.h"
#include "bv/plugin/audio/render/binaural/PolyphaseResampler.h"
#include "bv/plugin/audio/render/binaural/ResponseBlend.h"
#include "bv/plugin/audio/render/binaural/ResponseSpectra.h"

#include <gsl/pointers>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace bv::plugin::audio::render
{
// One audio effect's view of the impulse-response set: the responses at the host's rate, and for any
// direction the blend of the responses of the three measured directions around it.
//
// Threads: prepare runs while the audio effect is prepared and nothing renders; lookups (findBlend)
// run on the audio thread and change nothing; findMeasuredBlend, getImpulseResponses, getResponse and
// getAlignedResponse,
// which allocate, serve any other thread while nothing prepares; resampledResponses, getRecordCount and
// shareSpectra serve the renderers' prepare, which follows the utility's while nothing renders. The
// binaural renderers of the effect's two process units share one utility and render one after the
// other on that thread. prepareAhead runs on any thread but the audio thread at any time, also while a block
// renders or another thread prepares: it makes its set apart and hands it over under aheadMutex,
// which nothing holds for longer than a swap and the audio thread never takes.
class HrtfUtility
{
public:
    using Vector3D = core::math::Vector3DType<double>;

    // databaseId: the catalogue entry that describes the tables' set; an unknown id throws
    // std::out_of_range.
    HrtfUtility(std::int64_t databaseId, gsl::not_null<const HrtfTables*> tables);

    // Brings the responses to sampleRate; nothing happens for the rate of the last prepare. At the
    // set's own rate the stored responses are used as they are. A negative rate writes
    // "Value must be positive" and aborts.
    void prepare(std::int64_t sampleRate);
    // Makes what prepare(sampleRate) and then the renderers' prepare for blocks of up to blockSize
    // samples would make (the aligned responses at that rate and their spectra), without touching
    // what lookups and renderers read, so that a caller may do it before it takes the locks a host's
    // state calls wait for. The next prepare takes it up if it comes for that rate and drops it
    // otherwise; nothing is made for the rate and blocks in use or already made ahead.
    void prepareAhead(std::int64_t sampleRate, std::int64_t blockSize);

    // ceil(set response length * sampleRate / set rate): 256 at 48000 Hz, 236 at 44100 Hz, 512 at
    // 96000 Hz for the embedded set. Depends only on its argument.
    std::int64_t getImpulseResponseLength(std::int64_t sampleRate) const;

    // Which responses a lookup blends: the records of a triangle's vertices (members), their
    // weights, normalised to unit power, and per ear (0 left, 1 right) the gain that makes the blend's
    // power follow the weights. Neighbouring responses are largely coherent, so the plain weighted sum
    // of two of them would be up to 3 dB louder than either, and of three up to 4.8 dB: the ear's gain
    // brings the blend's power, pink-weighted, to the weighted mean of its members' powers (the sum of
    // the squared weights times each member's power). At a measured direction it is 1. With no
    // triangle the blend is silent.
    //
    // The renderers blend the aligned responses (resampledResponses): their gains, and per ear the
    // delay in samples at the rate in use, the blend of the members' onsets less the aligned one
    // plus the delay filter's lookahead.
    struct Blend
    {
        std::array<std::int64_t, 3> members{-1, -1, -1};
        std::array<double, 3> weights{};
        std::array<double, 2> alignedGains{};
        std::array<double, 2> delays{};

        bool isSilent() const noexcept { return members[0] < 0; }
        // The blend of one ear's aligned responses, with that ear's gain for them.
        ResponseBlend forAlignedEar(std::size_t ear) const noexcept { return withGain(alignedGains[ear]); }
        // The members with their weights times gain.
        ResponseBlend withGain(double gain) const noexcept
        {
            ResponseBlend blend{members, {}};
            for (std::size_t j = 0; j < 3; ++j)
                blend.weights[j] = weights[j] * gain;
            return blend;
        }
    };
    // The same blend with the gains for the responses as measured (getResponse).
    struct MeasuredBlend : Blend
    {
        std::array<double, 2> earGains{};

        // The blend of one ear's responses, with that ear's gain in its weights.
        ResponseBlend forEar(std::size_t ear) const noexcept { return withGain(earGains[ear]); }
    };

    // The blend for direction: the first triangle (in stored order) that contains it. Silent when no
    // triangle contains it, before the first prepare and with empty tables.
    Blend findBlend(const Vector3D& direction) const noexcept;
    // findBlend's blend with the measured responses' gains, which it works out from the triangle's
    // spectra on each call (HrtfTables::getMeasuredBlendProducts). The direction's response for an ear
    // as measured is Σ forEar(ear).weights[j] · getResponse(members[j], ear).
    MeasuredBlend findMeasuredBlend(const Vector3D& direction) const;
    // The direction's responses as measured, at the rate in use: per ear the sum over
    // findMeasuredBlend's members j of forEar(ear).weights[j] · getResponse(members[j], ear). Both are
    // resized to getResponseLength(); a silent blend gives zeros. Allocates: nothing that renders
    // calls it (the renderers blend the aligned responses' spectra).
    void getImpulseResponses(const Vector3D& direction, std::vector<double>& left, std::vector<double>& right) const;
    // Record record's response for ear (0 left, 1 right) as measured, at the rate in use:
    // getResponseLength() samples into response. Nothing that renders reads it (the renderers take
    // the aligned responses), so it is resampled on each call rather than kept for every record.
    // record must be below getRecordCount().
    void getResponse(std::int64_t record, std::size_t ear, std::vector<double>& response) const;
    std::size_t getRecordCount() const noexcept { return tables->getRecordCount(); }
    // The record's aligned response (HrtfTables::alignedResponses), at the rate in use:
    // getResponseLength() samples into response. Delayed by the record's Blend::delays it has the
    // record's magnitude and, a common delay later, its timing.
    void getAlignedResponse(std::int64_t record, std::size_t ear, std::vector<double>& response) const;
    // The aligned responses at the rate in use in the renderers' bank order (record r's left at 2 r,
    // its right at 2 r + 1), made one at a time as ResponseSpectra reads them: a pointer holds until
    // the source is called again. At a rate other than the set's each is resampled on its call, so
    // that the utility keeps no resampled set of its own: what stays is the spectra (shareSpectra),
    // which keep the samples they were made of for the blends formed in time; at the set's rate they
    // are the stored ones.
    std::function<const double*(std::size_t)> resampledResponses() const;
    // The longest delay a blend can ask for, in samples at the rate in use.
    double getLongestDelay() const noexcept;
    // What a renderer's delay lines must reach at a rate: that delay, and at least the delay filter's
    // lookahead, in samples at that rate.
    double getDelayLimit(std::int64_t sampleRate) const noexcept;

    std::int64_t getSampleRate() const noexcept { return sampleRate; }
    // The length of the responses that lookups return now.
    std::int64_t getResponseLength() const noexcept;

    // The spectra of the aligned responses at the rate in use for a bank of this key: the ones made
    // for it last, or those make gives now (kept for the next request). The renderers of both process
    // units ask with the same key, so the effect holds one copy; another rate drops them.
    std::shared_ptr<const ResponseSpectra>
    shareSpectra(const ResponseSpectra::Key& key, const std::function<std::shared_ptr<const ResponseSpectra>()>& make);
    // The spectra the next request of their key is given; null when none are kept.
    const ResponseSpectra* getSharedSpectra() const noexcept { return sharedSpectra.get(); }
    // What the utility keeps: the shared spectra for the rate in use, and a set made ahead that no
    // prepare has taken up yet.
    std::size_t getBytes() const;

private:
    // The set for one rate and block size, made by prepareAhead for prepare to take up.
    struct Ahead
    {
        std::int64_t rate = 0;
        ResponseSpectra::Key key;
        std::unique_ptr<PolyphaseResampler> resampler;
        std::shared_ptr<const ResponseSpectra> spectra;
    };

    bool usesStoredResponses() const noexcept;
    double samplesPerSetSample(std::int64_t rate) const noexcept;
    // The delay of a blend of onset at rate.
    double delayOf(double onset, std::int64_t rate) const noexcept;
    double longestDelayAt(std::int64_t rate) const noexcept;
    std::unique_ptr<PolyphaseResampler> resamplerFor(std::int64_t rate) const;
    // resampledResponses at rate, length samples each, resampled by with at a rate other than the set's.
    std::function<const double*(std::size_t)> alignedSource(const PolyphaseResampler* with, std::int64_t length,
                                                            std::int64_t rate) const;
    // The stored response (measured or aligned) of record and ear at the rate in use into response.
    void responseAtRate(const double* stored, std::int64_t record, std::size_t ear,
                        std::vector<double>& response) const;
    void resampleResponse(const PolyphaseResampler& with, std::int64_t resampledCount, std::int64_t rate,
                          const double* stored, std::int64_t record, std::size_t ear, std::vector<double>& resampled,
                          double* out) const;
    // sharedSpectra, with its key told to prepareAhead.
    void keepSpectra(std::shared_ptr<const ResponseSpectra> spectra);

    std::unique_ptr<PolyphaseResampler> resampler;
    std::int64_t resampledLength = 0;
    std::int64_t sampleRate = 0;
    std::int64_t databaseId;
    std::int64_t setRate;
    std::shared_ptr<const ResponseSpectra> sharedSpectra;
    const HrtfTables* tables;

    // Between prepareAhead and the configuration calls: the set made ahead, and what prepareAhead
    // need not make again (the rate in use and the key of the spectra kept for it).
    mutable std::mutex aheadMutex;
    std::unique_ptr<Ahead> ahead;
    std::int64_t preparedRate = 0;
    ResponseSpectra::Key sharedKey;
};
} // namespace bv::plugin::audio::render
