/*
 * Builds the parameter rows and the render format map once and hands out references to them. Each
 * row ties together pointers to a name entry, a range, a display definition and a knob style, so
 * the objects behind them must stay in place as long as the rows do. The rows are found by
 * position, which makes the order in which they are built part of the contract with ParameterId.
 * Loading the library triggers the first call of both table getters, and later calls return the
 * same objects.
 */
#include "bv/velmora/plugin/ParameterTable.h"

#include "bv/plugin/gui/KnobStyles.h"
#include "bv/plugin/parameter/ParameterDisplay.h"
#include "bv/plugin/parameter/ParameterInfo.h"
#include "bv/plugin/parameter/ParameterRange.h"

#include <array>
#include <cstddef>

namespace bv::velmora::plugin
{
namespace
{
using bv::plugin::audio::render::FormatType;
using bv::plugin::audio::render::RenderFormat;
using bv::plugin::audio::render::SupportedFormatMap;
using bv::plugin::gui::KnobStyle;
using bv::plugin::parameter::ParameterDisplay;
using bv::plugin::parameter::ParameterKind;
using bv::plugin::parameter::ParameterRange;
using bv::plugin::wrapper::ParameterInfo;
using bv::plugin::wrapper::ParameterInfoCollection;

// Entry i must describe parameter i: buildRows picks entries by ParameterId, and the number in the
// first field repeats that position. The array has static storage, so the rows can keep pointers
// into it.
constexpr std::array<ParameterInfo, parameterCount> infos{{
    {0, "gain", "Output"},
    {1, "input_gain", "Input"},
    {2, "voices_gain", "Voices"},
    {3, "detune", "Detune"},
    {4, "voice_count", "Voices Nr."},
    {5, "delay", "Delay Range"},
    {6, "grain_size", "Grain Size"},
    {7, "dynamic_range", "Dynamic Range"},
    {8, "voices_divergence", "Position Divergence"},
    {9, "voice_speed", "Voice Speed"},
    {10, "slot1_pitch", "Slot 1 Pitch"},
    {11, "slot1_voice_count", "Slot 1 Voices Nr."},
    {12, "slot1_volume", "Slot 1 Gain"},
    {13, "slot2_pitch", "Slot 2 Pitch"},
    {14, "slot2_voice_count", "Slot 2 Voices Nr."},
    {15, "slot2_volume", "Slot 2 Gain"},
    {16, "slot3_pitch", "Slot 3 Pitch"},
    {17, "slot3_voice_count", "Slot 3 Voices Nr."},
    {18, "slot3_volume", "Slot 3 Gain"},
    {19, "slot4_pitch", "Slot 4 Pitch"},
    {20, "slot4_voice_count", "Slot 4 Voices Nr."},
    {21, "slot4_volume", "Slot 4 Gain"},
    {22, "slot5_pitch", "Slot 5 Pitch"},
    {23, "slot5_voice_count", "Slot 5 Voices Nr."},
    {24, "slot5_volume", "Slot 5 Gain"},
    {25, "slot6_pitch", "Slot 6 Pitch"},
    {26, "slot6_voice_count", "Slot 6 Voices Nr."},
    {27, "slot6_volume", "Slot 6 Gain"},
    {28, "slot7_pitch", "Slot 7 Pitch"},
    {29, "slot7_voice_count", "Slot 7 Voices Nr."},
    {30, "slot7_volume", "Slot 7 Gain"},
    {31, "slot8_pitch", "Slot 8 Pitch"},
    {32, "slot8_voice_count", "Slot 8 Voices Nr."},
    {33, "slot8_volume", "Slot 8 Gain"},
}};

// The records the rows point to; several rows share one.
struct Records
{
    // The 13 display definitions.
    ParameterDisplay output{{{-200.0, 1.0, 1, "dB"}}, "Output,,Controls the gain of the output signal"};
    ParameterDisplay input{{{-200.0, 1.0, 1, "dB"}}, "Input,,Controls the mix gain of the input audio"};
    ParameterDisplay voices{{{-200.0, 1.0, 1, "dB"}}, "Voices,,Controls the mix gain of the voices output"};
    // The one display with two entries: CENTS with a factor of 100.0 and STEPS with 1.0.
    ParameterDisplay detune{{{0.0, 100.0, 1, "C E N T S"}, {1.0, 1.0, 2, "S T E P S"}},
                            "Detune,,Controls the detune range of each grain"};
    ParameterDisplay voiceCount{{{0.0, 1.0, 0, {}}}, "Voices Nr.,,Controls the amount of voices generated"};
    ParameterDisplay delayRange{{{0.0, 1.0, 0, "ms"}}, "Delay Range,,Controls the delay range applied to each grain"};
    ParameterDisplay grainSize{{{0.0, 1.0, 0, "ms"}}, "Grain Size,,Controls the duration range of each grain"};
    ParameterDisplay dynamicRange{
        {{0.0, 1.0, 1, "dB"}},
        "Dynamic Range,,Controls the dynamic range in which voices can differ from the original audio"};
    ParameterDisplay voiceSpeed{{{0.0, 1.0, 1, "deg/s"}}, "Voice Speed,,Controls the movement speed of all voices"};
    ParameterDisplay positionDivergence{
        {{0.0, 1.0, 1, "%"}}, "Position Divergence,,Controls how far voices can spawn from the original position"};
    // Shared by the eight slots, so the text names no slot number; that comes from the name
    // entries, such as "Slot 3 Pitch".
    ParameterDisplay slotPitch{{{-24.0, 1.0, 0, {}}}, "Slot Pitch,,Controls this slot pitch shift"};
    ParameterDisplay slotVoiceCount{{{0.0, 1.0, 0, {}}}, "Slot Voices Nr.,,Controls this slot voice count"};
    ParameterDisplay slotGain{{{-200.0, 1.0, 1, "dB"}}, "Slot Gain,,Controls this slot mix volume"};

    // The ranges, with the four breakpoint pairs.
    ParameterRange outputGain{ParameterKind::MainGain, 0, -200.0, 12.0, 0.0, {}, {}};
    // Serves ten parameters: the input gain, the voices gain and the eight slot gains. A change
    // here reaches them all.
    ParameterRange mixGain{ParameterKind::Gain, 0, -200.0, 12.0, 0.0, {}, {}};
    // The breakpoint pairs 0.8 with 1.0, which is also the first number of the STEPS entry in the
    // detune display.
    ParameterRange detuneRange{ParameterKind::Plain, 0, 0.0, 12.0, 0.2, {0.8}, {1.0}};
    ParameterRange voiceCountRange{ParameterKind::Plain, 0, 0.0, 100.0, 8.0, {}, {}};
    // In milliseconds, like the grain size below. The processor divides by 1000 for presets and
    // for the tail, so the default of 100.0 is stored as 0.1 seconds.
    ParameterRange delayRangeRange{ParameterKind::Plain, 0, 0.0, 1000.0, 100.0, {0.5}, {200.0}};
    // The only meta parameter: the host must not treat a grain-size change as an automation target.
    ParameterRange grainSizeRange{ParameterKind::Plain, 1, 200.0, 1000.0, 200.0, {0.5}, {300.0}};
    ParameterRange dynamicRangeRange{ParameterKind::Plain, 0, 0.0, 60.0, 6.0, {}, {}};
    ParameterRange divergenceRange{ParameterKind::Plain, 0, 0.0, 100.0, 30.0, {}, {}};
    ParameterRange voiceSpeedRange{ParameterKind::Plain, 0, 0.0, 1000.0, 45.0, {0.5}, {90.0}};
    ParameterRange slotPitchRange{ParameterKind::Plain, 0, -24.0, 24.0, 0.0, {}, {}};
    // The upper end of 25 equals particlesPerSlot in the editor, the number of dome particles that
    // belong to one slot.
    ParameterRange slotVoiceCountRange{ParameterKind::Plain, 0, 0.0, 25.0, 1.0, {}, {}};
};

// The rows keep addresses inside this object, so it must be a single instance that does not move.
// It is finished while the rows are still being built, so at unload it is destroyed after them.
const Records& records()
{
    static const Records built;
    return built;
}

std::vector<ParameterInfoCollection> buildRows()
{
    const Records& r = records();
    const KnobStyle* output = &bv::plugin::gui::outputKnobStyle();
    const KnobStyle* mix = &bv::plugin::gui::mixKnobStyle();
    const KnobStyle* detune = &bv::plugin::gui::detuneKnobStyle();
    const KnobStyle* voiceCount = &bv::plugin::gui::voiceCountKnobStyle();
    const KnobStyle* voice = &bv::plugin::gui::voiceKnobStyle();

    // The position in this list becomes the parameter's index. Swapping two lines would give a
    // parameter's row to another id, even though each line looks right by itself.
    std::vector<ParameterInfoCollection> rows{
        {&infos[0], &r.outputGain, &r.output, output},
        {&infos[1], &r.mixGain, &r.input, mix},
        {&infos[2], &r.mixGain, &r.voices, mix},
        {&infos[3], &r.detuneRange, &r.detune, detune},
        {&infos[4], &r.voiceCountRange, &r.voiceCount, voiceCount},
        {&infos[5], &r.delayRangeRange, &r.delayRange, voice},
        {&infos[6], &r.grainSizeRange, &r.grainSize, voice},
        {&infos[7], &r.dynamicRangeRange, &r.dynamicRange, voice},
        {&infos[8], &r.divergenceRange, &r.positionDivergence, voice},
        {&infos[9], &r.voiceSpeedRange, &r.voiceSpeed, voice},
    };
    // The order of the three pushes must match the 10 + 3k, 11 + 3k and 12 + 3k numbering. Slot 2
    // adds rows 16, 17 and 18, and after eight slots the table has 10 + 8 * 3 = 34 rows.
    for (int64_t slot = 0; slot < slotCount; ++slot)
    {
        rows.push_back(
            {&infos[static_cast<std::size_t>(toIndex(slotPitch(slot)))], &r.slotPitchRange, &r.slotPitch, mix});
        rows.push_back({&infos[static_cast<std::size_t>(toIndex(slotVoiceCount(slot)))], &r.slotVoiceCountRange,
                        &r.slotVoiceCount, mix});
        rows.push_back({&infos[static_cast<std::size_t>(toIndex(slotVolume(slot)))], &r.mixGain, &r.slotGain, mix});
    }
    return rows;
}

// Where formats share a channel count, the later one wins: of the 12-channel M12_0, M11_1 and
// M7_1_4 it is M7_1_4. A new format therefore has to go in by channel count and by preference.
// Ambisonic order N has (N + 1) squared channels, so that list climbs from 4 to 49.
SupportedFormatMap buildSupportedFormats()
{
    using RF = RenderFormat;
    // Channel count never decreases along the list; for two channels the plain speaker pair comes
    // last, so it is the one chosen.
    return {
        {FormatType::ChannelBased,
         {RF::XY,     RF::MS,     RF::Blumlein, RF::Binaural, RF::StereoVBAP, RF::LCR,   RF::LCRS,
          RF::M4_0,   RF::Quad,   RF::M5_0,     RF::M5_1,     RF::M5_0_2,     RF::M7_0,  RF::M5_1_2,
          RF::M7_1,   RF::M5_0_4, RF::M9_0,     RF::M7_0_2,   RF::M5_1_4,     RF::M9_1,  RF::M7_1_2,
          RF::M7_0_4, RF::M12_0,  RF::M11_1,    RF::M7_1_4,   RF::M7_0_6,     RF::M13_1, RF::M9_1_4,
          RF::M7_1_6, RF::M9_1_6, RF::M9_0_8,   RF::M9_1_8,   RF::M11_1_8,    RF::M22_2}},
        {FormatType::Ambisonic,
         {RF::AmbisonicsFirstOrder, RF::AmbisonicsSecondOrder, RF::AmbisonicsThirdOrder, RF::AmbisonicsFourthOrder,
          RF::AmbisonicsFifthOrder, RF::AmbisonicsSixthOrder}},
    };
}

// Build the tables while the library loads, before any processor exists. The function-local
// statics keep this free of any order between translation units.
[[maybe_unused]] const bool tablesBuilt = (parameterInfoCollections(), supportedRenderFormats(), true);
} // namespace

const std::vector<ParameterInfoCollection>& parameterInfoCollections()
{
    // C++ runs this initialiser once even if several threads arrive together, and it pulls in
    // records() on the way.
    static const std::vector<ParameterInfoCollection> rows = buildRows();
    return rows;
}

// There is no range check: id must be one of the 34 parameters. slotPitch(8), for example, gives
// 34, one past the last row.
const ParameterInfoCollection& parameterRow(ParameterId id)
{
    return parameterInfoCollections()[static_cast<std::size_t>(toIndex(id))];
}

const SupportedFormatMap& supportedRenderFormats()
{
    // Needs nothing from the parameter records, so the two tables can be built in either order.
    static const SupportedFormatMap formats = buildSupportedFormats();
    return formats;
}
} // namespace bv::velmora::plugin
