/*
 * Pins the parameter table and the list of render formats to values written out here, so that a
 * changed range, default, name, text or order shows up as a failure. The expected rows are built
 * in table order and compared with the table index by index, each range, display and knob style
 * with its own fields or address. Further tests go through a ParameterValueConverter made from a
 * row, to check the curves and texts a host gets to see. The last one checks the order and
 * numbering of the formats.
 */
#include "bv/plugin/gui/KnobStyles.h"
#include "bv/plugin/parameter/ParameterDisplay.h"
#include "bv/plugin/parameter/ParameterInfo.h"
#include "bv/plugin/parameter/ParameterRange.h"
#include "bv/plugin/parameter/ParameterValueConverter.h"
#include "bv/velmora/plugin/ParameterTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace bv::velmora::plugin;
using bv::plugin::gui::KnobStyle;
using bv::plugin::parameter::ParameterKind;
using bv::plugin::parameter::ParameterValueConverter;

namespace
{
// Lets a row name its knob style by a plain value; styleOf turns it into the object to compare
// with.
enum class Style
{
    output,
    mix,
    detune,
    voiceCount,
    voice
};

// The table's style pointer is compared with this address and not with the contents behind it, so
// each of these functions has to return the same object on every call.
const KnobStyle* styleOf(Style style)
{
    switch (style)
    {
    case Style::output:
        return &bv::plugin::gui::outputKnobStyle();
    case Style::mix:
        return &bv::plugin::gui::mixKnobStyle();
    case Style::detune:
        return &bv::plugin::gui::detuneKnobStyle();
    case Style::voiceCount:
        return &bv::plugin::gui::voiceCountKnobStyle();
    case Style::voice:
        // Leaves the switch for the return below it, so the function returns a style on every
        // path.
        break;
    }
    return &bv::plugin::gui::voiceKnobStyle();
}

struct Row
{
    std::string id;
    std::string name;
    // The enumerator's number, compared after a cast; reordering ParameterKind therefore fails the
    // test as well.
    int kind;
    double minimum;
    double maximum;
    double defaultValue;
    std::vector<double> breakpoint; // empty, or {normalised, value}
    std::string helpTitle;
    Style style;
};

// Ten rows for the whole plug-in, then three for each of the eight slots: 10 + 8 * 3 = 34. The
// order is the parameter index, which other code uses as a plain number, so a new row in the
// middle would shift all the rows after it.
std::vector<Row> expectedRows()
{
    std::vector<Row> rows{
        {"gain", "Output", 0, -200, 12, 0, {}, "Output", Style::output},
        {"input_gain", "Input", 1, -200, 12, 0, {}, "Input", Style::mix},
        {"voices_gain", "Voices", 1, -200, 12, 0, {}, "Voices", Style::mix},
        {"detune", "Detune", 5, 0, 12, 0.2, {0.8, 1.0}, "Detune", Style::detune},
        {"voice_count", "Voices Nr.", 5, 0, 100, 8, {}, "Voices Nr.", Style::voiceCount},
        {"delay", "Delay Range", 5, 0, 1000, 100, {0.5, 200}, "Delay Range", Style::voice},
        {"grain_size", "Grain Size", 5, 200, 1000, 200, {0.5, 300}, "Grain Size", Style::voice},
        {"dynamic_range", "Dynamic Range", 5, 0, 60, 6, {}, "Dynamic Range", Style::voice},
        {"voices_divergence", "Position Divergence", 5, 0, 100, 30, {}, "Position Divergence", Style::voice},
        {"voice_speed", "Voice Speed", 5, 0, 1000, 45, {0.5, 90}, "Voice Speed", Style::voice},
    };
    // Slots count from 1 in ids and names. Slot 1 takes the indices 10 to 12 and slot 8 the
    // indices 31 to 33.
    for (int slot = 1; slot <= 8; ++slot)
    {
        const std::string prefix = "slot" + std::to_string(slot);
        const std::string label = "Slot " + std::to_string(slot);
        // The name carries the slot's number but the help title does not, because the slots share
        // one display record.
        rows.push_back({prefix + "_pitch", label + " Pitch", 5, -24, 24, 0, {}, "Slot Pitch", Style::mix});
        rows.push_back(
            {prefix + "_voice_count", label + " Voices Nr.", 5, 0, 25, 1, {}, "Slot Voices Nr.", Style::mix});
        rows.push_back({prefix + "_volume", label + " Gain", 1, -200, 12, 0, {}, "Slot Gain", Style::mix});
    }
    return rows;
}

// Range and display come from the same row, so the curve and the text of a converter belong to one
// parameter.
ParameterValueConverter converterOf(ParameterId id)
{
    const auto& row = parameterRow(id);
    return ParameterValueConverter(row.range, row.display);
}
} // namespace

TEST(ParameterTable, RowsAsTheProductDefinesThem)
{
    const auto& table = parameterInfoCollections();
    const auto expected = expectedRows();
    // These stop the test on a mismatch, because the loop below reads both lists with one index.
    ASSERT_EQ(table.size(), 34u);
    ASSERT_EQ(expected.size(), 34u);
    for (std::size_t i = 0; i < table.size(); ++i)
    {
        const auto& row = table[i];
        const auto& want = expected[i];
        // The pointers are asserted, not just expected: the checks that follow dereference them.
        ASSERT_NE(row.info, nullptr);
        ASSERT_NE(row.range, nullptr);
        ASSERT_NE(row.display, nullptr);
        // A row knows its own position, and it has to agree with where it stands in the table.
        EXPECT_EQ(row.info->index, static_cast<int64_t>(i));
        EXPECT_EQ(row.info->id, want.id) << i;
        EXPECT_EQ(row.info->name, want.name) << i;
        EXPECT_EQ(static_cast<int>(row.range->kind), want.kind) << want.id;
        EXPECT_EQ(row.range->minimum, want.minimum) << want.id;
        EXPECT_EQ(row.range->maximum, want.maximum) << want.id;
        EXPECT_EQ(row.range->defaultValue, want.defaultValue) << want.id;
        // Grain size is the one row with a meta value other than 0, and the comparison checks both
        // directions: that it has one and that the others do not.
        EXPECT_EQ(row.range->meta != 0, want.id == "grain_size") << want.id;
        // A range without a bend has empty breakpoint lists; one with a bend has exactly one entry
        // in each, the position first and the value at it second.
        if (want.breakpoint.empty())
        {
            EXPECT_TRUE(row.range->normalisedBreakpoints.empty()) << want.id;
            EXPECT_TRUE(row.range->valueBreakpoints.empty()) << want.id;
        }
        else
        {
            EXPECT_EQ(row.range->normalisedBreakpoints, std::vector<double>{want.breakpoint[0]}) << want.id;
            EXPECT_EQ(row.range->valueBreakpoints, std::vector<double>{want.breakpoint[1]}) << want.id;
        }
        // The title ends at the first two commas. Comparing two characters more than the title
        // catches a longer title that merely begins the same way: for Output the first 8
        // characters must be Output followed by both commas.
        EXPECT_EQ(std::string(row.display->helpText).substr(0, want.helpTitle.size() + 2), want.helpTitle + ",,")
            << want.id;
        EXPECT_EQ(row.knobStyle, styleOf(want.style)) << want.id;
    }
}

// Detune has two segments, one unit below the switch from cents to steps and one above it; the
// other rows have one. An empty unit means the text is the bare number. Slot 3 stands in for all
// slots.
TEST(ParameterTable, DisplayDefinitions)
{
    struct Case
    {
        ParameterId id;
        std::string helpText;
        std::vector<std::string> units;
    };
    const Case cases[] = {
        {ParameterId::gain, "Output,,Controls the gain of the output signal", {"dB"}},
        {ParameterId::input_gain, "Input,,Controls the mix gain of the input audio", {"dB"}},
        {ParameterId::voices_gain, "Voices,,Controls the mix gain of the voices output", {"dB"}},
        {ParameterId::detune, "Detune,,Controls the detune range of each grain", {"C E N T S", "S T E P S"}},
        {ParameterId::voice_count, "Voices Nr.,,Controls the amount of voices generated", {""}},
        {ParameterId::delay, "Delay Range,,Controls the delay range applied to each grain", {"ms"}},
        {ParameterId::grain_size, "Grain Size,,Controls the duration range of each grain", {"ms"}},
        {ParameterId::dynamic_range,
         "Dynamic Range,,Controls the dynamic range in which voices can differ from the original audio",
         {"dB"}},
        {ParameterId::voices_divergence,
         "Position Divergence,,Controls how far voices can spawn from the original position",
         {"%"}},
        {ParameterId::voice_speed, "Voice Speed,,Controls the movement speed of all voices", {"deg/s"}},
        {ParameterId::slot3_pitch, "Slot Pitch,,Controls this slot pitch shift", {""}},
        {ParameterId::slot3_voice_count, "Slot Voices Nr.,,Controls this slot voice count", {""}},
        {ParameterId::slot3_volume, "Slot Gain,,Controls this slot mix volume", {"dB"}},
    };
    for (const auto& c : cases)
    {
        const auto& display = *parameterRow(c.id).display;
        EXPECT_EQ(display.helpText, c.helpText);
        // Asserted so that the loop cannot read past the end of a shorter list of segments.
        ASSERT_EQ(display.segments.size(), c.units.size()) << c.helpText;
        for (std::size_t i = 0; i < c.units.size(); ++i)
            EXPECT_EQ(display.segments[i].unit, c.units[i]) << c.helpText;
    }
    // Rows of one kind share their records.
    EXPECT_EQ(parameterRow(ParameterId::slot1_volume).range, parameterRow(ParameterId::slot8_volume).range);
    // The addresses are compared, so equal copies would not pass. A change to one slot's record is
    // a change to all eight.
    EXPECT_EQ(parameterRow(ParameterId::slot1_pitch).display, parameterRow(ParameterId::slot8_pitch).display);
}

// A breakpoint splits a curve into two straight pieces. Detune has its bend at 0.8 with the value
// 1: 0.2 gives 0.2 / 0.8 = 0.25 steps, shown as 25.0 cents, and 0.9 is halfway from 1 to 12, so
// 6.5. Voice speed at 0.75 is halfway from 90 to 1000, which is 545. Slot pitch has no bend: -24 +
// 0.25 * 48 = -12.
TEST(ParameterTable, TextsAndCurvesOfTheRows)
{
    struct Case
    {
        ParameterId id;
        double normalised;
        double value;
        std::string text; // host text with its unit
    };
    const Case cases[] = {
        {ParameterId::detune, 0.2, 0.25, "25.0 C E N T S"},  {ParameterId::detune, 0.4, 0.5, "50.0 C E N T S"},
        {ParameterId::detune, 0.8, 1.0, "1.00 S T E P S"},   {ParameterId::detune, 0.9, 6.5, "6.50 S T E P S"},
        {ParameterId::voice_speed, 0.5, 90.0, "90.0 deg/s"}, {ParameterId::voice_speed, 0.75, 545.0, "545.0 deg/s"},
        {ParameterId::grain_size, 0.0, 200.0, "200 ms"},     {ParameterId::grain_size, 0.75, 650.0, "650 ms"},
        {ParameterId::delay, 0.5, 200.0, "200 ms"},          {ParameterId::voice_count, 0.08, 8.0, "8"},
        {ParameterId::slot2_pitch, 0.25, -12.0, "-12"},      {ParameterId::voices_divergence, 0.3, 30.0, "30.0 %"},
        {ParameterId::gain, 0.0, -200.0, "- inf dB"},        {ParameterId::slot5_volume, 1.0, 12.0, "12.0 dB"},
    };
    for (const auto& c : cases)
    {
        const auto converter = converterOf(c.id);
        EXPECT_NEAR(converter.toValue(c.normalised), c.value, 1e-9) << c.text;
        // The bottom of a gain range is the number -200 but reads as minus infinity, so the text
        // cannot be turned back into the value by reading digits.
        EXPECT_EQ(converter.toTextWithUnit(c.normalised), c.text);
    }
    const auto gain = converterOf(ParameterId::gain);
    // The gain curve is not a straight line: 0 dB in a linear range from -200 to 12 would lie at
    // 200 / 212, about 0.943.
    EXPECT_NEAR(gain.getDefaultNormalised(), 0.733920, 1e-6);
    EXPECT_EQ(gain.toTextWithUnit(gain.getDefaultNormalised()), "0.0 dB");
    EXPECT_EQ(converterOf(ParameterId::voice_count).getDefaultValue(), 8.0);
    EXPECT_EQ(converterOf(ParameterId::grain_size).toValue(0.0), 200.0);
}

TEST(SupportedRenderFormats, ListsInTheProductsOrder)
{
    using bv::plugin::audio::render::FormatType;
    using bv::plugin::audio::render::getRenderFormatChannelCount;
    // Two lists and no more; the lookups with at() below throw if either of the two types is
    // missing.
    const auto& formats = supportedRenderFormats();
    ASSERT_EQ(formats.size(), 2u);

    std::vector<int> channelBased;
    for (const auto format : formats.at(FormatType::ChannelBased))
        channelBased.push_back(static_cast<int>(format));
    // Compared as integers, so the numbering of the enumerators is pinned along with their order.
    EXPECT_EQ(channelBased, (std::vector<int>{3,  4,  5,  6,  2,  28, 29, 31, 30, 7,  8,  32, 9,  33, 10, 34, 14,
                                              11, 35, 15, 12, 36, 19, 18, 13, 37, 20, 16, 38, 17, 39, 40, 41, 21}));

    std::vector<int> ambisonic;
    for (const auto format : formats.at(FormatType::Ambisonic))
        ambisonic.push_back(static_cast<int>(format));
    EXPECT_EQ(ambisonic, (std::vector<int>{22, 23, 24, 25, 26, 27}));

    // Equal counts are allowed, so only a step down fails. The list may be extended, but a format
    // has to go in among those with its number of channels.
    int64_t previous = 0;
    for (const auto format : formats.at(FormatType::ChannelBased))
    {
        const int64_t channels = getRenderFormatChannelCount(format, false);
        EXPECT_GE(channels, previous) << static_cast<int>(format);
        previous = channels;
    }
}
