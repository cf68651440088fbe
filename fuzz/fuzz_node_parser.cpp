// Any byte string must parse within its bounds; whatever parses cleanly must flatten to a form that
// parses back to the same entries.
#include "bv/core/io/SerializedNode.h"

#include <cstdlib>
#include <vector>

using bv::core::io::SerializedNode;

namespace
{
void require(bool condition)
{
    if (!condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A block of its own, exactly as long as the input, so that any read beyond it is caught.
    const std::vector<std::uint8_t> input(data, data + size);
    const auto node = SerializedNode::parse(input.data(), input.size());
    if (node.hasError() && node.getVersion() == 1 && node.getEntries().empty())
        return 0;

    const auto flat = node.toByteVector();
    require(flat.size() == node.flatSize());
    const auto again = SerializedNode::fromByteVector(flat);
    require(again.hasError() == node.hasError());
    require(again.getVersion() == node.getVersion());
    require(again.getEntries().size() == node.getEntries().size());
    for (std::size_t i = 0; i < node.getEntries().size(); ++i)
    {
        const auto& original = node.getEntries()[i];
        const auto& read = again.getEntries()[i];
        require(read.getName() == original.getName() && read.getIndex() == original.getIndex() &&
                read.getData() == original.getData());
        // Every entry may be somebody's child.
        if (const auto child = node.readChild(original.getName(), original.getIndex()))
            require(child->flatSize() >= 8);
    }
    require(again.toByteVector() == flat);
    return 0;
}
