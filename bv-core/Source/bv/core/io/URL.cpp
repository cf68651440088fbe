/*
 * Cuts file names out of a path by code-point index, which Utf8String supplies for both the search
 * and the cut, and writes the path to a node or reads it back.
 */
#include "bv/core/io/URL.h"

#include "bv/core/files/Path.h"
#include "bv/core/io/SerializedNode.h"

#include <utility>

namespace bv::core::io
{
URL::URL(std::string text) : path(std::move(text)) {}

char URL::separator()
{
    return files::pathSeparator().front();
}

std::string URL::getFileName() const
{
    const auto lastSeparator = path.lastIndexOf(std::string(1, separator()));
    // A path ending in the separator gives an empty name, since the start then equals the length.
    return lastSeparator < 0 ? path.text() : path.substring(lastSeparator + 1);
}

std::string URL::getFileNameWithoutExtension() const
{
    const Utf8String fileName(getFileName());
    const auto lastDot = fileName.lastIndexOf(".");
    // "a.tar.gz" gives "a.tar"; ".cfg" gives the empty text, its dot being at index 0.
    return lastDot < 0 ? fileName.text() : fileName.substring(0, lastDot);
}

void URL::serialize(const SerializationContext&, SerializedNode& node) const
{
    node.setVersion(formatVersion);
    node.writeString("path", 0, path.text());
}

void URL::deserialize(const SerializationContext&, SerializedNode& node)
{
    std::string text;
    node.readString(text, "path", 0);
    path.assign(std::move(text));
}
} // namespace bv::core::io
