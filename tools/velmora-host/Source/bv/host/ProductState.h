#pragma once

#include "bv/core/io/SerializedNode.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace bv::host
{
// The product's state chunk, as far as the host edits it: a root node holding one child "preset"
// whose entries include the plug-in mode and the input and output render formats (8-byte integers).
// The mode, the formats and the other settings without a parameter (StateSetting) are reached only
// through this chunk.
// Entries are replaced in place; everything the host does not touch goes back byte for byte.
//
// Used by one thread at a time.
class ProductState
{
public:
    // The values of the mode.
    static constexpr std::int64_t basicMode = 0;
    static constexpr std::int64_t detuneMode = 1;
    static constexpr std::int64_t multipitchMode = 2;

    static constexpr std::string_view presetKey = "preset";
    static constexpr std::string_view modeKey = "plugin_mode";
    static constexpr std::string_view inputFormatKey = "input_format";
    static constexpr std::string_view outputFormatKey = "output_format";
    // The editor's zoom, 1.0 for 100 % (an 8-byte double).
    static constexpr std::string_view zoomKey = "zoom";
    // The flag list of the eight Multipitch slots that take part.
    static constexpr std::string_view slotEnablementsKey = "slot_enablements";
    // The slots' solo flags: while any is set only soloed slots and no dry input are heard, so a
    // solo on a slot that is off silences everything.
    static constexpr std::string_view slotSolosKey = "slot_solos";

    // Empty when the bytes are not a chunk of this shape (another plug-in's state).
    static std::optional<ProductState> fromBytes(const std::vector<std::uint8_t>& chunk);

    // The mode's value for its name (basic, detune, multipitch; any case); empty for another name.
    static std::optional<std::int64_t> modeFromName(std::string_view name);

    std::optional<std::int64_t> getInteger(std::string_view key) const;
    std::optional<double> getDouble(std::string_view key) const;
    // Replaces the entry, or appends it when the preset has none.
    void setInteger(std::string_view key, std::int64_t value);

    // A flag (one byte, key at index 0); empty when the preset has no such entry.
    std::optional<bool> getBoolean(std::string_view key) const;
    // Replaces a flag the preset has; answers false, and changes nothing, for one it lacks.
    bool setBoolean(std::string_view key, bool value);

    // An element of a flag list (one byte in each entry key.value, at the element's index); empty
    // when the list has no such element.
    std::optional<bool> getFlag(std::string_view listKey, std::uint64_t index) const;
    // Replaces an element the list has; answers false, and changes nothing, for one it lacks.
    bool setFlag(std::string_view listKey, std::uint64_t index, bool value);
    // Sets every element the list has; answers how many there are.
    std::uint64_t setAllFlags(std::string_view listKey, bool value);

    std::vector<std::uint8_t> toBytes() const;

private:
    ProductState(core::io::SerializedNode rootNode, core::io::SerializedNode presetNode);

    core::io::SerializedNode root;
    core::io::SerializedNode preset;
};
} // namespace bv::host
