#include "bv/host/ParameterControl.h"

#include "bv/host/HostError.h"
#include "bv/host/NumberText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace bv::host
{
namespace
{
juce::String canonical(std::string_view text)
{
    auto result = juce::String(std::string(text)).trim().toLowerCase();
    while (result.contains("  "))
        result = result.replace("  ", " ");
    // Silence as a user types it and as a plug-in may show it: "-inf", "- inf", "-\u221e".
    result = result.replace(juce::String::fromUTF8("\xE2\x88\x9E"), "inf");
    if (result.startsWith("- inf"))
        result = "-inf" + result.substring(5);
    return result;
}

// A unit compared as a reader sees it: spacing and case do not count ("C E N T S" is "cents"), and
// a unit written out or in the singular is the one the plug-in shows ("semitones" are its steps).
juce::String unitKey(const juce::String& unit)
{
    const auto key = unit.removeCharacters(" \t").toLowerCase();
    static const std::pair<const char*, const char*> spellings[] = {
        {"semitone", "steps"}, {"semitones", "steps"}, {"step", "steps"},       {"st", "steps"},
        {"cent", "cents"},     {"ct", "cents"},        {"millisecond", "ms"},   {"milliseconds", "ms"},
        {"second", "s"},       {"seconds", "s"},       {"sec", "s"},            {"decibel", "db"},
        {"decibels", "db"},    {"percent", "%"},       {"hertz", "hz"},
    };
    for (const auto& [spelling, shown] : spellings)
        if (key == spelling)
            return shown;
    return key;
}

// A unit as a message writes it: "cents" for the plug-in's "C E N T S".
std::string readableUnit(const juce::String& unit)
{
    auto letters = juce::StringArray::fromTokens(unit, " ", "");
    letters.removeEmptyStrings();
    const auto spaced = letters.size() > 1 && std::all_of(letters.begin(), letters.end(),
                                                          [](const juce::String& part) { return part.length() == 1; });
    return (spaced ? unit.removeCharacters(" ").toLowerCase() : unit).toStdString();
}

// A text the plug-in shows, its spaced-out units written as words.
std::string readableText(std::string text, const juce::String& unit)
{
    const auto spaced = unit.toStdString();
    const auto readable = readableUnit(unit);
    if (spaced == readable || spaced.empty())
        return text;
    for (auto at = text.find(spaced); at != std::string::npos; at = text.find(spaced, at + readable.size()))
        text.replace(at, spaced.size(), readable);
    return text;
}

struct NumberAndUnit
{
    double number = 0.0;
    int decimals = 0;
    juce::String unit;
};

// The leading number of a text and what follows it; empty when the text does not start with one.
// The number is in the C locale's plain notation, as the plug-ins read it ("-6", "+3", "0.25",
// "-inf"), whatever the process locale is, and in fixed notation as the plug-ins show it: an
// exponent is not a unit they read, and the shown decimals are counted from the digits.
std::optional<NumberAndUnit> splitNumber(const juce::String& text)
{
    const auto utf8 = text.toStdString();
    const auto number = NumberText::leading(utf8, std::chars_format::fixed);
    if (!number)
        return std::nullopt;
    const auto token = utf8.substr(0, number->length);
    const auto point = token.find('.');
    int decimals = 0;
    if (point != std::string::npos)
        while (point + 1 + static_cast<std::size_t>(decimals) < token.size() &&
               std::isdigit(static_cast<unsigned char>(token[point + 1 + static_cast<std::size_t>(decimals)])))
            ++decimals;
    return NumberAndUnit{number->value, decimals, juce::String(utf8.substr(number->length)).trim()};
}

// A number in fixed notation with this many decimals, in the C locale whatever the process's is.
std::string fixedText(double number, int decimals)
{
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, number, std::chars_format::fixed, decimals);
    return written.ec == std::errc() ? std::string(text, written.ptr) : std::string();
}

// One unit the parameter's text shows along its travel (a detune shows cents, then steps).
struct ShownUnit
{
    juce::String unit;
    // The most decimals the parameter shows in it.
    int decimals = 0;
    // The normalised value where the parameter starts to show it.
    float from = 0.0f;
};

std::optional<NumberAndUnit> shownNumber(const juce::AudioProcessorParameter& parameter, float normalised)
{
    return splitNumber(juce::String(ParameterControl::displayText(parameter, normalised)).trim());
}

// The units of the parameter's numbers in the order of its travel, found from its own texts. Texts
// without a number (silence, "On") have none.
std::vector<ShownUnit> shownUnits(const juce::AudioProcessorParameter& parameter)
{
    constexpr int probes = 200;
    constexpr int bisections = 32;
    std::vector<ShownUnit> units;
    float previous = 0.0f;
    for (int probe = 0; probe <= probes; ++probe)
    {
        const auto normalised = static_cast<float>(probe) / probes;
        const auto shown = shownNumber(parameter, normalised);
        if (!shown)
            continue;
        if (!units.empty() && unitKey(units.back().unit) == unitKey(shown->unit))
        {
            units.back().decimals = std::max(units.back().decimals, shown->decimals);
            previous = normalised;
            continue;
        }
        // Where the new unit starts: between the last probe in the old one and this one.
        auto low = previous, high = normalised;
        for (int step = 0; step < bisections && !units.empty() && high - low > 0.0f; ++step)
        {
            const auto middle = low + (high - low) / 2.0f;
            if (middle <= low || middle >= high)
                break;
            const auto there = shownNumber(parameter, middle);
            (there && unitKey(there->unit) == unitKey(shown->unit) ? high : low) = middle;
        }
        units.push_back({shown->unit, shown->decimals, units.empty() ? normalised : high});
        previous = normalised;
    }
    return units;
}

// A number in any unit the parameter shows, anywhere in its range, in whichever unit the plug-in
// shows for the result ("150 cents" shows as 1.50 steps): the plug-in converts it, and the numbers
// half a shown digit either side of it convert to different values. A number beyond an end and
// both of its neighbours clamp to that end; a unit the plug-in does not read leaves all three at
// the parameter's current value.
std::optional<float> inRangeInAnyUnit(const juce::AudioProcessorParameter& parameter, const juce::String& text,
                                      const std::vector<ShownUnit>& units)
{
    const auto wanted = splitNumber(text);
    if (!wanted || !std::isfinite(wanted->number))
        return std::nullopt;
    const auto unit =
        std::find_if(units.begin(), units.end(),
                     [&wanted](const ShownUnit& shown) { return unitKey(shown.unit) == unitKey(wanted->unit); });
    if (unit == units.end())
        return std::nullopt;
    const auto valueOf = [&](double number)
    {
        const auto digits = fixedText(number, unit->decimals + 3);
        // In the plug-in's own spelling of the unit, which is what it reads.
        return parameter.getValueForText(juce::String(wanted->unit.isEmpty() ? digits : digits + " ") +
                                         (wanted->unit.isEmpty() ? wanted->unit : unit->unit));
    };
    const auto halfDigit = 0.5 * std::pow(10.0, -unit->decimals);
    const auto below = valueOf(wanted->number - halfDigit);
    const auto above = valueOf(wanted->number + halfDigit);
    const auto value = valueOf(wanted->number);
    if (below == above || !(value >= std::min(below, above) && value <= std::max(below, above)))
        return std::nullopt;
    return value;
}

// Where a parameter that shows more than one unit changes from one to the next, for a refusal:
// "cents up to 100.0 cents and steps from 1.00 steps".
std::string unitChanges(const juce::AudioProcessorParameter& parameter, const std::vector<ShownUnit>& units)
{
    std::string text;
    for (std::size_t index = 1; index < units.size(); ++index)
    {
        const auto last = std::nextafter(units[index].from, 0.0f);
        text += (text.empty() ? readableUnit(units[index - 1].unit) : std::string(" and then")) + " up to " +
                readableText(ParameterControl::displayText(parameter, last), units[index - 1].unit) + " and " +
                readableUnit(units[index].unit) + " from " +
                readableText(ParameterControl::displayText(parameter, units[index].from), units[index].unit);
    }
    return text;
}

// The number of the explicit normalised form, "normalised:0.25" (or "normalized:"); empty for any
// other text. Throws a usage HostError for the form with no number from 0 to 1 after it.
std::optional<float> explicitNormalised(const juce::AudioProcessorParameter& parameter, std::string_view value)
{
    const auto text = juce::String(std::string(value)).trim();
    for (const auto* prefix : {"normalised:", "normalized:"})
    {
        if (!text.startsWithIgnoreCase(prefix))
            continue;
        const auto digits = text.substring(static_cast<int>(std::strlen(prefix))).trim().toStdString();
        const auto number = NumberText::whole(digits);
        if (!number || !(*number >= 0.0 && *number <= 1.0))
            throw HostError::usage("--set " + parameter.getName(1024).trim().toStdString() + ": \"" +
                                   std::string(value) + "\" wants a normalised number from 0 to 1 after " + prefix);
        return static_cast<float>(*number);
    }
    return std::nullopt;
}

std::string parameterName(const juce::AudioProcessorParameter& parameter)
{
    return parameter.getName(1024).trim().toStdString();
}
} // namespace

std::string ParameterControl::identifier(const juce::AudioProcessorParameter& parameter)
{
    if (const auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*>(&parameter))
        return hosted->getParameterID().toStdString();
    if (const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*>(&parameter))
        return withId->getParameterID().toStdString();
    return std::to_string(parameter.getParameterIndex());
}

juce::AudioProcessorParameter& ParameterControl::find(juce::AudioProcessor& plugin, std::string_view name)
{
    const auto wanted = juce::String(std::string(name)).trim();
    const auto& parameters = plugin.getParameters();
    for (auto* parameter : parameters)
        if (parameter->getName(1024).trim().equalsIgnoreCase(wanted))
            return *parameter;
    for (auto* parameter : parameters)
        if (juce::String(identifier(*parameter)) == wanted)
            return *parameter;
    // The index column of info.
    const auto index = NumberText::whole(wanted.toStdString());
    if (index && *index >= 0.0 && *index < parameters.size() && *index == std::floor(*index))
        for (auto* parameter : parameters)
            if (parameter->getParameterIndex() == static_cast<int>(*index))
                return *parameter;

    std::string names;
    for (auto* parameter : parameters)
        names += (names.empty() ? "" : ", ") + parameterName(*parameter);
    throw HostError::usage("--set: " + plugin.getName().toStdString() + " has no parameter \"" + std::string(name) +
                           "\" (its parameters: " + (names.empty() ? "none" : names) + ")");
}

std::string ParameterControl::displayText(const juce::AudioProcessorParameter& parameter, float normalisedValue)
{
    auto text = parameter.getText(normalisedValue, 1024).trim();
    const auto label = parameter.getLabel().trim();
    if (label.isNotEmpty() && !text.endsWithIgnoreCase(label))
        text << " " << label;
    return text.toStdString();
}

bool ParameterControl::textsAgree(std::string_view requested, std::string_view shown)
{
    const auto left = canonical(requested);
    const auto right = canonical(shown);
    if (left == right)
        return true;
    const auto wanted = splitNumber(left);
    const auto got = splitNumber(right);
    if (!wanted || !got)
        return false;
    if (wanted->unit.isNotEmpty() && unitKey(wanted->unit) != unitKey(got->unit))
        return false;
    if (std::isinf(wanted->number) || std::isinf(got->number))
        return wanted->number == got->number;
    // Half a step of the last digit the plug-in shows, so that "100.4 ms" agrees with "100 ms".
    const auto tolerance = 0.5 * std::pow(10.0, -got->decimals) * (1.0 + 1e-9) + 1e-12 * std::abs(got->number);
    return std::abs(wanted->number - got->number) <= tolerance;
}

float ParameterControl::resolve(const juce::AudioProcessorParameter& parameter, std::string_view value)
{
    if (const auto normalised = explicitNormalised(parameter, value))
        return *normalised;

    // A switch that shows its two ends in words ("Off", "On") takes 0 and 1 as well.
    const auto trimmedValue = juce::String(std::string(value)).trim();
    if (parameter.getNumSteps() == 2 && (trimmedValue == "0" || trimmedValue == "1") &&
        !splitNumber(canonical(displayText(parameter, 0.0f))) && !splitNumber(canonical(displayText(parameter, 1.0f))))
        return trimmedValue == "1" ? 1.0f : 0.0f;

    // A bare number is in the unit the parameter shows at the bottom of its range, whatever it
    // shows now: "Detune=20" is 20 cents even while the detune reads in steps. A pitch shown in bare
    // numbers counts semitones: "7 semitones" is its 7.
    auto text = juce::String(std::string(value)).trim();
    auto asked = std::string(value);
    if (const auto pitch = splitNumber(canonical(value));
        pitch && unitKey(pitch->unit) == "steps" &&
        juce::String(parameterName(parameter)).endsWithIgnoreCase("pitch"))
        if (const auto shown = splitNumber(canonical(displayText(parameter, 0.0f))); shown && shown->unit.isEmpty())
        {
            asked = fixedText(pitch->number, pitch->decimals);
            text = juce::String(asked);
        }
    const auto bare = splitNumber(canonical(value));
    const auto bottom = splitNumber(canonical(displayText(parameter, 0.0f)));
    if (bare && bare->unit.isEmpty() && std::isfinite(bare->number) && bottom && bottom->unit.isNotEmpty())
        text << " " << bottom->unit;
    const auto converted = parameter.getValueForText(text);
    if (std::isfinite(converted) && converted >= 0.0f && converted <= 1.0f)
    {
        const auto shown = displayText(parameter, converted);
        if (textsAgree(asked, shown))
            return converted;
        // A plug-in may show every gain below its lowest finite text as silence. A number the
        // plug-in took without clamping it to the end of its travel is then still one of its values.
        const auto wanted = splitNumber(canonical(value));
        if (converted > 0.0f && canonical(shown).startsWith("-inf") && wanted && std::isfinite(wanted->number) &&
            textsAgree("-inf" + (wanted->unit.isEmpty() ? juce::String() : " " + wanted->unit).toStdString(), shown))
            return converted;
    }
    // A value in another of the units the parameter shows: "100" cents shown as 1.00 steps.
    const auto units = shownUnits(parameter);
    if (const auto inRange = inRangeInAnyUnit(parameter, canonical(text.toStdString()), units))
        return *inRange;

    const auto label = parameter.getLabel().trim();
    std::string inUnits, unitsShown;
    if (units.size() > 1)
    {
        for (std::size_t index = 0; index < units.size(); ++index)
            inUnits += (index == 0 ? "" : index + 1 == units.size() ? " or " : ", ") + readableUnit(units[index].unit);
        inUnits = ", in " + inUnits + " anywhere in that range";
        unitsShown = "; it shows " + unitChanges(parameter, units) + ", and a bare number is in " +
                     readableUnit(units.front().unit) + ";";
    }
    throw HostError::usage(
        "--set " + parameterName(parameter) + ": \"" + std::string(value) +
        "\" is not one of its values (it takes a number in its own unit from " +
        readableText(displayText(parameter, 0.0f), units.empty() ? juce::String() : units.front().unit) + " to " +
        readableText(displayText(parameter, 1.0f), units.empty() ? juce::String() : units.back().unit) + inUnits + ", with or without the unit" +
        (label.isNotEmpty() ? " " + label.toStdString() : std::string()) + (unitsShown.empty() ? "," : unitsShown) +
        " or normalised:X for a normalised value X from 0 to 1)");
}
} // namespace bv::host
