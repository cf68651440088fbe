/*
 * Moves a plug-in's state between bytes and a checksummed preset file that carries the plug-in's
 * name, throwing a HostError that names the file or the plug-in when a step fails.
 */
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

    // Starts as unreadable so that the message below has a reason even if the read leaves the
    // status alone.
    std::int32_t status = core::io::fileUnreadable;
    const auto node = core::io::SerializedNode::readFromFile(file.getFullPathName().toStdString(), pluginName, status);
    if (!node)
    {
        const std::string kind = "a preset file of " + pluginName;
        std::string reason = core::io::describeFileStatus(status, kind);
        if (status == core::io::fileTooLarge)
            reason += " (" + std::to_string(core::io::checksummedFile::largestFileLength / 1024) + " KiB at most)";
        throw HostError::failure(name + " " + reason);
    }
    // The child is read only to prove that it is there; the whole root is returned, as that is the
    // shape of a state chunk. Errors are looked for on both nodes.
    const auto preset = node->readChild(ProductState::presetKey, 0);
    if (node->hasError() || preset == nullptr || preset->hasError())
        throw HostError::failure(name + " holds no preset " + pluginName + " can read");
    return node->toByteVector();
}

void PresetFile::writeChunk(const juce::File& file, const std::string& pluginName,
                            const std::vector<std::uint8_t>& chunk)
{
    const auto node = core::io::SerializedNode::fromByteVector(chunk);
    if (node.hasError())
        throw HostError::failure(pluginName + " gave a state that is no preset");
    if (!node.writeToFile(pluginName, file.getFullPathName().toStdString()))
        throw HostError::failure("could not write the preset " + HostError::quoted(file));
}
} // namespace bv::host
