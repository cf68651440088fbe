/*
 * Holds one constant table that describes each setting by its display name, state key, storage
 * kind and value names, and uses it to turn text into stored values and back. A name is looked up
 * with find, its value text converted with valueOf, and the result put into a ProductState with
 * write; read goes the other way. The position of a name in a setting's value list is the number
 * stored, so reordering a list changes what is written.
 */
#include "bv/host/StateSetting.h"

#include "bv/host/HostError.h"
#include "bv/host/ProductState.h"

#include <juce_core/juce_core.h>

#include <algorithm>

namespace bv::host
{
namespace
{
// Sizes the table, the range named in messages and the numbers slotOfName accepts, so the three
// stay in step.
constexpr int slotCount = 8;
constexpr std::int64_t basic = ProductState::basicMode;
constexpr std::int64_t detune = ProductState::detuneMode;
constexpr std::int64_t multipitch = ProductState::multipitchMode;

std::vector<StateSetting> buildTable()
{
    using Storage = StateSetting::Storage;
    const std::vector<std::string> onOff = {"Off", "On"};
    // The product's defaults: a small ensemble with its bass voices, random movement, regular
    // grains, slots 1 and 2 on and nothing muted or soloed.
    std::vector<StateSetting> table = {
        {"Ensemble", "ensemble", Storage::choice, 0, {"Small", "Large"}, 0, {basic}, std::nullopt},
        {"Add Bass", "add_bass", Storage::flag, 0, onOff, 1, {basic}, std::nullopt},
        {"Voice Movement",
         "voice_movement",
         Storage::choice,
         0,
         {"Random", "Clockwise", "Counter-Clockwise"},
         0,
         // In Basic the voices stand still, but a Random movement draws targets that the fixed
         // directions do not, and every later draw follows.
         {basic, detune, multipitch},
         std::nullopt},
        {"Grain Type",
         "grain_type",
         Storage::choice,
         0,
         {"Regular", "Reverse", "Both"},
         0,
         {detune, multipitch},
         std::nullopt},
    };
    const struct
    {
        const char* suffix;
        std::string_view key;
    } slotSettings[] = {
        {"Enabled", ProductState::slotEnablementsKey}, {"Mute", "slot_mutes"}, {"Solo", ProductState::slotSolosKey}};
    // Grouped by kind, not by slot: Enabled for all eight slots, then Mute, then Solo. With the
    // four entries above that makes 28. The eight entries of a kind share one key and differ in
    // the list element, which counts from 0 while the name counts from 1.
    for (const auto& each : slotSettings)
        for (int slot = 0; slot < slotCount; ++slot)
        {
            const auto enabledByDefault = each.key == ProductState::slotEnablementsKey && slot < 2;
            table.push_back({"Slot " + std::to_string(slot + 1) + " " + each.suffix,
                             std::string(each.key),
                             Storage::listFlag,
                             static_cast<std::uint64_t>(slot),
                             onOff,
                             enabledByDefault ? 1 : 0,
                             {multipitch},
                             slot});
        }
    return table;
}

juce::String trimmed(std::string_view text)
{
    return juce::String(std::string(text)).trim();
}
} // namespace

const std::vector<StateSetting>& StateSetting::all()
{
    // Built on the first call and never changed afterwards, so the pointers find hands out stay
    // valid and concurrent first calls are safe.
    static const std::vector<StateSetting> table = buildTable();
    return table;
}

const StateSetting* StateSetting::find(std::string_view name)
{
    const auto wanted = trimmed(name);
    for (const auto& setting : all())
        if (wanted.equalsIgnoreCase(juce::String(setting.name)))
            return &setting;
    return nullptr;
}

std::string StateSetting::names()
{
    std::string text;
    // Entries with a slot are left out here, since the pattern at the end stands for all of them.
    for (const auto& setting : all())
        if (!setting.slot)
            text += setting.name + ", ";
    return text + "Slot N Enabled, Slot N Mute, Slot N Solo (N from 1 to " + std::to_string(slotCount) + ")";
}

std::optional<int> StateSetting::slotOfName(std::string_view name)
{
    // Only the number after "Slot " is judged, not the words that follow: "slot 3 Pitch" gives 2,
    // while "Slot 0" and "Slot 9" give nothing. A second space before the number leaves it empty
    // and is refused too.
    const auto text = trimmed(name);
    if (!text.startsWithIgnoreCase("Slot "))
        return std::nullopt;
    const auto rest = text.substring(5);
    const auto number = rest.upToFirstOccurrenceOf(" ", false, false);
    // The digit check matters because getIntValue would read "3x" as 3; the length limit keeps the
    // number far from overflow.
    if (number.isEmpty() || !number.containsOnly("0123456789") || number.length() > 2)
        return std::nullopt;
    const auto slot = number.getIntValue() - 1;
    return slot >= 0 && slot < slotCount ? std::optional<int>(slot) : std::nullopt;
}

std::int64_t StateSetting::valueOf(std::string_view text) const
{
    const auto wanted = trimmed(text);
    // Names are tried first, and the index of the match is the stored value: "reverse" for Grain
    // Type gives 1.
    for (std::size_t value = 0; value < values.size(); ++value)
        if (wanted.equalsIgnoreCase(juce::String(values[value])))
            return static_cast<std::int64_t>(value);
    // Digits are taken for flags only. A choice must be given by name, so "1" for Grain Type ends
    // in the error below.
    if (storage != Storage::choice && (wanted == "0" || wanted == "1"))
        return wanted == "1" ? 1 : 0;
    throw HostError::usage("--set " + name + ": \"" + std::string(text) + "\" is not one of its values (it takes " +
                           valueNames() + ")");
}

std::string StateSetting::valueName(std::int64_t value) const
{
    // The state may hold a number outside the list, so the range is checked before indexing.
    if (value >= 0 && value < static_cast<std::int64_t>(values.size()))
        return values[static_cast<std::size_t>(value)];
    return "value " + std::to_string(value);
}

std::string StateSetting::valueNames() const
{
    std::string text;
    // The first name gets no separator, the last gets " or " and those between get a comma; two
    // names give "Off or On".
    for (std::size_t value = 0; value < values.size(); ++value)
        text += (value == 0 ? "" : value + 1 == values.size() ? " or " : ", ") + values[value];
    return text;
}

std::optional<std::int64_t> StateSetting::read(const ProductState& state) const
{
    std::optional<bool> flag;
    switch (storage)
    {
    case Storage::choice:
        // A choice is returned as stored, even when no name belongs to it; the flag kinds leave
        // the switch and become 0 or 1 below.
        return state.getInteger(key);
    case Storage::flag:
        flag = state.getBoolean(key);
        break;
    case Storage::listFlag:
        flag = state.getFlag(key, element);
        break;
    }
    return flag ? std::optional<std::int64_t>(*flag ? 1 : 0) : std::nullopt;
}

bool StateSetting::write(ProductState& state, std::int64_t value) const
{
    switch (storage)
    {
    case Storage::choice:
        // The entry is looked up first so that a missing one is reported as false instead of being
        // passed to setInteger. The value is not checked against the names; valueOf yields only
        // valid ones.
        if (!state.getInteger(key))
            return false;
        state.setInteger(key, value);
        return true;
    case Storage::flag:
        // Any value other than 0 switches a flag on, and the setter's own answer is passed back as
        // the result.
        return state.setBoolean(key, value != 0);
    case Storage::listFlag:
        return state.setFlag(key, element, value != 0);
    }
    return false;
}

bool StateSetting::heardIn(std::int64_t mode) const
{
    // Looks at the mode alone; whether a slot's setting is heard also depends on that slot being
    // on, which the caller has to check through slot.
    return std::find(heardInModes.begin(), heardInModes.end(), mode) != heardInModes.end();
}
} // namespace bv::host
