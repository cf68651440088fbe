/*
 * Takes a plug-in's state bytes apart into a root node and its preset child, edits single entries
 * of that child, and joins the two again. fromBytes turns away chunks of another shape; after it,
 * getters and setters work on the preset node alone, and the root keeps its old child until
 * toBytes puts the edited one in its place. Edits go through withEntry, which builds a new node
 * instead of changing the old one. Integers and doubles share one 8-byte little-endian form, while
 * flags are single bytes.
 */
#include "bv/host/ProductState.h"

#include <cstring>

#include <juce_core/juce_core.h>

#include <memory>
#include <string>

namespace bv::host
{
namespace
{
using core::io::SerializedNode;

// A copy of the node with the entry (name, index) holding these bytes, in its old place or last.
SerializedNode withEntry(const SerializedNode& node, std::string_view name, const std::vector<std::uint8_t>& data,
                         std::uint64_t index = 0)
{
    // Entries keep their order, and only the first match is replaced: a second entry with the same
    // name and index would be copied as it is.
    SerializedNode copy;
    bool replaced = false;
    for (const auto& entry : node.getEntries())
    {
        if (!replaced && entry.matches(name, index))
        {
            copy.write(data.data(), data.size(), name, index);
            replaced = true;
        }
        else
            copy.write(entry.getData().data(), entry.getDataSize(), entry.getName(), entry.getIndex());
    }
    if (!replaced)
        copy.write(data.data(), data.size(), name, index);
    return copy;
}

// The one byte of the entry (name, index) as a flag; empty when there is no such entry of one byte.
std::optional<bool> byteAt(const SerializedNode& node, std::string_view name, std::uint64_t index)
{
    // The first match decides. An entry of another size answers empty, as a missing one does, so
    // the setters built on this never overwrite it; a non-zero byte counts as true.
    for (const auto& entry : node.getEntries())
        if (entry.matches(name, index))
            return entry.getDataSize() == 1 ? std::optional<bool>(entry.getData()[0] != 0) : std::nullopt;
    return std::nullopt;
}

std::string flagEntryName(std::string_view listKey)
{
    return std::string(listKey) + ".value";
}
} // namespace

ProductState::ProductState(SerializedNode rootNode, SerializedNode presetNode)
    : root(std::move(rootNode)), preset(std::move(presetNode))
{
}

std::optional<ProductState> ProductState::fromBytes(const std::vector<std::uint8_t>& chunk)
{
    if (chunk.empty())
        return std::nullopt;
    auto root = SerializedNode::parse(chunk.data(), chunk.size());
    if (root.hasError())
        return std::nullopt;
    auto preset = root.readChild(presetKey, 0);
    // The output format entry tells the product's preset from a child of the same name in another
    // plug-in's state.
    if (preset == nullptr || preset->hasError() || !preset->hasEntry(outputFormatKey))
        return std::nullopt;
    return ProductState(std::move(root), std::move(*preset));
}

std::optional<std::int64_t> ProductState::modeFromName(std::string_view name)
{
    static constexpr std::string_view names[] = {"basic", "detune", "multipitch"};
    const auto wanted = juce::String(std::string(name)).trim();
    // The position in names is the mode's value, so their order must follow the mode constants:
    // "detune" stands at 1, which is detuneMode.
    for (std::size_t mode = 0; mode < std::size(names); ++mode)
        if (wanted.equalsIgnoreCase(juce::String(std::string(names[mode]))))
            return static_cast<std::int64_t>(mode);
    return std::nullopt;
}

std::optional<std::int64_t> ProductState::getInteger(std::string_view key) const
{
    std::int64_t value = 0;
    // A read that does not give exactly eight bytes counts as no value.
    if (preset.read(&value, key, 0, sizeof value) != static_cast<std::int64_t>(sizeof value))
        return std::nullopt;
    return juce::ByteOrder::swapIfBigEndian(value);
}

std::optional<double> ProductState::getDouble(std::string_view key) const
{
    const auto bits = getInteger(key);
    if (!bits)
        return std::nullopt;
    // The integer carries the double's bit pattern, already in the machine's byte order, so the
    // bits are copied and not converted.
    double value = 0.0;
    std::memcpy(&value, &*bits, sizeof value);
    return value;
}

void ProductState::setInteger(std::string_view key, std::int64_t value)
{
    const auto littleEndian = juce::ByteOrder::swapIfBigEndian(value);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&littleEndian);
    preset = withEntry(preset, key, std::vector<std::uint8_t>(bytes, bytes + sizeof littleEndian));
}

std::optional<bool> ProductState::getFlag(std::string_view listKey, std::uint64_t index) const
{
    return byteAt(preset, flagEntryName(listKey), index);
}

std::optional<bool> ProductState::getBoolean(std::string_view key) const
{
    return byteAt(preset, key, 0);
}

bool ProductState::setBoolean(std::string_view key, bool value)
{
    if (!getBoolean(key))
        return false;
    preset = withEntry(preset, key, {static_cast<std::uint8_t>(value ? 1 : 0)});
    return true;
}

bool ProductState::setFlag(std::string_view listKey, std::uint64_t index, bool value)
{
    if (!getFlag(listKey, index))
        return false;
    preset = withEntry(preset, flagEntryName(listKey), {static_cast<std::uint8_t>(value ? 1 : 0)}, index);
    return true;
}

std::uint64_t ProductState::setAllFlags(std::string_view listKey, bool value)
{
    // The walk ends at the first index setFlag refuses. With elements 0, 1 and 3, it sets two,
    // answers 2 and leaves 3 alone.
    std::uint64_t index = 0;
    while (setFlag(listKey, index, value))
        ++index;
    return index;
}

std::vector<std::uint8_t> ProductState::toBytes() const
{
    // The root member stays unchanged, so later edits and further calls still work.
    return withEntry(root, presetKey, preset.toByteVector()).toByteVector();
}
} // namespace bv::host
