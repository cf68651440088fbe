#pragma once

#include "bv/plugin/wrapper/Preset.h"
#include "bv/velmora/audio/EnsembleSize.h"
#include "bv/velmora/audio/GrainType.h"
#include "bv/velmora/audio/PluginMode.h"
#include "bv/velmora/audio/VoiceMovement.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace bv::velmora::plugin
{
// The product's complete state: the framework's preset plus the mode flags, the voice parameters,
// the XY-pad choices, the voice options and the eight Multipitch slots. It is the host state chunk,
// the content of the preset files and what the editor compares the current state with.
//
// Everything read from outside (chunk or file) is range-checked against the parameter table before
// it is kept: a value out of range is a failed key, and no count from the bytes sizes anything.
//
// A plain value used on one thread at a time.
class VelmoraPreset : public bv::plugin::wrapper::Preset
{
public:
    static constexpr std::string_view fileHeader = "Velmora";
    static constexpr std::size_t slotCount = 8;

    template <typename Value> using SlotValues = std::array<Value, slotCount>;

    VelmoraPreset() = default;
    // Starts from the construction values and reads what the chunk holds (the child "preset" of the
    // flat node): a key that fails keeps its construction value, and so do the keys after it.
    // Nothing is reported.
    explicit VelmoraPreset(const std::vector<std::uint8_t>& bytes);
    // The preset of a host state chunk read whole, or nothing when the bytes do not parse, hold no
    // child "preset" or any key of it fails (missing, of another size or type, out of range): a
    // state is applied whole or not at all.
    static std::optional<VelmoraPreset> fromHostState(const std::vector<std::uint8_t>& bytes);
    VelmoraPreset(const VelmoraPreset&) = default;
    VelmoraPreset(VelmoraPreset&&) = default;
    VelmoraPreset& operator=(const VelmoraPreset&) = default;
    VelmoraPreset& operator=(VelmoraPreset&&) = default;
    ~VelmoraPreset() override = default;

    void serialize(const core::io::SerializationContext& context, core::io::SerializedNode& node) const override;
    void deserialize(const core::io::SerializationContext& context, core::io::SerializedNode& node) override;
    // The product defaults, from the parameter table; the name stays.
    void resetToDefaults() override;

    // The preset file of that name in the user preset folder; nothing when the name leaves the
    // folder or the file is missing, damaged, foreign, or any key fails.
    static std::optional<VelmoraPreset> loadFromFile(std::string_view presetName);
    // The same; when a file that is there could not be used, one sentence for the user on why
    // (otherwise empty).
    static std::optional<VelmoraPreset> loadFromFile(std::string_view presetName, std::string& problem);
    static std::optional<VelmoraPreset> loadDefault();
    static std::optional<VelmoraPreset> loadDefault(std::string& problem);
    static VelmoraPreset makeDefault();
    // Names the preset after the path and writes it with the product's header.
    bool saveToFile(std::string_view pathText);

    audio::PluginMode pluginMode = audio::PluginMode::Basic;
    audio::EnsembleSize ensemble = audio::EnsembleSize::Small;
    bool addBass = true;
    double inputGain = 0.0;  // dB
    double voicesGain = 0.0; // dB
    double detune = 0.2;     // semitones
    double grainSize = 0.2;  // seconds (the parameter shows milliseconds)
    double delay = 0.1;      // seconds (the parameter shows milliseconds)
    double dynamicRange = 6.0;
    double voiceSpeed = 45.0;       // degrees per second
    double voicesDivergence = 30.0; // percent
    int64_t voiceCount = 8;
    // Parameter indexes chosen for the XY pads' axes.
    std::optional<int64_t> detunePadXParam = 3;
    std::optional<int64_t> detunePadYParam = 4;
    std::optional<int64_t> multipitchPadXParam = 3;
    std::optional<int64_t> multipitchPadYParam = 11;
    audio::VoiceMovement voiceMovement = audio::VoiceMovement::Random;
    audio::GrainType grainType = audio::GrainType::Regular;
    bool fixDelay = true;
    SlotValues<bool> slotEnablements{true, true, false, false, false, false, false, false};
    SlotValues<bool> slotMutes{};
    SlotValues<bool> slotSolos{};
    SlotValues<int64_t> slotVoiceCounts{6, 2, 1, 1, 1, 1, 1, 1};
    SlotValues<int64_t> slotDetunes{0, -12, 0, 0, 0, 0, 0, 0}; // semitones
    SlotValues<double> slotGains{};                            // dB

protected:
    // Only the formats the product offers, plus what its format choice may fall back to for a host
    // bus: mono input, and the pan-law stereo pair on either side.
    bool acceptsFormat(bv::plugin::audio::render::RenderFormat format, bool isOutput) const override;
};
} // namespace bv::velmora::plugin
