#include "bv/host/PresetFile.h"

#include "bv/core/io/ChecksummedFile.h"
#include "bv/core/io/SerializedNode.h"
#include "bv/host/HostError.h"
#include "bv/host/ProductState.h"

namespace bv::host
{
std::vector<std::uint8_t> PresetFile::readChunk(const juce::File& file, const std::string& pluginName)
{
    const auto name = HostError::quoted(file);
    if (!file.existsAsFile())
        throw HostError::failure("no preset file at " + name);

    std::int32_t status = core::io::fileUnreadable;
    const auto node = core::io::SerializedNode::readFromFile(file.getFullPathName().toStdString(), pluginName, status);
    if (!node)
    {
        switch (status)
        {
        case core::io::fileHeaderMismatch:
            throw HostError::failure(name + " is not a preset file of " + pluginName);
        case core::io::fileVersionUnsupported:
            throw HostError::failure(name + " is a preset file of a newer format than " + pluginName + " reads");
        case core::io::fileChecksumMismatch:
            throw HostError::failure(name + " is damaged (its checksum does not match)");
        case core::io::fileNotRegular:
            throw HostError::failure(
                name + " is not a regular file (a named pipe or a device): no preset file is read from it");
        case core::io::fileTooLarge:
            throw HostError::failure(name + " is larger than any preset file can be (" +
                                     std::to_string(core::io::checksummedFile::largestFileLength / 1024) +
                                     " KiB at most)");
        default:
            throw HostError::failure("cannot read " + name + " as a preset file of " + pluginName +
                                     " (unreadable, or shorter than a preset file)");
        }
    }
    const auto preset = node->readChild(ProductState::presetKey, 0);
    if (node->hasError() || preset == nullptr || preset->hasError())
        throw HostError::failure(name + " holds no preset " + pluginName + " can read");
    return node->toByteVector();
}
} // namespace bv::host
