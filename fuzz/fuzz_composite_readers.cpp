// Runs every composite reader on a node parsed from the input, with the keys the node itself
// offers, so that crafted counts, sizes and nesting reach the readers.
#include "bv/core/io/Serialization.h"
#include "bv/core/math/Vector3DType.h"
#include "bv/core/ui/Color.h"

#include <set>
#include <string>
#include <vector>

using namespace bv::core::io;

namespace
{
const SerializationContext context;

// An entry named "gains.size" gives the key "gains". A name that is nothing but a suffix stays
// whole, so no key becomes empty that way, and only one suffix comes off: "a.value.size" gives
// "a.value".
std::string withoutSuffix(const std::string& name)
{
    for (const char* suffix : {".size", ".value", ".content"})
    {
        const std::string tail(suffix);
        if (name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0)
            return name.substr(0, name.size() - tail.size());
    }
    return name;
}

void readEverything(const SerializedNode& parsed, const std::string& key, std::uint64_t index)
{
    // Each reader gets a fresh copy: the error flag of one must not hide the others' paths.
    {
        auto node = parsed;
        std::string text;
        node.readString(text, key, index, std::string_view("default"));
        // The overload without a default runs on the same copy, with text still holding what the
        // first read left.
        node.readString(text, key, index);
    }
    {
        auto node = parsed;
        std::optional<std::int64_t> value;
        readOptional(node, value, key);
    }
    // Two passes: one without a content index, one with the index the entry was stored under.
    for (const std::optional<std::uint64_t> contentIndex : {std::optional<std::uint64_t>(), std::optional(index)})
    {
        auto node = parsed;
        std::vector<bool> flags;
        readBoolVector(node, flags, key, contentIndex);
        auto again = parsed;
        std::vector<bv::core::math::Vector3DType<double>> directions;
        readObjectVector(again, context, directions, key, contentIndex);
        auto third = parsed;
        std::vector<bv::core::ui::Color> colors;
        readObjectVector(third, context, colors, key, contentIndex);
    }
    {
        auto node = parsed;
        std::vector<double> samples;
        readRawVector(node, samples, key);
        std::vector<std::int64_t> numbers;
        // The second element type is read from the same node under the same key, after the first
        // read.
        readRawVector(node, numbers, key);
    }
    if (auto child = parsed.readChild(key, index))
    {
        // Copied before the colour reads the child, so the direction starts from an unread one.
        auto copy = *child;
        bv::core::ui::Color color;
        color.deserialize(context, *child);
        bv::core::math::Vector3DType<double> direction;
        direction.deserialize(context, copy);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> input(data, data + size);
    const auto parsed = SerializedNode::parse(input.data(), input.size());
    // A set, so that "gains.size" and "gains.content", both at index 0, run the readers once, for
    // ("gains", 0).
    std::set<std::pair<std::string, std::uint64_t>> keys;
    for (const auto& entry : parsed.getEntries())
        keys.emplace(withoutSuffix(entry.getName()), entry.getIndex());
    // Keeps at least one key, so the readers also run on a node without entries.
    keys.emplace("k", 0);
    for (const auto& [key, index] : keys)
        readEverything(parsed, key, index);
    return 0;
}
