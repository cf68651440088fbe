/*
 * Hashes bytes with SHA-256 and uses the result to build and check a file image made of a header,
 * a zero byte, two numbers, an optional digest and a payload. On the way out, compose puts the
 * parts together in one string. On the way in, parse calls verifiedPayload, which has layoutOf
 * place the payload before it compares the digest, and only then builds the node. No state is kept
 * between calls, and a refusal returns nothing, with its reason in the status argument.
 */
#include "bv/core/io/ChecksummedFile.h"

#include "bv/core/io/Serialization.h"

#include <openssl/evp.h>

#include <memory>

namespace bv::core::io
{
std::optional<Sha256Digest> sha256(std::initializer_list<std::string_view> pieces)
{
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (context == nullptr || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return std::nullopt;
    // Pieces are fed in order into one running digest, so "ab" and "c" hash like "abc". Empty
    // pieces add nothing and are skipped, which also keeps a null data pointer from reaching the
    // library.
    for (const std::string_view piece : pieces)
        if (!piece.empty() && EVP_DigestUpdate(context.get(), piece.data(), piece.size()) != 1)
            return std::nullopt;
    Sha256Digest digest{};
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &size) != 1 || size != digest.size())
        return std::nullopt;
    return digest;
}

std::string sha256Hex(const void* data, std::size_t length)
{
    const auto digest = sha256({std::string_view(static_cast<const char*>(data), length)});
    // An empty string means that hashing failed; it can never equal a 64-digit digest.
    if (!digest)
        return {};
    static constexpr char hexDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * digest->size());
    for (const unsigned char byte : *digest)
    {
        // High half first: 0xA7 gives index 10, 'a', then index 7, '7'.
        hex += hexDigits[byte >> 4];
        hex += hexDigits[byte & 0x0F];
    }
    return hex;
}

std::string sha256Hex(std::string_view bytes)
{
    return sha256Hex(bytes.data(), bytes.size());
}

// The kind brings its own article, since it is inserted as it stands. fileUnreadable and unknown
// values share the default sentence.
std::string describeFileStatus(SerializedFileStatus status, std::string_view kind)
{
    switch (status)
    {
    case fileHeaderMismatch:
        return "is not " + std::string(kind);
    case fileVersionUnsupported:
        return "was written in a newer format";
    case fileChecksumMismatch:
        return "is damaged (its checksum does not match)";
    case fileNotRegular:
        return "is not a regular file";
    case fileTooLarge:
        return "is larger than " + std::string(kind) + " can be";
    default:
        return "cannot be read as " + std::string(kind) + " (unreadable, or shorter than it says)";
    }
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
    // Set first, so that each return without a status of its own reports fileUnreadable.
    status = fileUnreadable;
    const auto headerLength = header.size();
    if (prefix.size() < headerLength + 1)
        return std::nullopt;
    // The zero byte must follow directly, or a longer header that begins with this one would pass:
    // "ABCD" is not accepted for "ABC".
    if (prefix.substr(0, headerLength) != header || prefix[headerLength] != '\0')
    {
        status = fileHeaderMismatch;
        return std::nullopt;
    }
    // This has to come before the loads below, which read 16 bytes without a length check.
    if (prefix.size() < prefixLength(header))
        return std::nullopt;

    const auto* fields = reinterpret_cast<const std::uint8_t*>(prefix.data()) + headerLength + 1;
    Layout layout;
    layout.totalLength = detail::loadUInt64(fields);
    const auto flags = detail::loadUInt64(fields + 8);
    // With the digest bit masked out, 0 and 1 pass and 2 is refused, as is a value with bit 63
    // set.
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
    // Cannot wrap, because the total was just checked to reach the offset. A 4-byte header with
    // digest puts the payload at 4 + 17 + 64 = 85, so a total of 95 leaves 10 bytes.
    layout.payloadLength = layout.totalLength - layout.payloadOffset;
    return layout;
}

// The result is a view into fileBytes, not a copy, so the caller must keep those bytes alive while
// using it.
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
        // A failed hash gives an empty string and therefore ends here as a mismatch too.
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
    // The total counts the whole file, including the header and the number itself, as layoutOf
    // expects.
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
