/*
 * Connects a node's flat form to files on disk. Saving puts the flat form under a header with
 * checksummedFile::compose and hands the result to the file replacement; loading reads a bounded
 * number of bytes and lets checksummedFile::parse judge them. Problems with the file itself are
 * turned into a status here, those with its content come from that parser.
 */
#include "bv/core/files/FileReplacement.h"
#include "bv/core/files/Path.h"
#include "bv/core/files/SmallFile.h"
#include "bv/core/files/TemporarySibling.h"
#include "bv/core/io/ChecksummedFile.h"
#include "bv/core/io/SerializedNode.h"

namespace bv::core::io
{
bool SerializedNode::writeToFile(std::string_view header, std::string_view path) const
{
    const files::Path target(path);
    if (target.isEmpty())
        return false;
    const files::Path folder = target.getParent();
    folder.createDirectory();
    // What an interrupted save left in the folder goes with the next one.
    files::removeStaleTemporarySiblings(folder.toString());
    return files::replaceFileContent(target.toString(), checksummedFile::compose(header, toString()));
}

std::optional<SerializedNode> SerializedNode::readFromFile(std::string_view path, std::string_view header,
                                                           std::int32_t& status)
{
    // Set first, so that an empty path and a missing or unreadable file report this status without
    // setting it again.
    status = fileUnreadable;
    const files::Path source(path);
    if (source.isEmpty())
        return std::nullopt;
    const auto file = files::readSmallFile(source.toString(), checksummedFile::largestFileLength);
    switch (file.check)
    {
    case files::SmallFileCheck::read:
        return checksummedFile::parse(file.bytes, header, status);
    case files::SmallFileCheck::notRegular:
        status = fileNotRegular;
        return std::nullopt;
    case files::SmallFileCheck::tooLarge:
        status = fileTooLarge;
        return std::nullopt;
    case files::SmallFileCheck::missing:
    case files::SmallFileCheck::unreadable:
        break;
    }
    return std::nullopt;
}

// For callers that need only the node: the reason for a failure is dropped.
std::optional<SerializedNode> readFromFileQuiet(std::string_view path, std::string_view header)
{
    SerializedFileStatus status = fileUnreadable;
    return SerializedNode::readFromFile(path, header, status);
}
} // namespace bv::core::io
