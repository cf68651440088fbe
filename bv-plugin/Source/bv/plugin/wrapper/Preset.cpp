/*
 * Turns a preset's fields into a keyed node and back, checking ranges on the way in. Writing runs
 * from toBytes through toRootNode to the virtual serialize, so a product's own keys land in the
 * same child node. Reading goes through deserialize, where the node's error flag is the only
 * failure report, so a caller has to check it afterwards.
 */
#include "bv/plugin/wrapper/Preset.h"

#include "bv/core/io/Serialization.h"
#include "bv/core/io/SerializationContext.h"

#include <cmath>
#include <memory>

namespace bv::plugin::wrapper
{
namespace
{
using audio::render::RenderFormat;
using core::io::SerializedNode;

constexpr std::int64_t smallestWritableEnum = -128;
constexpr std::int64_t largestWritableEnum = 128;
} // namespace

void Preset::writeEnumValue(SerializedNode& node, std::int64_t value, std::string_view key)
{
    if (node.hasError())
        return;
    // Both ends are inclusive: 128 is written, 129 sets the error flag and writes nothing.
    if (value < smallestWritableEnum || value > largestWritableEnum)
    {
        node.setError();
        return;
    }
    core::io::writeValue(node, value, key);
}

bool Preset::readBoundedValue(SerializedNode& node, double& destination, std::string_view key, double minimum,
                              double maximum)
{
    double value = 0.0;
    if (!core::io::readValue(node, value, key))
        return false;
    // The finite test is needed because NaN compares false with both bounds and would otherwise
    // pass. With the gain limits -200 to 12, a stored 12.5 fails and the destination keeps its old
    // gain.
    if (!std::isfinite(value) || value < minimum || value > maximum)
    {
        node.setError();
        return false;
    }
    destination = value;
    return true;
}

bool Preset::readBoundedValue(SerializedNode& node, std::int64_t& destination, std::string_view key,
                              std::int64_t minimum, std::int64_t maximum)
{
    std::int64_t value = 0;
    if (!core::io::readValue(node, value, key))
        return false;
    if (value < minimum || value > maximum)
    {
        node.setError();
        return false;
    }
    destination = value;
    return true;
}

void Preset::serialize(const core::io::SerializationContext&, SerializedNode& node) const
{
    node.setVersion(formatVersion);
    if (!node.hasError())
        node.writeString("name", 0, name);
    core::io::writeValue(node, factory, "factory");
    core::io::writeValue(node, bypass, "bypass");
    core::io::writeValue(node, zoom, "zoom");
    core::io::writeValue(node, gain, "gain");
    writeEnumValue(node, static_cast<std::int64_t>(inputFormat), "input_format");
    writeEnumValue(node, static_cast<std::int64_t>(outputFormat), "output_format");
}

// Fields are assigned as they are read, so a failure leaves a mix: with a good "input_format" and
// a bad "output_format", the input format is already replaced while the output format stays. A
// caller that needs all or nothing must read into a copy.
void Preset::deserialize(const core::io::SerializationContext&, SerializedNode& node)
{
    if (node.hasError())
        return;
    // Read into a local first, so a failed read cannot disturb the current name.
    std::string readName;
    node.readString(readName, "name", 0);
    if (node.hasError())
        return;
    name = std::move(readName);

    core::io::readValue(node, factory, "factory");
    core::io::readValue(node, bypass, "bypass");
    readBoundedValue(node, zoom, "zoom", minimumZoom, maximumZoom);
    readBoundedValue(node, gain, "gain", minimumGainDb, maximumGainDb);

    for (const bool isOutput : {false, true})
    {
        std::int64_t value = 0;
        if (!readBoundedValue(node, value, isOutput ? "output_format" : "input_format", 0,
                              audio::render::renderFormatCount - 1))
            return;
        // The cast comes after the range check, so acceptsFormat is only asked about values from 0
        // to renderFormatCount - 1.
        const auto format = static_cast<RenderFormat>(value);
        if (!acceptsFormat(format, isOutput))
        {
            node.setError();
            return;
        }
        (isOutput ? outputFormat : inputFormat) = format;
    }
}

void Preset::resetToDefaults()
{
    factory = true;
    bypass = false;
    zoom = 1.0;
    gain = 0.0;
    inputFormat = RenderFormat::Mono;
    outputFormat = RenderFormat::StereoVBAP;
}

SerializedNode Preset::toRootNode() const
{
    auto child = std::make_unique<SerializedNode>();
    // The child must be filled before writeChild, since the move gives its ownership away.
    serialize(core::io::SerializationContext(), *child);
    SerializedNode root;
    root.writeChild(std::move(child), childKey, 0);
    return root;
}

std::vector<std::uint8_t> Preset::toBytes() const
{
    return toRootNode().toByteVector();
}

bool Preset::acceptsFormat(RenderFormat format, bool) const
{
    return audio::render::isValidRenderFormat(format);
}
} // namespace bv::plugin::wrapper
