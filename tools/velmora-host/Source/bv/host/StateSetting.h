#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bv::host
{
class ProductState;

// A setting the product keeps in its state chunk and offers no parameter for: the Basic ensemble
// and its bass voices, the voices' movement and grain type, and each Multipitch slot's enable, mute
// and solo. The host sets them by name and value like parameters ("Grain Type=Reverse", "Slot 8
// Enabled=On"), by editing the state chunk the plug-in writes and reads.
//
// The table is constant; any thread.
struct StateSetting
{
    // How the value is stored under key: an 8-byte integer (the index of the value's name), a
    // 1-byte flag, or one 1-byte element of a flag list.
    enum class Storage
    {
        choice,
        flag,
        listFlag
    };

    std::string name;
    std::string key;
    Storage storage = Storage::choice;
    // The list element of a listFlag (the slot).
    std::uint64_t element = 0;
    // The values' names in the order of their stored values: "Off", "On" for the flags.
    std::vector<std::string> values;
    // The stored value of a new instance's default preset.
    std::int64_t defaultValue = 0;
    // The modes (0 Basic, 1 Detune, 2 Multipitch) in which the setting is heard.
    std::vector<std::int64_t> heardInModes;
    // The Multipitch slot (0 to 7) of a slot's setting: heard only while the slot is on.
    std::optional<int> slot;

    // Every setting, in the order info lists them.
    static const std::vector<StateSetting>& all();
    // By name, case-insensitive; null for a name that is none.
    static const StateSetting* find(std::string_view name);
    // "Ensemble, Add Bass, Voice Movement, Grain Type, Slot N Enabled, Slot N Mute, Slot N Solo (N
    // from 1 to 8)": the names, for messages.
    static std::string names();
    // The slot (0 to 7) a parameter's or setting's name begins with ("Slot 3 Pitch"), if any.
    static std::optional<int> slotOfName(std::string_view name);

    // The stored value of a value's name (any case; "1"/"0" for a flag too). Throws a usage
    // HostError that lists the values.
    std::int64_t valueOf(std::string_view text) const;
    // The name of a stored value; "value N" for one the setting does not have.
    std::string valueName(std::int64_t value) const;
    // "Regular, Reverse or Both".
    std::string valueNames() const;

    // Empty when the state holds no such entry.
    std::optional<std::int64_t> read(const ProductState& state) const;
    // Answers false, and changes nothing, when the state holds no such entry.
    bool write(ProductState& state, std::int64_t value) const;

    bool heardIn(std::int64_t mode) const;
};
} // namespace bv::host
