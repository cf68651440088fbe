#include "bv/core/io/ChecksummedFile.h"

#include "bv/core/io/Serialization.h"

#include <openssl/evp.h>

namespace bv::core::io
{
std::string sha256Hex(const void* data, std::size_t length)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestSize = 0;
    static const unsigned char nothing = 0;
    if (EVP_Digest(length == 0 ? &nothing : data, length, digest, &digestSize, EVP_sha256(), nullptr) != 1)
        return {};
    static constexpr char hexDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * digestSize);
    for (unsigned int i = 0; i < digestSize; ++i)
    {
        hex += hexDigits[digest[i] >> 4];
        hex += hexDigits[digest[i] & 0x0F];
    }
    return hex;
}

std::string sha256Hex(std::string_view bytes)
{
    return sha256Hex(bytes.data(), bytes.size());
}

namespace checksummedFile
{
std::size_t prefixLength(std::string_view header)
{
    return header.size() + fixedFieldsLength;
}

std::optional<Layout> layoutOf(std::string_view prefix, std::string_view header, std::uint64_t fileSize,
                               SerializedFileStatus& status)
{
    status = fileUnreadable;
    const auto headerLength = header.size();
    if (prefix.size() < headerLength + 1)
        return std::nullopt;
    if (prefix.substr(0, headerLength) != header || prefix[headerLength] != '\0')
    {
        status = fileHeaderMismatch;
        return std::nullopt;
    }
    if (prefix.size() < prefixLength(header))
        return std::nullopt;

    const auto* fields = reinterpret_cast<const std::uint8_t*>(prefix.data()) + headerLength + 1;
    Layout layout;
    layout.totalLength = detail::loadUInt64(fields);
    const auto flags = detail::loadUInt64(fields + 8);
    if ((flags & ~digestFlag) > formatVersion)
    {
        status = fileVersionUnsupported;
        return std::nullopt;
    }
    layout.hasDigest = (flags & digestFlag) != 0;
    layout.payloadOffset = prefixLength(header) + (layout.hasDigest ? digestLength : 0);
    // The stored length is believed only as far as the file really reaches.
    if (layout.totalLength < layout.payloadOffset || layout.totalLength > fileSize)
        return std::nullopt;
    layout.payloadLength = layout.totalLength - layout.payloadOffset;
    return layout;
}

std::optional<std::string_view> verifiedPayload(std::string_view fileBytes, std::string_view header,
                                                SerializedFileStatus& status)
{
    const auto layout = layoutOf(fileBytes.substr(0, prefixLength(header)), header, fileBytes.size(), status);
    if (!layout)
        return std::nullopt;
    const auto payload = fileBytes.substr(layout->payloadOffset, layout->payloadLength);
    if (layout->hasDigest)
    {
        // Byte for byte: a digest in upper-case digits is a different digest.
        const auto storedDigest = fileBytes.substr(layout->payloadOffset - digestLength, digestLength);
        if (sha256Hex(payload) != storedDigest)
        {
            status = fileChecksumMismatch;
            return std::nullopt;
        }
    }
    return payload;
}

std::optional<SerializedNode> parse(std::string_view fileBytes, std::string_view header, SerializedFileStatus& status)
{
    const auto payload = verifiedPayload(fileBytes, header, status);
    if (!payload)
        return std::nullopt;
    return SerializedNode::fromString(*payload);
}

std::string compose(std::string_view header, std::string_view payload)
{
    const std::uint64_t totalLength = prefixLength(header) + digestLength + payload.size();
    std::string file;
    file.reserve(static_cast<std::size_t>(totalLength));
    file += header;
    file += '\0';
    std::uint8_t numbers[16];
    detail::storeUInt64(numbers, totalLength);
    detail::storeUInt64(numbers + 8, writtenFlags);
    file.append(reinterpret_cast<const char*>(numbers), sizeof numbers);
    file += sha256Hex(payload);
    file += payload;
    return file;
}
} // namespace checksummedFile
} // namespace bv::core::io
