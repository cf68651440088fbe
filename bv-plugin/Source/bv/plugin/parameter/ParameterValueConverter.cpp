/*
 * Maps a parameter between normalised value, real value and text. toText goes through toValue,
 * picks a display segment by the real value and multiplies by its factor; fromText runs the other
 * way, choosing a segment by the typed unit, dividing by its factor and passing the result to
 * toNormalised. Gains take the fader curve, scaled by a factor the constructor computes once;
 * other kinds take a straight line or the breakpoints. The mapping functions do not clamp,
 * fromText does.
 */
#include "bv/plugin/parameter/ParameterValueConverter.h"

#include "bv/plugin/parameter/NoteNames.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>

namespace bv::plugin::parameter
{
namespace
{
constexpr double faderGainFactor = 0.968;
// This is ln(0.968 * 1 + 1), which puts linear gain 1 (0 dB) at position 1. It depends on
// faderGainFactor, so the two must change together.
constexpr double faderLogScale = 0.6770178;
constexpr double faderExponent = 0.3651;
constexpr double inverseFaderExponent = 2.7389756231169544; // 1 / 0.3651

// Gains at or below this read as silence.
constexpr double silenceThresholdDb = -120.0;
// Gains closer than this to 0 dB read as exactly "0.0".
constexpr double unityToleranceDb = 0.0001;

constexpr std::string_view plainSilenceText = "- inf";
constexpr std::string_view editorSilenceText = "- \xE2\x88\x9E"; // "- ∞"
constexpr std::string_view plainDegreeUnit = "deg";
constexpr std::string_view editorDegreeUnit = "\xC2\xBA"; // "º"
constexpr std::string_view decibelUnit = "dB";

const DisplaySegment& fallbackSegment()
{
    // Static, because findDisplaySegment hands this reference on to its callers.
    static const DisplaySegment segment{0.0, 1.0, 0, {}};
    return segment;
}

// Fixed notation, independent of the process locale (hosts may run in any).
std::string formatFixed(double value, int64_t decimals)
{
    const int precision = static_cast<int>(std::clamp<int64_t>(decimals, 0, 12));
    // Halves round away from zero (a voice count of 50.5 shows "51"), not to even as to_chars does.
    const double scale = std::pow(10.0, precision);
    // From about 4.5e15 upwards a double has no fractional part left to round, and infinities and
    // NaN skip the step too.
    if (std::isfinite(value) && std::abs(value * scale) < 4.0e15)
        value = std::round(value * scale) / scale;
    // The largest double has 309 digits before the point; with a sign, the point and 12 decimals
    // that makes 323 characters, so the clamp on the precision keeps the text within the buffer.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, precision);
    if (result.ec != std::errc())
        return {};
    std::string text(buffer, result.ptr);
    // A small negative value rounded to zero reads "0", not "-0".
    if (text.size() > 1 && text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos)
        text.erase(0, 1);
    return text;
}

bool isSpace(char character)
{
    return character == ' ' || character == '\t' || character == '\n' || character == '\r';
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Lower case without white space, so that "C E N T S", "cents" and "Cents" compare equal.
std::string squeeze(std::string_view text)
{
    // Only ASCII letters are lowered; the bytes of UTF-8 signs pass through unchanged and still
    // compare equal.
    std::string result;
    for (const char character : text)
        if (!isSpace(character))
            result.push_back(character >= 'A' && character <= 'Z' ? static_cast<char>(character + 32) : character);
    return result;
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    // substr shortens the length to what is there, so a text shorter than the prefix simply
    // compares unequal.
    return text.substr(0, prefix.size()) == prefix;
}
} // namespace

ParameterValueConverter::ParameterValueConverter(const ParameterRange* rangeToUse, const ParameterDisplay* displayToUse)
    : range(rangeToUse), display(displayToUse), defaultValue(0.0)
{
    if (range == nullptr || display == nullptr)
        std::terminate();
    defaultValue = range->defaultValue;
    // Needs the null check above, as isGain reads the range. A maximum of 0 dB gives scale 1; +6
    // dB gives about 1.184, which puts 0 dB at normalised 0.845 or so.
    if (isGain())
        faderScale = faderPosition(std::pow(10.0, range->maximum / 20.0));
}

double ParameterValueConverter::faderPosition(double linearGain)
{
    return std::pow(std::log(faderGainFactor * linearGain + 1.0) / faderLogScale, faderExponent);
}

double ParameterValueConverter::faderGain(double position)
{
    // Solves faderPosition for the gain, so both must change together; position 0 gives gain 0 and
    // position 1 gives gain 1.
    return (std::exp(std::pow(position, inverseFaderExponent) * faderLogScale) - 1.0) / faderGainFactor;
}

bool ParameterValueConverter::isGain() const
{
    return range->kind == ParameterKind::MainGain || range->kind == ParameterKind::Gain;
}

bool ParameterValueConverter::isAngle() const
{
    return range->kind == ParameterKind::Azimuth || range->kind == ParameterKind::Angle;
}

double ParameterValueConverter::toValue(double normalised) const
{
    if (isGain())
    {
        // Normalised 0 gives gain 0, whose logarithm is minus infinity; the next line answers the
        // range's minimum in its place.
        const double decibels = 20.0 * std::log10(faderGain(normalised * faderScale));
        return std::isinf(decibels) ? range->minimum : decibels;
    }
    if (range->normalisedBreakpoints.empty())
        return range->minimum + normalised * (range->maximum - range->minimum);
    return mapOnBreakpoints(normalised, true);
}

double ParameterValueConverter::toNormalised(double value) const
{
    // Only minus infinity dB lands on exactly 0: with a maximum of 0 dB, -120 dB gives about
    // 0.007.
    if (isGain())
        return faderPosition(std::pow(10.0, value / 20.0)) / faderScale;
    if (range->normalisedBreakpoints.empty())
        return (value - range->minimum) / (range->maximum - range->minimum);
    return mapOnBreakpoints(value, false);
}

double ParameterValueConverter::mapOnBreakpoints(double input, bool fromNormalised) const
{
    // The curve runs through (0, minimum), the breakpoints and (1, maximum); the segment is the one
    // whose upper end is the first breakpoint at or above the input.
    const auto& normalisedPoints = range->normalisedBreakpoints;
    const auto& valuePoints = range->valueBreakpoints;
    const auto& inputs = fromNormalised ? normalisedPoints : valuePoints;
    const auto& outputs = fromNormalised ? valuePoints : normalisedPoints;
    // The shorter length counts, so lists of unequal length are not read past their end.
    const std::size_t count = std::min(normalisedPoints.size(), valuePoints.size());
    // Starts with the ends of the whole curve; the loop narrows them. An input above the last
    // breakpoint keeps (1, maximum) as its upper end.
    double lowerInput = fromNormalised ? 0.0 : range->minimum;
    double lowerOutput = fromNormalised ? range->minimum : 0.0;
    double upperInput = fromNormalised ? 1.0 : range->maximum;
    double upperOutput = fromNormalised ? range->maximum : 1.0;
    for (std::size_t i = 0; i < count; ++i)
    {
        if (input <= inputs[i])
        {
            upperInput = inputs[i];
            upperOutput = outputs[i];
            break;
        }
        lowerInput = inputs[i];
        lowerOutput = outputs[i];
    }
    // With a range of 0 to 100 and one breakpoint (0.5, 10), normalised 0.75 gives 0.25 / 0.5 * 90
    // + 10 = 55, and 55 gives 45 / 90 * 0.5 + 0.5 = 0.75 on the way back. Inputs beyond the limits
    // continue the outer segments.
    return (input - lowerInput) / (upperInput - lowerInput) * (upperOutput - lowerOutput) + lowerOutput;
}

const DisplaySegment& ParameterValueConverter::findDisplaySegment(double value) const
{
    const auto& segments = display->segments;
    if (segments.empty())
        return fallbackSegment();
    const DisplaySegment* found = &segments.front();
    // Relies on the ascending order: the last match is the one with the highest start. A NaN
    // matches none and keeps the first segment.
    for (const auto& segment : segments)
        if (segment.from <= value)
            found = &segment;
    return *found;
}

ParameterText ParameterValueConverter::toText(double normalised, bool plainText) const
{
    const double value = toValue(normalised);
    if (isGain())
    {
        if (std::isinf(value) || value < silenceThresholdDb)
            return {std::string(plainText ? plainSilenceText : editorSilenceText), decibelUnit};
        // Answered before the segment lookup, so unity shows one decimal whatever its segment asks
        // for.
        if (value > -unityToleranceDb && value < unityToleranceDb)
            return {"0.0", decibelUnit};
    }
    else if (range->kind == ParameterKind::Pitch && noteNames)
    {
        return {formatNoteName(value), {}};
    }

    const DisplaySegment& segment = findDisplaySegment(value);
    std::string_view unit = segment.unit;
    // Angles take only factor and decimals from the segment; its unit is replaced.
    if (isAngle())
        unit = plainText ? plainDegreeUnit : editorDegreeUnit;
    return {formatFixed(value * segment.factor, segment.decimals), unit};
}

std::string ParameterValueConverter::toTextWithUnit(double normalised) const
{
    ParameterText text = toText(normalised, true);
    if (!text.unit.empty())
    {
        text.text += ' ';
        text.text += text.unit;
    }
    return text.text;
}

std::optional<double> ParameterValueConverter::fromText(std::string_view rawText, double currentNormalised) const
{
    const std::string_view text = trim(rawText);
    if (text.empty())
        return std::nullopt;

    if (isGain())
    {
        // Squeezing makes "- inf" and "-INF" alike, and the prefix test also accepts a unit behind
        // them, as in "-inf dB".
        const std::string squeezed = squeeze(text);
        if (startsWith(squeezed, "-inf") || startsWith(squeezed, "-\xE2\x88\x9E"))
            return 0.0;
    }
    if (range->kind == ParameterKind::Pitch && noteNames)
    {
        // Text that is no note name falls through and is read as a number.
        if (const auto frequency = parseNoteName(text))
            return std::clamp(toNormalised(*frequency), 0.0, 1.0);
    }

    // std::from_chars reads the C locale's notation whatever the process locale is; it takes no
    // leading "+".
    const bool explicitPlus = text.front() == '+';
    const char* begin = text.data() + (explicitPlus ? 1 : 0);
    const char* end = text.data() + text.size();
    // With the plus skipped, from_chars would accept the minus of "+-5" and read -5.
    if (explicitPlus && begin != end && *begin == '-')
        return std::nullopt;
    double number = 0.0;
    // The fixed format takes no exponent: "1e3" reads as 1 and leaves "e3" to be looked up as a
    // unit. "inf" and "nan" do parse, hence the finite check below.
    const auto parsed = std::from_chars(begin, end, number, std::chars_format::fixed);
    if (parsed.ec != std::errc() || !std::isfinite(number))
        return std::nullopt;

    const std::string unit = squeeze(std::string_view(parsed.ptr, static_cast<std::size_t>(end - parsed.ptr)));
    const DisplaySegment* segment = nullptr;
    if (unit.empty())
    {
        // A bare number means the unit on display: while a segment with factor 100 shows cents,
        // "35" is 0.35 semitone.
        segment = &findDisplaySegment(toValue(currentNormalised));
    }
    else if (isAngle() && (unit == squeeze(plainDegreeUnit) || unit == editorDegreeUnit || unit == "\xC2\xB0"))
    {
        // toText adds the degree unit itself, so the segments need not name it and the typed
        // number picks the segment. The last spelling accepted above is the degree sign, a
        // different character from the editor's.
        segment = &findDisplaySegment(number);
    }
    else
    {
        // The first segment with this unit supplies the factor; an unknown unit leaves the pointer
        // null and the text is refused.
        for (const auto& candidate : display->segments)
            if (!candidate.unit.empty() && squeeze(candidate.unit) == unit)
            {
                segment = &candidate;
                break;
            }
    }
    if (segment == nullptr || segment->factor == 0.0 || !std::isfinite(segment->factor))
        return std::nullopt;

    const double normalised = toNormalised(number / segment->factor);
    // Checked before the clamp, which would pass a NaN through; equal range limits can produce one
    // as 0 / 0.
    if (std::isnan(normalised))
        return std::nullopt;
    // A number beyond the limits is accepted as the nearest end: "20" for a gain that stops at 6
    // dB gives 1.
    return std::clamp(normalised, 0.0, 1.0);
}
} // namespace bv::plugin::parameter
