#pragma once

#include "bv/plugin/wrapper/BvPluginProcessor.h"
#include "bv/velmora/audio/PluginMode.h"
#include "bv/velmora/plugin/ParameterId.h"
#include "bv/velmora/plugin/VelmoraPreset.h"

#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bv::velmora::audio
{
class VelmoraFX;
}

namespace bv::velmora::plugin
{
// The product's processor core: the framework's core with the voice effect in place of the plain
// one, the mute and solo flags of the eight Multipitch slots and the parameter choices of the two XY
// pads. It captures and applies the product's preset for the host state, the preset files and the
// default preset, which it writes on first start.
//
// Threads:
// - message thread: construction, slot and pad operations (the editor), the base's glide timer.
// - any thread but the audio thread: presets and the host state. Each entry (captureState,
//   applyPreset, getState, setState, savePresetToFile, loadDefaultPreset, activateSlot) takes the
//   base's state lock once; the host hears of the parameters, the editor of the zoom and the disk of
//   a preset only after it is released. The pad choices are atomics, so the editor reads them while
//   a host sets a state elsewhere.
// - audio thread: process, updateSmoothers and the transport hooks; prepare where the host
//   prepares. The slot flags are atomics the audio thread reads once per block.
class VelmoraPluginProcessor : public bv::plugin::wrapper::BvPluginProcessor
{
public:
    static constexpr std::string_view currentVersionText = "1.0.0";
    // The product as the maker's version file names it.
    static constexpr std::string_view productIdentifier = "velmora";
    static constexpr int slotCount = 8;
    // The slot and dry gains of a muted or silenced slot.
    static constexpr double silentDecibels = -200.0;
    static constexpr int64_t voiceSources = 200;

    VelmoraPluginProcessor(const std::string& name, bv::plugin::Architecture architecture, bv::plugin::Host host,
                           gsl::not_null<const SupportedFormatMap*> supportedFormats,
                           gsl::not_null<const ParameterTable*> parameterTable);
    ~VelmoraPluginProcessor() override;

    // Ends the process when the effect is not the voice effect (it always is after construction).
    audio::VelmoraFX& getVelmoraFX();
    const audio::VelmoraFX& getVelmoraFX() const;

    using BvPluginProcessor::getParameter;
    bv::plugin::parameter::Parameter* getParameter(ParameterId id) const;

    // Mode Detune selects the Detune pad, any other mode the Multipitch pad.
    std::optional<int64_t> getPadXParameter(audio::PluginMode mode) const;
    std::optional<int64_t> getPadYParameter(audio::PluginMode mode) const;
    void setPadXParameter(std::optional<int64_t> index, audio::PluginMode mode);
    void setPadYParameter(std::optional<int64_t> index, audio::PluginMode mode);

    // Slots are 0..7; another slot reads false and is not changed.
    bool isSlotMuted(int slot) const;
    void setSlotMuted(int slot, bool muted);
    bool isSlotSoloed(int slot) const;
    void setSlotSoloed(int slot, bool soloed);
    bool isAnySlotSoloed() const;
    // Disables the slot and clears its mute and solo.
    void clearSlot(int slot);
    // The slot's pitch, voice count and gain at their defaults (with host notification), then enabled.
    void activateSlot(int slot);

    // Rounded values (halves away from zero).
    int64_t getVoiceCount() const;
    int64_t getSlotPitch(int slot) const;
    int64_t getSlotVoiceCount(int slot) const;

    VelmoraPreset captureState() const;
    using BvPluginProcessor::matchesPreset;
    bool matchesPreset(const VelmoraPreset& preset) const;
    // Bypass, flags, pad choices, slots and formats at once, the parameters at once or by 0.4 s
    // glides.
    using BvPluginProcessor::applyPreset;
    void applyPreset(const VelmoraPreset& preset, PresetTransition transition);
    // The longest the voices can still sound once the input stops, from the settings: the delay
    // range, the grain length read at the highest pitch the settings reach (reverse grains read a
    // whole grain further back), the grain windows and the renderers' own responses. Any thread.
    double getTailSeconds() const override;

    void prepare(PositiveValue sampleRate, PositiveValue blockSize, int64_t numInputs, int64_t numOutputs,
                 std::optional<int64_t> sourceCount) override;
    void process(const AudioBufferView& block) override;
    void transportStarted() override;
    void transportJumped(bool backwards) override;
    std::vector<uint8_t> getState() override;
    void savePresetToFile(const std::string& path) override;
    void loadDefaultPreset() override;
    void setState(const std::vector<uint8_t>& state) override;
    void updateSmoothers(bool immediate) override;

private:
    double valueOf(ParameterId id) const;
    VelmoraPreset captureStateLocked(const StateLock& lock) const;
    void applyVelmoraPresetLocked(StateChange& change, const VelmoraPreset& preset, PresetTransition transition);
    // The value a state reports: a glide's target while one runs.
    double settledValueLocked(const StateLock& lock, ParameterId id) const;
    void moveLocked(StateChange& change, ParameterId id, double value, PresetTransition transition);
    static std::optional<int64_t> unpackPad(int64_t stored);
    static int64_t packPad(std::optional<int64_t> index);
    static bool isSlot(int slot) { return slot >= 0 && slot < slotCount; }

    std::array<std::atomic<bool>, slotCount> slotMutes{};
    std::array<std::atomic<bool>, slotCount> slotSolos{};
    // A pad without a parameter holds noPadParameter.
    static constexpr int64_t noPadParameter = INT64_MIN;
    std::atomic<int64_t> detunePadX{toIndex(ParameterId::detune)};
    std::atomic<int64_t> detunePadY{toIndex(ParameterId::voice_count)};
    std::atomic<int64_t> multipitchPadX{toIndex(ParameterId::detune)};
    std::atomic<int64_t> multipitchPadY{toIndex(ParameterId::slot1_voice_count)};
};
} // namespace bv::velmora::plugin
