#pragma once

#include "bv/audio/buffers/AudioBuffer.h"
#include "bv/audio/buffers/AudioBufferView.h"
#include "bv/core/concurrency/HeldLock.h"
#include "bv/plugin/audio/render/RenderFormat.h"
#include "bv/plugin/smoothing/ValueSmoother.h"
#include "bv/plugin/wrapper/CrossfadeRamp.h"
#include "bv/plugin/wrapper/FormatSelection.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bv::plugin::audio::render
{
class HrtfUtility;
}

namespace bv::plugin::wrapper
{
class ProcessUnit;

// The signal engine the processor core drives once per block. It holds two process units that render
// the same input, and switches between them with a 0.2 s raised-cosine cross-fade whenever the input
// format, the output format or the bypass state changes: the new state goes to the idle unit, which
// fades in while the other fades out. Around that: the working buffers, the meters and the output
// gain.
//
// Threads:
// - audio thread: pushInput, render, finishBlock, setBypassed, setBlockLength, the buffer views and
//   applying a published selection. None of them locks or allocates.
// - configuration (any thread but the audio thread): prepare, setFormats, setInputFormat/
//   setOutputFormat with or without fade, setHostFormat, applyFormats without a unit, and the readers
//   of what a bus decides (getFormatRenderedFor). They take the
//   configuration mutex, one at a time (the helpers that need it held end in ...Locked and take the
//   lock as their first argument): the bus prepare records, the formats asked for and the selection
//   fitted to that bus change together, so the request a host state reads back and the formats
//   rendered never part. setFormats, the fading setters and setHostFormat may come while a block
//   runs (a host sets its state while it renders): they only publish a selection for the audio
//   thread to take up. prepare, the setters without fade and applyFormats without a unit write the
//   units themselves and come only between blocks, as the host's prepare and bus changes do.
//   makeResident and takeNotice come between blocks too, from the thread that prepared, without the
//   mutex.
// - any thread: the atomic readers (formats, bypassed, the bus formats, the prepared rate, size and
//   channel counts, peaks, clip flags), requestClipReset; on any thread but the audio thread, prepareAhead.
// The current selection (both formats and the bypass flag) is one packed atomic word, published with
// a request counter. Each writer changes only its own bits by compare-and-swap: the configuration
// writers the formats, the audio thread the bypass bit, so a bypass toggle and a format change of
// the same moment both survive. The audio thread takes a selection without a lock.
class AudioFXProcessor
{
public:
    using RenderFormat = audio::render::RenderFormat;
    using SmootherList = std::vector<std::unique_ptr<smoothing::ValueSmoother>>;

    // The configuration mutex held: the proof the configuration helpers take. Only the effect's own
    // locking entry makes one, from its own mutex.
    using ConfigurationLock = ::bv::core::concurrency::HeldLock<AudioFXProcessor>;

    static constexpr int meterCellCount = 49; // the largest format has 49 channels
    static constexpr double crossfadeSeconds = 0.2;

    // 10^(dB / 20), and exactly 0 at or below -120 dB (mute and solo aim at -200 dB): the one
    // conversion of every gain the processors ramp.
    static double decibelsToGain(double decibels);

    // Both pointers are required; the table and the list outlive this object.
    AudioFXProcessor(const audio::render::SupportedFormatMap* supportedFormats, const SmootherList* smoothers,
                     int gainParameterIndex);
    virtual ~AudioFXProcessor();

    AudioFXProcessor(const AudioFXProcessor&) = delete;
    AudioFXProcessor& operator=(const AudioFXProcessor&) = delete;

    virtual FormatSelection getFormats() const;
    // Both formats are asked for, fitted to the bus and faded to. The bypass flag is the audio
    // thread's (setBypassed): the selection's own is not read.
    virtual void setFormats(const FormatSelection& selection);
    // Sizes everything for the stream and says so; refuses a rate or block size outside the stream
    // limits (audio/StreamLimits.h: negative, or more than any machine holds), changing nothing, and
    // returns false. The one check of the limits for the effect: the units and renderers it prepares
    // assume them, and an override goes on only where the base prepared.
    virtual bool prepare(int64_t sampleRate, int64_t blockSize, int64_t inputCount, int64_t outputCount,
                         std::optional<int64_t> sourceCount = std::nullopt);
    // Configuration, after a prepare, once the host has settled on its stream (its own prepare, not a
    // bus layout it tries on the way): makes resident the memory the next blocks first write, so that
    // they take no page fault. The base has none. False where the system has no memory for it: the
    // effect then must not process until a prepare and makeResident succeed (takeNotice says why).
    virtual bool makeResident() { return true; }
    // What the last prepare or makeResident has to tell the user, once; empty when nothing.
    std::string takeNotice() { return std::exchange(notice, std::string()); }
    // Any configuration thread, without the configuration mutex, also while a block or another
    // configuration call runs: makes the binaural set for a prepare at this rate and block size
    // (HrtfUtility::prepareAhead), which that prepare then takes up instead of making it. Most of a
    // prepare at a rate not in use, it can then happen before a caller takes its locks.
    void prepareAhead(int64_t sampleRate, int64_t blockSize);
    virtual void pushInput();
    virtual void render();
    virtual void finishBlock();
    // With a unit (audio thread): that unit takes the selection. Without one (configuration): the
    // current selection and both units take the formats at once; the bypass flag and the units' bypass
    // flags stay.
    virtual void applyFormats(ProcessUnit* unit, const FormatSelection& selection);

    void setBypassed(bool bypass);
    void setInputFormat(RenderFormat format, bool crossfade);
    void setOutputFormat(RenderFormat format, bool crossfade);
    void setHostFormat(bool output, std::optional<RenderFormat> format);
    std::optional<RenderFormat> getHostFormat(bool output) const;
    // The formats the host's buses name by their speakers (a named set of three channels or more, or
    // an ambisonic set), from the bus arrangement the next prepare fits the formats to. While a bus
    // has that width its format is the one its channels carry and the one rendered on it, whatever a
    // state or the menu asked for: only the formats of the buses that name nothing are the user's.
    // Configuration, before the prepare of that arrangement.
    void setBusFormats(std::optional<RenderFormat> input, std::optional<RenderFormat> output);
    // The format the host's bus of that side names, when it names one.
    std::optional<RenderFormat> getBusFormat(bool output) const;
    // The format that side renders once asked for `asked`, the other side as it is now: `asked`
    // itself, or what the bus, its width or the input's family take instead. A menu offers only
    // the formats that render as themselves.
    RenderFormat getFormatRenderedFor(bool output, RenderFormat asked) const;
    RenderFormat getInputFormat() const { return getFormats().input; }
    RenderFormat getOutputFormat() const { return getFormats().output; }
    bool isBypassed() const { return getFormats().bypass; }
    // The formats last asked for, before they were fitted to the bus, and the current bypass flag.
    FormatSelection getRequestedFormats() const;
    int64_t getInputChannelCountOfFormat() const;
    int64_t getOutputChannelCountOfFormat() const;
    int64_t getLargestUnitInputChannelCount() const;
    int64_t getInputCount() const { return inputCount.load(); }
    int64_t getOutputCount() const { return outputCount.load(); }
    int64_t getSampleRate() const { return sampleRate.load(); }
    int64_t getPreparedBlockSize() const { return preparedBlockSize.load(); }
    int64_t getCurrentBlockLength() const;
    int64_t getPreviousBlockLength() const { return previousBlockLength; }
    void setBlockLength(int64_t length) { currentBlockLength = length; }

    ::bv::audio::buffers::AudioBufferView getWorkingBuffer();
    ::bv::audio::buffers::AudioBufferView getDryBuffer();
    const ::bv::audio::buffers::AudioBuffer& getDryBufferStorage() const { return dryBuffer; }
    void clearWorkingBuffer();

    double getPeak(bool output, int channel) const;
    bool isClipped(bool output, int channel) const;
    void requestClipReset(bool output);
    void clearClipFlags(bool output);
    void setMeterOrder(int order) { meterOrder.store(order); }
    int getMeterOrder() const { return meterOrder.load(); }

    bool isCrossfading() const { return !ramp.isFinished(); }
    bool isFullyBypassed() const;

    double getGainTarget() const;
    double getGainAfter(int64_t samples) const;

    ProcessUnit& getCurrentUnit() { return *currentUnit; }
    ProcessUnit& getNextUnit() { return *nextUnit; }
    const CrossfadeRamp& getRamp() const { return ramp; }
    const std::shared_ptr<audio::render::HrtfUtility>& getHrtfUtility() const { return hrtfUtility; }

protected:
    // A product installs its own units in place of the plain ones (construction only).
    void replaceUnits(std::unique_ptr<ProcessUnit> current, std::unique_ptr<ProcessUnit> next);
    // The units' rendering and their cross-fade: the current unit, the other one while the fade runs,
    // the cross-fade and the output gain, each unit rendered through renderUnit (a product's own
    // render of a unit's block).
    void renderUnits();
    // The sentence takeNotice gives next (configuration).
    void setNotice(std::string sentence) { notice = std::move(sentence); }
    // Renders one unit's block: the base lets the unit process; a product renders its own way.
    virtual void renderUnit(ProcessUnit& unit);
    // Fills the gain vector with the output gain for the block, 10^(dB / 20), 0 at or below -120 dB.
    void computeGainRamp(int64_t count);
    const std::vector<double>& getGainRamp() const { return gainRamp; }
    const audio::render::SupportedFormatMap& getSupportedFormats() const { return *supportedFormats; }
    const SmootherList& getSmoothers() const { return *smoothers; }

private:
    std::string notice;

    struct MeterCell
    {
        std::atomic<double> peak{0.0};
        std::atomic<bool> clipped{false};
    };

    ConfigurationLock lockConfiguration() const { return ConfigurationLock(configurationMutex); }

    static uint64_t pack(const FormatSelection& selection);
    static FormatSelection unpack(uint64_t word);
    // Helpers of the configuration calls, the configuration mutex held.
    // The bits of the mask (format bits only: the bypass bit is the audio thread's) in the current
    // selection become those of bits, the others stay, by compare-and-swap; returns the word stored.
    uint64_t replaceFormatBitsLocked(const ConfigurationLock& lock, uint64_t mask, uint64_t bits);
    // The formats become the request, and the request fitted to the bus is published.
    void requestLocked(const ConfigurationLock& lock, const FormatSelection& formats);
    // Replaces one format of the remembered request, the one prepare fits to its bus.
    void rememberRequestLocked(const ConfigurationLock& lock, bool output, RenderFormat format);
    // The request fitted to the bus prepare recorded and to the host's formats.
    FormatSelection resolveLocked(const ConfigurationLock& lock, const FormatSelection& request) const;
    // Publishes both formats for the audio thread to fade to; the bypass bit stays.
    void publishLocked(const ConfigurationLock& lock, const FormatSelection& resolved);
    // Replaces one format of the current selection without a fade.
    void storeFormatLocked(const ConfigurationLock& lock, bool output, RenderFormat format);
    // setInputFormat and setOutputFormat: one side, with or without a fade.
    void setFormat(bool output, RenderFormat format, bool crossfade);
    void measureLevels(bool output);
    void handleClipResets();

    // Fixed for the processor's life, so the editor may read them while prepare runs.
    std::array<MeterCell, meterCellCount> inputMeters;
    std::array<MeterCell, meterCellCount> outputMeters;
    std::atomic<int64_t> inputClipResetRequests{0};
    int64_t inputClipResetsHandled = 0;
    std::atomic<int64_t> outputClipResetRequests{0};
    int64_t outputClipResetsHandled = 0;
    std::atomic<int> meterOrder{0};

    std::shared_ptr<audio::render::HrtfUtility> hrtfUtility;
    std::unique_ptr<ProcessUnit> currentUnit;
    std::unique_ptr<ProcessUnit> nextUnit;

    std::atomic<int64_t> preparedBlockSize{512};
    int64_t currentBlockLength = 512;
    int64_t previousBlockLength = 512;
    std::atomic<int64_t> sampleRate{48000};
    std::atomic<int64_t> inputCount{2};
    std::atomic<int64_t> outputCount{2};
    std::optional<RenderFormat> hostInputFormat;
    std::optional<RenderFormat> hostOutputFormat;
    // The formats the buses name (setBusFormats), a format's value or -1 for a bus that names none;
    // atomic for readers without the lock (the editor's refresh).
    std::atomic<int> busInputCode{-1};
    std::atomic<int> busOutputCode{-1};

    ::bv::audio::buffers::AudioBuffer workingBuffer;
    ::bv::audio::buffers::AudioBuffer dryBuffer;
    CrossfadeRamp ramp;

    std::atomic<int64_t> formatRequests{0};
    int64_t formatsApplied = 0;
    // The current selection: what the editor and the meters read and what the audio thread fades to.
    std::atomic<uint64_t> selection;
    uint64_t lastAppliedSelection;
    // The formats last asked for, before they were fitted to the bus; prepare fits them again to the
    // bus it is given, so a state restored while the host's bus was still another one is not lost.
    std::atomic<uint64_t> requestedSelection;
    // Serialises the configuration calls; the audio thread never takes it.
    mutable std::mutex configurationMutex;

    int gainParameterIndex;
    std::vector<double> gainRamp;

    const audio::render::SupportedFormatMap* supportedFormats;
    const SmootherList* smoothers;
};
} // namespace bv::plugin::wrapper
