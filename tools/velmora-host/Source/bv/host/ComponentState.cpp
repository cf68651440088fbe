/*
 * Gets at the plug-in's own state bytes inside the XML record that JUCE's VST3 host exchanges.
 * Reading decodes the record, takes the component's Base64 text and strips the framework's
 * wrapping from the result; writing builds the same record around the bare bytes. A record that
 * cannot be decoded gives an empty result, not an exception.
 */
#include "bv/host/ComponentState.h"

#include <cstring>
#include <string_view>

namespace bv::host
{
namespace
{
constexpr const char* stateTag = "VST3PluginState";
constexpr const char* componentTag = "IComponent";
constexpr std::string_view privateDataMarker = "JUCEPrivateData";

std::uint32_t bigEndianAt(const std::uint8_t* bytes)
{
    return (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8) |
           std::uint32_t(bytes[3]);
}
} // namespace

std::vector<std::uint8_t> ComponentState::withoutFrameworkWrapping(const juce::MemoryBlock& componentState)
{
    const auto* bytes = static_cast<const std::uint8_t*>(componentState.getData());
    // begin and end close in on the payload, and nothing is copied until the return. Without
    // either wrapping the whole block comes back.
    std::size_t begin = 0;
    std::size_t end = componentState.getSize();

    // The VST2 compatible form: "VstW", header size, version, bypass, then a "CcnK" bank of 160
    // bytes whose last 4 bytes are the chunk size.
    constexpr std::size_t bankSize = 160;
    if (end >= 8 && std::memcmp(bytes, "VstW", 4) == 0)
    {
        // The size field counts what follows the first 8 bytes. With a size of 8 the bank starts
        // at 16, its chunk size is at 172 and the chunk at 176.
        const auto headerEnd = std::size_t(bigEndianAt(bytes + 4)) + 8;
        if (headerEnd + bankSize <= end && std::memcmp(bytes + headerEnd, "CcnK", 4) == 0)
        {
            const auto chunkSize = std::size_t(bigEndianAt(bytes + headerEnd + bankSize - 4));
            begin = headerEnd + bankSize;
            // Cut to the bytes that are there, as the stored size may claim more.
            end = begin + std::min(chunkSize, end - begin);
        }
    }

    // The private trailer: 8 zero bytes, the private data, its size (64 bits), the marker.
    const auto markerLength = privateDataMarker.size();
    if (end - begin >= markerLength + 16 &&
        std::memcmp(bytes + end - markerLength, privateDataMarker.data(), markerLength) == 0)
    {
        std::uint64_t privateSize = 0;
        std::memcpy(&privateSize, bytes + end - markerLength - 8, 8);
        privateSize = juce::ByteOrder::swapIfBigEndian(privateSize);
        // The 16 are the zero bytes and the size field, 8 each. With 20 private bytes and the 15
        // of the marker, 51 come off.
        const auto trailer = privateSize + markerLength + 16;
        // The first comparison is needed because a huge stored size could wrap the sum round to a
        // small one.
        if (privateSize <= end - begin && trailer <= end - begin)
            end -= static_cast<std::size_t>(trailer);
    }
    return {bytes + begin, bytes + end};
}

std::optional<std::vector<std::uint8_t>> ComponentState::read(juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation(state);
    const auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), static_cast<int>(state.getSize()));
    if (xml == nullptr || !xml->hasTagName(stateTag))
        return std::nullopt;
    const auto* component = xml->getChildByName(componentTag);
    if (component == nullptr)
        return std::nullopt;
    juce::MemoryBlock chunk;
    if (!chunk.fromBase64Encoding(component->getAllSubText()))
        return std::nullopt;
    return withoutFrameworkWrapping(chunk);
}

// The record carries only the component's element, and none for the controller.
void ComponentState::write(juce::AudioPluginInstance& plugin, const std::vector<std::uint8_t>& chunk)
{
    juce::XmlElement state(stateTag);
    state.createNewChildElement(componentTag)
        ->addTextElement(juce::MemoryBlock(chunk.data(), chunk.size()).toBase64Encoding());
    juce::MemoryBlock binary;
    juce::AudioProcessor::copyXmlToBinary(state, binary);
    plugin.setStateInformation(binary.getData(), static_cast<int>(binary.getSize()));
}
} // namespace bv::host
