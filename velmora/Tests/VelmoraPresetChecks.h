#pragma once

#include "bv/core/io/SerializedNode.h"
#include "bv/plugin/audio/render/RenderFormat.h"
#include "bv/velmora/plugin/ParameterTable.h"
#include "bv/velmora/plugin/VelmoraPreset.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bv::velmora::testing
{
// The fields of a preset that hold a value the processor could not use as it is (empty when every
// value lies in its range). Shared by the unit tests and the host-state fuzz target.
inline std::vector<std::string> unusableFields(const plugin::VelmoraPreset& preset)
{
    using bv::plugin::audio::render::RenderFormat;
    std::vector<std::string> fields;
    const auto check = [&fields](bool usable, const std::string& field)
    {
        if (!usable)
            fields.push_back(field);
    };
    const auto within = [](double value, double minimum, double maximum)
    { return std::isfinite(value) && value >= minimum && value <= maximum; };
    const auto offered = [](RenderFormat format)
    { return bv::plugin::audio::render::isSupportedFormat(format, plugin::supportedRenderFormats()); };

    check(within(preset.zoom, 0.25, 4.0), "zoom");
    check(within(preset.gain, -200.0, 12.0), "gain");
    check(preset.inputFormat == RenderFormat::Mono || preset.inputFormat == RenderFormat::Stereo ||
              offered(preset.inputFormat),
          "input_format");
    check(preset.outputFormat == RenderFormat::Stereo || offered(preset.outputFormat), "output_format");
    check(within(static_cast<double>(preset.pluginMode), 0, 2), "plugin_mode");
    check(within(static_cast<double>(preset.ensemble), 0, 1), "ensemble");
    check(within(preset.inputGain, -200.0, 12.0), "input_gain");
    check(within(preset.voicesGain, -200.0, 12.0), "voices_gain");
    check(within(preset.detune, 0.0, 12.0), "detune");
    check(within(preset.grainSize, 0.2, 1.0), "grain_size");
    check(within(preset.delay, 0.0, 1.0), "delay");
    check(within(preset.dynamicRange, 0.0, 60.0), "dynamic_range");
    check(within(preset.voiceSpeed, 0.0, 1000.0), "voice_speed");
    check(within(preset.voicesDivergence, 0.0, 100.0), "voices_divergence");
    check(within(static_cast<double>(preset.voiceCount), 0, 100), "voice_count");
    for (const auto& pad :
         {preset.detunePadXParam, preset.detunePadYParam, preset.multipitchPadXParam, preset.multipitchPadYParam})
        check(!pad || within(static_cast<double>(*pad), 0, 33), "pad choice");
    check(within(static_cast<double>(preset.voiceMovement), 0, 2), "voice_movement");
    check(within(static_cast<double>(preset.grainType), 0, 2), "grain_type");
    for (std::size_t slot = 0; slot < plugin::VelmoraPreset::slotCount; ++slot)
    {
        check(within(static_cast<double>(preset.slotVoiceCounts[slot]), 0, 25), "slot_voice_counts");
        check(within(static_cast<double>(preset.slotDetunes[slot]), -24, 24), "slot_detunes");
        check(within(preset.slotGains[slot], -200.0, 12.0), "slot_gains");
    }
    return fields;
}
// The node with the first entry of the key replaced by other bytes (or left out).
inline core::io::SerializedNode withEntry(const core::io::SerializedNode& node, std::string_view key,
                                          const std::vector<std::uint8_t>* data)
{
    core::io::SerializedNode changed;
    for (const auto& entry : node.getEntries())
    {
        if (entry.matches(key, 0))
        {
            if (data != nullptr)
                changed.write(data->data(), data->size(), key, 0);
        }
        else
            changed.write(entry.getData().data(), entry.getDataSize(), entry.getName(), entry.getIndex());
    }
    return changed;
}

// A host state chunk holding the node as its preset.
inline std::vector<std::uint8_t> chunkOf(const core::io::SerializedNode& child)
{
    core::io::SerializedNode root;
    root.writeChild(std::make_unique<core::io::SerializedNode>(child), "preset", 0);
    return root.toByteVector();
}

// Numbers as the raw bytes of a node entry.
template <typename Value> inline std::vector<std::uint8_t> bytesOf(const std::vector<Value>& values)
{
    std::vector<std::uint8_t> bytes(values.size() * sizeof(Value));
    if (!bytes.empty())
        std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// One value as its raw bytes.
template <typename Value> inline std::vector<std::uint8_t> bytesOf(Value value)
{
    return bytesOf(std::vector<Value>{value});
}

// The ways a host state can be damaged in one key, for the preset tests and the processor tests:
// a key of the wrong type, a number that is no number, a key left out, a value out of range.
struct DamagedKey
{
    const char* what;
    const char* key;
    std::vector<std::uint8_t> data; // empty: the key is left out
};

inline std::vector<DamagedKey> damagedKeys()
{
    return {
        {"a name that is no text", "name", bytesOf(std::int64_t{7})},
        {"a mode of the wrong size", "plugin_mode", bytesOf(std::int32_t{2})},
        {"an input gain that is no number", "input_gain", bytesOf(std::numeric_limits<double>::quiet_NaN())},
        {"no add-bass flag", "add_bass", {}},
        {"a delay beyond the longest", "delay", bytesOf(5.0)},
        {"a mode that does not exist", "plugin_mode", bytesOf(std::int64_t{3})},
        {"no slot gains", "slot_gains", {}},
        {"no zoom", "zoom", {}},
    };
}

inline std::vector<std::uint8_t> stateWithDamagedKey(const core::io::SerializedNode& good, const DamagedKey& damage)
{
    return chunkOf(withEntry(good, damage.key, damage.data.empty() ? nullptr : &damage.data));
}
} // namespace bv::velmora::testing
