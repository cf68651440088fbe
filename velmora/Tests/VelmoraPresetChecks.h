#pragma once

#include "bv/plugin/audio/render/RenderFormat.h"
#include "bv/velmora/plugin/ParameterTable.h"
#include "bv/velmora/plugin/VelmoraPreset.h"

#include <cmath>
#include <string>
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
} // namespace bv::velmora::testing
