/*
 * Checks how a parameter's real value, its normalised position from 0 to 1 and its text convert
 * into each other, and how note names convert to and from frequencies. A converter is built from
 * two records: a range, giving limits, default and curve, and a display, giving number format and
 * unit. The constant records below are shared between tests. Text is made from a normalised
 * position by way of the real value; reading text goes the other way and also takes the current
 * position, which decides the unit when the text names none.
 */
#include "bv/plugin/parameter/NoteNames.h"
#include "bv/plugin/parameter/ParameterValueConverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace parameter_value_converter_tests
{

using namespace bv::plugin::parameter;

namespace
{
// Each display segment holds the real value it starts at, the factor applied for display, the
// number of decimals and the unit.
const ParameterDisplay gainDisplay{{{-200.0, 1.0, 1, "dB"}}, "Output,,Controls the gain of the output signal"};
const ParameterRange outputGainRange{ParameterKind::MainGain, 0, -200.0, 12.0, 0.0, {}, {}};

// Two segments meet at 1.0: below it 0.25 is shown times 100 with one decimal, as 25.0, and from
// 1.0 on 2.5 is shown unscaled with two, as 2.50.
const ParameterDisplay detuneDisplay{{{0.0, 100.0, 1, "C E N T S"}, {1.0, 1.0, 2, "S T E P S"}}, "Detune,,"};
// After the kind and an integer come the minimum, maximum and default as real values, then the
// breakpoints: normalised positions and the real values reached there. Here 80 % of the travel
// covers 0 to 1 and the rest covers 1 to 12. Empty lists mean no breakpoints.
const ParameterRange detuneRange{ParameterKind::Plain, 0, 0.0, 12.0, 0.2, {0.8}, {1.0}};

const ParameterDisplay millisecondsDisplay{{{0.0, 1.0, 0, "ms"}}, "Grain Size,,"};
const ParameterRange grainSizeRange{ParameterKind::Plain, 1, 200.0, 1000.0, 200.0, {0.5}, {300.0}};

const ParameterDisplay speedDisplay{{{0.0, 1.0, 1, "deg/s"}}, "Voice Speed,,"};
const ParameterRange voiceSpeedRange{ParameterKind::Plain, 0, 0.0, 1000.0, 45.0, {0.5}, {90.0}};

const ParameterDisplay countDisplay{{{0.0, 1.0, 0, {}}}, "Voices Nr.,,"};
const ParameterRange voiceCountRange{ParameterKind::Plain, 0, 0.0, 100.0, 8.0, {}, {}};

const ParameterDisplay angleDisplay{{{-180.0, 1.0, 0, "deg"}}, "Azimuth,,"};
const ParameterRange azimuthRange{ParameterKind::Azimuth, 0, -180.0, 180.0, 0.0, {}, {}};

const ParameterDisplay frequencyDisplay{{{20.0, 1.0, 2, "Hz"}}, "Pitch,,"};
const ParameterRange frequencyRange{ParameterKind::Pitch, 0, 20.0, 2000.0, 440.0, {}, {}};
} // namespace

TEST(ParameterValueConverter, OutputGainFollowsTheFaderCurve)
{
    const ParameterValueConverter gain(&outputGainRange, &gainDisplay);

    EXPECT_NEAR(ParameterValueConverter::faderPosition(std::pow(10.0, 12.0 / 20.0)), 1.362546, 1e-6);
    // The normalised value is the fader position divided by the position of the 12 dB maximum: 0
    // dB sits at position 1, so 1 / 1.362546 = 0.733920.
    EXPECT_NEAR(gain.toNormalised(0.0), 0.733920, 1e-6);
    EXPECT_NEAR(gain.getDefaultNormalised(), 0.733920, 1e-6);
    EXPECT_NEAR(gain.toNormalised(-6.0), 0.6031, 1e-4);
    // The curve has not reached zero at -200 dB, so the minimum maps to a small positive position,
    // while position 0 below must still give exactly -200.
    EXPECT_NEAR(gain.toNormalised(-200.0), 0.00019, 1e-5);
    EXPECT_NEAR(gain.toValue(1.0), 12.0, 1e-9);
    EXPECT_EQ(gain.toValue(0.0), -200.0);
    EXPECT_NEAR(gain.toValue(gain.toNormalised(-37.5)), -37.5, 1e-9);
}

TEST(ParameterValueConverter, GainTexts)
{
    const ParameterValueConverter gain(&outputGainRange, &gainDisplay);
    struct Case
    {
        double normalised;
        // True asks for plain ASCII text, false for symbols: the infinity sign here, and the
        // degree-like sign in the angle test.
        bool plain;
        std::string text;
    };
    const Case cases[] = {
        {0.733920, true, "0.0"},
        {gain.toNormalised(0.00009), true, "0.0"},
        {gain.toNormalised(-0.0002), true, "0.0"}, // rounded to zero, without a sign
        {0.0, true, "- inf"},
        {0.0, false, "- \xE2\x88\x9E"},
        {gain.toNormalised(-119.9), true, "-119.9"},
        {gain.toNormalised(-120.1), true, "- inf"},
        {1.0, true, "12.0"},
    };
    for (const auto& c : cases)
    {
        const ParameterText text = gain.toText(c.normalised, c.plain);
        EXPECT_EQ(text.text, c.text) << c.normalised;
        EXPECT_EQ(text.unit, "dB") << c.normalised;
    }
    // The text with unit uses the plain form, "- inf" rather than the symbol.
    EXPECT_EQ(gain.toTextWithUnit(0.0), "- inf dB");
}

TEST(ParameterValueConverter, BreakpointCurves)
{
    const ParameterValueConverter detune(&detuneRange, &detuneDisplay);
    const ParameterValueConverter grainSize(&grainSizeRange, &millisecondsDisplay);
    const ParameterValueConverter voiceSpeed(&voiceSpeedRange, &speedDisplay);

    struct Case
    {
        const ParameterValueConverter* converter;
        double normalised;
        double value;
    };
    // Between breakpoints the value is linear. For detune, 0.9 is halfway from 0.8 to 1.0, giving
    // 1 + 0.5 * (12 - 1) = 6.5; for the grain size, 0.75 gives 300 + 0.5 * 700 = 650.
    const Case cases[] = {
        {&detune, 0.0, 0.0},       {&detune, 0.2, 0.25},      {&detune, 0.4, 0.5},      {&detune, 0.8, 1.0},
        {&detune, 0.9, 6.5},       {&detune, 1.0, 12.0},      {&grainSize, 0.0, 200.0}, {&grainSize, 0.5, 300.0},
        {&grainSize, 0.75, 650.0}, {&grainSize, 1.0, 1000.0}, {&voiceSpeed, 0.5, 90.0}, {&voiceSpeed, 0.75, 545.0},
    };
    for (const auto& c : cases)
    {
        EXPECT_NEAR(c.converter->toValue(c.normalised), c.value, 1e-12) << c.normalised;
        EXPECT_NEAR(c.converter->toNormalised(c.value), c.normalised, 1e-12) << c.value;
    }
    // At the breakpoint itself the value is exact, so the segment boundary of the text is hit.
    EXPECT_EQ(detune.toValue(0.8), 1.0);
}

TEST(ParameterValueConverter, DetuneTextsChangeSegmentAtOneSemitone)
{
    const ParameterValueConverter detune(&detuneRange, &detuneDisplay);
    struct Case
    {
        double value;
        std::string text;
        std::string unit;
    };
    const Case cases[] = {
        {0.0, "0.0", "C E N T S"},    {0.25, "25.0", "C E N T S"},  {0.35, "35.0", "C E N T S"},
        {0.999, "99.9", "C E N T S"}, {1.0, "1.00", "S T E P S"},   {2.5, "2.50", "S T E P S"},
        {6.5, "6.50", "S T E P S"},   {12.0, "12.00", "S T E P S"},
    };
    for (const auto& c : cases)
    {
        // The value makes a round trip through its normalised position before it is formatted, so
        // 1.0 must come back without falling below 1, or it would print as 100.0 in the first
        // segment's unit.
        const ParameterText text = detune.toText(detune.toNormalised(c.value), true);
        EXPECT_EQ(text.text, c.text) << c.value;
        EXPECT_EQ(text.unit, c.unit) << c.value;
    }
    // A value below the start of the first segment still gets that segment, so a lookup has a unit
    // to return.
    EXPECT_EQ(detune.findDisplaySegment(-5.0).unit, "C E N T S");
}

TEST(ParameterValueConverter, PlainCountsAndAngles)
{
    const ParameterValueConverter count(&voiceCountRange, &countDisplay);
    // 8 of 100 is position 0.08. With no unit the text is the bare number, without a trailing
    // space.
    EXPECT_EQ(count.toTextWithUnit(count.toNormalised(8.0)), "8");
    EXPECT_EQ(count.getDefaultValue(), 8.0);

    const ParameterValueConverter azimuth(&azimuthRange, &angleDisplay);
    EXPECT_TRUE(azimuth.isAngle());
    EXPECT_FALSE(azimuth.isGain());
    // Without breakpoints the range is linear: -180 + 0.75 * 360 = 90.
    EXPECT_EQ(azimuth.toText(0.75, true).text, "90");
    EXPECT_EQ(azimuth.toText(0.75, true).unit, "deg");
    EXPECT_EQ(azimuth.toText(0.75, false).unit, "\xC2\xBA");
}

TEST(ParameterValueConverter, TypedTextIsReadOnTheParametersOwnScale)
{
    const ParameterValueConverter gain(&outputGainRange, &gainDisplay);
    const ParameterValueConverter detune(&detuneRange, &detuneDisplay);
    const ParameterValueConverter count(&voiceCountRange, &countDisplay);
    // These two positions lie in different display segments, so a bare number is read differently:
    // "2.5" at the first means 2.5, and "25" at the second means 25 / 100 = 0.25.
    const double atOneStep = detune.toNormalised(2.0);
    const double atCents = detune.toNormalised(0.5);

    struct Case
    {
        const ParameterValueConverter* converter;
        const char* text;
        double current;
        std::optional<double> value; // real value expected, nothing for refused text
    };
    // Units match regardless of case and spacing, so "cents" names "C E N T S", but another
    // parameter's unit is refused. Numbers outside the range are clamped, while exponents and
    // "nan" are refused rather than clamped.
    const Case cases[] = {
        {&gain, "-6", 0.5, -6.0},
        {&gain, " -6 dB ", 0.5, -6.0},
        {&gain, "+3.5", 0.5, 3.5},
        {&gain, "- inf", 0.5, -200.0},
        {&gain, "-inf", 0.5, -200.0},
        {&gain, "- \xE2\x88\x9E dB", 0.5, -200.0},
        {&gain, "40", 0.5, 12.0},     // clamped to the top
        {&gain, "-500", 0.5, -200.0}, // and the bottom
        {&gain, "loud", 0.5, std::nullopt},
        {&gain, "", 0.5, std::nullopt},
        {&gain, "-6 ms", 0.5, std::nullopt},
        {&detune, "35 cents", atOneStep, 0.35},
        {&detune, "35.0 C E N T S", atOneStep, 0.35},
        {&detune, "2.5", atOneStep, 2.5}, // the unit shown for the current value
        {&detune, "25", atCents, 0.25},   // the unit shown for the current value
        {&detune, "2.50 S T E P S", atCents, 2.5},
        {&count, "12", 0.0, 12.0},
        {&count, "nan", 0.0, std::nullopt},
        {&count, "1e3", 0.0, std::nullopt},
    };
    for (const auto& c : cases)
    {
        const auto normalised = c.converter->fromText(c.text, c.current);
        // This has to be an ASSERT: it leaves the test on a mismatch, so the dereference below
        // never meets an empty result.
        ASSERT_EQ(normalised.has_value(), c.value.has_value()) << c.text;
        if (c.value)
        {
            EXPECT_NEAR(c.converter->toValue(*normalised), *c.value, 1e-9) << c.text;
        }
    }
}

TEST(ParameterValueConverter, HostTextsReadBack)
{
    const ParameterValueConverter gain(&outputGainRange, &gainDisplay);
    const ParameterValueConverter detune(&detuneRange, &detuneDisplay);
    // -119.9 is close to the lowest gain still written as a number; a text of "- inf" would read
    // back as -200.
    for (const double value : {-119.9, -24.0, -6.0, 0.0, 6.0})
    {
        const auto back = gain.fromText(gain.toTextWithUnit(gain.toNormalised(value)), 0.9);
        ASSERT_TRUE(back.has_value()) << value;
        // One decimal is shown, so rounding may move the value by half of 0.1.
        EXPECT_NEAR(gain.toValue(*back), value, 0.05) << value;
    }
    for (const double value : {0.1, 0.35, 0.99, 1.0, 2.5, 11.0})
    {
        // The current value sits in the other segment: the unit of the text decides.
        const double current = value < 1.0 ? 1.0 : 0.0;
        const auto back = detune.fromText(detune.toTextWithUnit(detune.toNormalised(value)), current);
        ASSERT_TRUE(back.has_value()) << value;
        // Steps show two decimals, so the error is at most half of 0.01; cents are finer still.
        EXPECT_NEAR(detune.toValue(*back), value, 0.005) << value;
    }
}

TEST(NoteNames, Parse)
{
    struct Case
    {
        const char* text;
        std::optional<double> frequency;
    };
    // Letters may be in either case and a missing octave means 4. Each octave doubles the
    // frequency: C0 is 16.3515, so C4 is 16.3515 * 16 = 261.624. Sharps on E and B are refused, as
    // are octaves of three digits.
    const Case cases[] = {
        {"C#4", 277.1824},     {"A", 440.0},          {"a4", 440.0},          {"A0", 27.5},
        {"C0", 16.3515},       {"c", 261.624},        {"G#", 415.304},        {"A10", 28160.0},
        {"F#10", 23679.5904},  {"E#3", std::nullopt}, {"B#", std::nullopt},   {"C#a", std::nullopt},
        {"H", std::nullopt},   {"", std::nullopt},    {"C100", std::nullopt}, {"C#100", std::nullopt},
        {"C##", std::nullopt}, {"4C", std::nullopt},
    };
    for (const auto& c : cases)
    {
        const auto frequency = parseNoteName(c.text);
        ASSERT_EQ(frequency.has_value(), c.frequency.has_value()) << c.text;
        if (c.frequency)
        {
            EXPECT_NEAR(*frequency, *c.frequency, 1e-9) << c.text;
        }
    }
    EXPECT_NEAR(*parseNoteName("C#4"), 277.18, 0.005);
}

TEST(NoteNames, Format)
{
    struct Case
    {
        double frequency;
        const char* text;
    };
    // The frequencies are rounded, so formatting has to accept values slightly off a note's exact
    // pitch. Octaves below 0 get a minus sign.
    const Case cases[] = {{261.63, "C4"}, {246.94, "B3"}, {440.0, "A4"}, {233.08, "A#3"},
                          {15.43, "B-1"}, {7.72, "B-2"},  {16.35, "C0"}};
    for (const auto& c : cases)
        EXPECT_EQ(formatNoteName(c.frequency), c.text) << c.frequency;
    // Zero lies on no note, so the result is empty text.
    EXPECT_EQ(formatNoteName(0.0), "");
    EXPECT_TRUE(isNoteLetter('g'));
    EXPECT_TRUE(isNoteLetter('A'));
    EXPECT_FALSE(isNoteLetter('h'));
}

TEST(ParameterValueConverter, NoteNamesOnAPitchParameter)
{
    // Not const, unlike the other converters, because note names are switched on halfway through.
    ParameterValueConverter pitch(&frequencyRange, &frequencyDisplay);
    const double a4 = pitch.toNormalised(440.0);
    EXPECT_EQ(pitch.toText(a4, true).text, "440.00");
    // Until note names are switched on, a note is refused like any other text that is not a
    // number.
    EXPECT_FALSE(pitch.fromText("C#4", a4).has_value());

    pitch.setUsesNoteNames(true);
    // The position taken before the switch still means 440: only the text changes, and the note
    // name replaces both number and unit.
    EXPECT_EQ(pitch.toText(a4, true).text, "A4");
    EXPECT_TRUE(pitch.toText(a4, true).unit.empty());
    const auto typed = pitch.fromText("C#4", a4);
    ASSERT_TRUE(typed.has_value());
    EXPECT_NEAR(pitch.toValue(*typed), 277.1824, 1e-9);
}

// The suite name ends in DeathTest so that GoogleTest runs it before the other suites. Each
// statement runs in a child process, which lets the test program outlive the expected exit.
TEST(ParameterValueConverterDeathTest, NullRecordsEndTheProcess)
{
    EXPECT_DEATH(ParameterValueConverter(nullptr, &gainDisplay), "");
    EXPECT_DEATH(ParameterValueConverter(&outputGainRange, nullptr), "");
}
} // namespace parameter_value_converter_tests
