#pragma once

#include "bv/plugin/audio/MemoryPrefaulter.h"
#include "bv/plugin/audio/PitchShiftReader.h"
#include "bv/plugin/audio/VoiceInputHistory.h"
#include "bv/plugin/parameter/ParameterInfoCollection.h"
#include "bv/plugin/wrapper/AudioFXProcessor.h"
#include "bv/velmora/audio/EnsembleSize.h"
#include "bv/velmora/audio/GrainType.h"
#include "bv/velmora/audio/PluginMode.h"
#include "bv/velmora/audio/RandomSource.h"
#include "bv/velmora/audio/Voice.h"
#include "bv/velmora/audio/VoiceDelegate.h"
#include "bv/velmora/audio/VoiceLimits.h"
#include "bv/velmora/audio/VoiceMovement.h"
#include "bv/velmora/plugin/ParameterId.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace bv::velmora::audio
{
class VelmoraProcessUnit;

// The product's audio effect: the base effect's formats, cross-fades, meters and output gain, plus the
// voice engine. Each input channel the voices read feeds its history (plain and band-limited copies);
// up to 200 voices play chains of pitch-shifted, delayed grains from them and are rendered, with one direction per
// sample, into the current unit (and the other one while a cross-fade runs). Threads:
// - audio thread: prepare (when the host prepares there), pushInput, render, reset, voiceRendered,
//   setSlotGainTarget and setHostSamplePosition (from the processor's block), the random source.
// - message thread: the mode and option setters (atomics read once per block), copyVoicePositions.
// - the voice-position snapshot is double-buffered behind an atomic state word: the writer (audio
//   thread) never locks; the reader mutex only serialises readers.
// - prepare sizes the histories, makeResident (the host's own prepare, not each bus layout it tries)
//   makes their rings resident; both on the configuration thread, between blocks.
class VelmoraFX : public ::bv::plugin::wrapper::AudioFXProcessor, public VoiceDelegate, public RandomSourceValues
{
public:
    using ParameterTable = std::vector<::bv::plugin::wrapper::ParameterInfoCollection>;
    using ParameterId = ::bv::velmora::plugin::ParameterId;

    static constexpr int voiceCount = 200;
    static constexpr int slotCount = 8;
    static constexpr int voicesPerSlot = 25;
    static constexpr int maximumRingChannels = 22;
    // The input channels a voice may read: a voice's channel counts only the channels that are not
    // LFEs (at most maximumRingChannels), but each LFE placed among them moves the channels after it
    // up by one, and a format has at most two LFEs (NHK 22.2).
    static constexpr int maximumLfeChannels = 2;
    static constexpr int maximumInputChannelsRead = maximumRingChannels + maximumLfeChannels;
    static constexpr double grainWindowSeconds = 0.075;
    // Beyond the grains: the head-related responses (5.3 ms) and a few blocks of rounding.
    static constexpr double rendererTailSeconds = 0.02;

    // 200 x (radius, azimuth, elevation).
    using VoicePositions = std::array<double, 3 * voiceCount>;

    VelmoraFX(const ::bv::plugin::audio::render::SupportedFormatMap* supportedFormats,
              const ParameterTable* parameterTable, const SmootherList* smoothers, int gainParameterIndex);
    ~VelmoraFX() override;

    // The voice engine is sized only where the base prepared (see AudioFXProcessor::prepare). The
    // histories take address space, not memory: fresh pages are the system's until makeResident.
    // False, with a notice, where the system gives no address space for them: the histories are given
    // back and the voices stay silent until a prepare succeeds.
    bool prepare(int64_t sampleRate, int64_t blockSize, int64_t inputCount, int64_t outputCount,
                 std::optional<int64_t> sourceCount = std::nullopt) override;
    // Makes every page of the histories' rings resident before it returns, once per mapping: a prepare
    // that keeps every ring where it was (a host trying bus layouts of the same width) leaves them
    // resident, and makeResident then makes no system call. Where the system populates nothing, the
    // pages are written one by one, and a notice says so once. False, with a notice, where the system
    // has no memory for them: the histories are given back, as for a failed prepare.
    bool makeResident() override;
    // Whether the histories hold memory for the voices to read (a failed prepare or makeResident gives it
    // back).
    bool hasHistories() const { return historiesHeld; }
    void pushInput() override;
    void render() override;

    void voiceRendered(int64_t voiceNumber, const double* samples, const core::math::Vector3DType<double>* directions,
                       int64_t count) override;

    // The slot gain and compensation smoothers (dB, 0.2 s), rebuilt by the product processor's prepare
    // before it takes the state lock (prepare and the audio thread alone touch them).
    // After a prepare they start at their first targets (an immediate slot gain target, the first
    // block's compensation), as the parameter smoothers do: a ramp from 0 dB would play the first
    // 0.2 s of a playback louder than the steady voices.
    void prepareSmoothers(int64_t sampleRate);
    void setSlotGainTarget(int slot, double decibels, bool immediate = false);
    const ::bv::plugin::smoothing::ValueSmoother& getSlotGainSmoother(int slot) const;
    const ::bv::plugin::smoothing::ValueSmoother& getCompensationSmoother() const { return *compensationSmoother; }

    void setHostSamplePosition(int64_t samples) { hostSamplePosition = samples; }
    // Clears the rings, stops every voice and reseeds the random source, so that a transport position
    // gives the same voices again.
    void reset();

    PluginMode getPluginMode() const { return pluginMode.load(); }
    void setPluginMode(PluginMode mode) { pluginMode.store(mode); }
    EnsembleSize getEnsemble() const { return ensemble.load(); }
    void setEnsemble(EnsembleSize value) { ensemble.store(value); }
    bool getAddBass() const { return addBass.load(); }
    void setAddBass(bool value) { addBass.store(value); }
    bool getFixDelay() const { return fixDelay.load(); }
    void setFixDelay(bool value) { fixDelay.store(value); }
    GrainType getGrainType() const { return grainType.load(); }
    void setGrainType(GrainType value) { grainType.store(value); }
    VoiceMovement getVoiceMovement() const { return voiceMovement.load(); }
    void setVoiceMovement(VoiceMovement value) { voiceMovement.store(value); }
    bool isSlotEnabled(int slot) const;
    void setSlotEnabled(int slot, bool enabled);

    // The newest complete snapshot; valid until the next call (message thread).
    const VoicePositions* copyVoicePositions();

    const std::vector<double>& getVoicesGain() const { return voicesGain; }
    const std::vector<double>& getDryGain() const { return dryGain; }
    const Voice& getVoice(int index) const { return *voices[static_cast<size_t>(index)]; }
    const std::vector<double>& getFadeInWindow() const { return fadeIn; }
    int64_t getRingLength() const { return ringLength; }
    // How long a grain can still sound once the input stops, for a delay range, a grain size and the
    // highest pitch a grain can take (semitones): a grain starting as late as it can while its read
    // still reaches the last input, plus its length. A raised grain starts further back by the input
    // it consumes beyond its length; a reverse grain reads its whole input before its start.
    static double tailSecondsFor(double delayRangeSeconds, double grainSeconds, double highestPitchSemitones,
                                 bool reverseGrains);
    // The bytes the voices' input histories hold: those of the channels a voice can read in the
    // prepared channel count, and nothing kept from a wider layout before.
    size_t getHistoryBytes() const;
    // Whether the history of an input channel is kept.
    bool keepsHistoryOf(size_t channel) const;
    // The input channels a voice can read under some input format of that many channels, as bits.
    static uint64_t channelsReadWith(int64_t inputChannels);
    // The input channel voice index reads under a format.
    static int64_t inputChannelFor(::bv::plugin::audio::render::RenderFormat format, int64_t index);

    // The values the random draws read.
    bool isBasicMode() const override { return getPluginMode() == PluginMode::Basic; }
    double currentDelayMilliseconds() const override { return currentValue(ParameterId::delay); }
    double currentDynamicRangeDecibels() const override { return currentValue(ParameterId::dynamic_range); }
    double currentDetuneSemitones() const override { return currentValue(ParameterId::detune); }
    double currentGrainSizeMilliseconds() const override { return currentValue(ParameterId::grain_size); }

    int64_t inputChannelForVoice(int64_t index) const;
    core::math::Vector3DType<double> basePositionForVoice(int64_t index) const;

protected:
    void renderUnit(::bv::plugin::wrapper::ProcessUnit& unit) override;

private:
    // A parameter's smoothed value now, its target, and its value some samples ahead; the table default
    // before the processor has built its smoothers.
    double currentValue(ParameterId id) const;
    double targetValue(ParameterId id) const;
    double valueAfter(ParameterId id, int64_t samples) const;
    double defaultValue(ParameterId id) const;
    const ::bv::plugin::smoothing::ValueSmoother* smootherFor(ParameterId id) const;

    void buildGrainWindows();
    // Gives every history's memory back and says why (a notice).
    void giveHistoriesBack(const char* reason);
    int64_t configureVoices(PluginMode mode);
    void computeGains(int64_t voicesPerChannel);
    void publishVoicePositions(int count);

    const ParameterTable* parameterTable;
    RandomSource random{this};
    // Per input channel up to the last one a voice can read, what the voices read of it; a channel
    // no voice reads (an LFE, an ambisonic input's higher orders) holds no memory.
    std::vector<::bv::plugin::audio::VoiceInputHistory> histories;
    // Makes the histories' rings resident ahead of the audio thread's writes.
    ::bv::plugin::audio::MemoryPrefaulter historyPrefaulter;
    // Whether the histories are sized for the last prepare (prepare and makeResident write it, the
    // audio thread reads it between them).
    bool historiesHeld = false;
    // Whether the notice that the pages were written one by one has been given.
    bool toldOfWrittenPages = false;
    ::bv::plugin::audio::PitchShiftReader pitchReader{maximumShiftSemitones, 2 * voiceCount};
    std::vector<core::math::Vector3DType<double>> directionsBlock;
    std::vector<double> grainBlock;
    std::vector<double> voiceBlock;
    std::vector<double> fadeIn;
    std::vector<double> fadeOut;
    double maximumDelaySeconds;
    double maximumGrainSeconds;
    std::atomic<PluginMode> pluginMode{PluginMode::Basic};
    std::vector<std::unique_ptr<Voice>> voices;
    std::array<std::atomic<bool>, slotCount> slotEnabled{};
    std::vector<std::unique_ptr<::bv::plugin::smoothing::ValueSmoother>> slotGainSmoothers;
    std::unique_ptr<::bv::plugin::smoothing::ValueSmoother> compensationSmoother;
    // Set by prepareSmoothers, cleared by the first block's compensation (prepare and process never
    // overlap).
    bool compensationFresh = true;
    std::vector<double> dryGain;
    std::vector<double> voicesGain;
    std::atomic<EnsembleSize> ensemble{EnsembleSize::Small};
    std::atomic<bool> addBass{true};
    std::atomic<VoiceMovement> voiceMovement{VoiceMovement::Random};
    std::atomic<GrainType> grainType{GrainType::Regular};
    std::atomic<bool> fixDelay{true};

    // Bit 0 selects the buffer, bit 1 is set while the writer copies, bit 2 marks an unread buffer.
    std::atomic<uint32_t> snapshotState{0};
    std::array<VoicePositions, 2> snapshotBuffers{};
    VoicePositions writerScratch{};
    std::mutex readerMutex;
    VoicePositions readerCopy{};

    bool voicesRunning = true;
    int64_t hostSamplePosition = 0;
    int64_t ringLength = 0;
    uint64_t keptChannels = 0;
};
} // namespace bv::velmora::audio
