#pragma once

#include "bv/core/io/SerializedNode.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

// The file form of a SerializedNode (presets, settings). H = header bytes, P = payload bytes,
// numbers little-endian:
//
//   offset   size  field
//   0        H     header text, no terminator
//   H        1     0x00
//   H + 1    8     total length of the file: H + 81 + P (H + 17 + P without digest)
//   H + 9    8     flags: bit 62 = a digest follows; the other bits = format version (1)
//   H + 17   64    SHA-256 of the payload, lower-case hexadecimal (only with bit 62)
//   H + 81   P     the node's flat form
//
// Everything here works on bytes alone (no file system, no framework), so that the fuzzer runs the
// very checks the file reader runs.
namespace bv::core::io
{
// Why a read failed. 1 is also the value left after a successful read.
using SerializedFileStatus = std::int32_t;
inline constexpr SerializedFileStatus fileUnreadable = 1;
inline constexpr SerializedFileStatus fileHeaderMismatch = 2;
inline constexpr SerializedFileStatus fileVersionUnsupported = 3;
inline constexpr SerializedFileStatus fileChecksumMismatch = 4;
// Refused before anything was read: a folder, a named pipe, a device or a socket (5), or a regular
// file larger than any settings file or preset can be (6).
inline constexpr SerializedFileStatus fileNotRegular = 5;
inline constexpr SerializedFileStatus fileTooLarge = 6;

// The SHA-256 digest of the pieces one after the other, as 32 bytes; none when libcrypto fails.
using Sha256Digest = std::array<unsigned char, 32>;
std::optional<Sha256Digest> sha256(std::initializer_list<std::string_view> pieces);
// The SHA-256 digest as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view bytes);
std::string sha256Hex(const void* data, std::size_t length);

// Why a file could not be read as a file of the given kind ("a settings file", "a preset file of
// Velmora"), as the rest of a sentence whose subject is the file: "is not a settings file", "was
// written in a newer format", and so on. The one table of these sentences, for every reader.
std::string describeFileStatus(SerializedFileStatus status, std::string_view kind);

// SerializedNode::readFromFile without the status.
std::optional<SerializedNode> readFromFileQuiet(std::string_view path, std::string_view header);

namespace checksummedFile
{
inline constexpr std::uint64_t digestFlag = std::uint64_t(1) << 62;
inline constexpr std::uint64_t formatVersion = 1;
inline constexpr std::uint64_t writtenFlags = digestFlag | formatVersion;
inline constexpr std::size_t digestLength = 64;
// The 0x00 after the header, the total length and the flags.
inline constexpr std::size_t fixedFieldsLength = 17;
// The largest settings file or preset file that is read, far above what either holds (a few
// kilobytes): a larger file is none of them, and is refused before it is read.
inline constexpr std::uint64_t largestFileLength = 1024 * 1024;

struct Layout
{
    std::uint64_t totalLength = 0;
    bool hasDigest = false;
    std::uint64_t payloadOffset = 0;
    std::uint64_t payloadLength = 0;
};

// The number of leading bytes that layoutOf needs: the header and the fixed fields.
std::size_t prefixLength(std::string_view header);

// Checks the leading bytes of a file of fileSize bytes: the header and its 0x00 (status 2), the
// format version (3), and a total length that covers the fixed fields and the digest and does not
// exceed the file's real size (else 1, before anything is allocated for the payload). A prefix
// shorter than prefixLength (a short file) gives 1, unless the bytes it has already differ from
// the header.
std::optional<Layout> layoutOf(std::string_view prefix, std::string_view header, std::uint64_t fileSize,
                               SerializedFileStatus& status);

// The payload of a whole file's bytes, its digest verified (status 4 when it does not match), or
// nothing with the status saying why. Bytes after the total length are ignored.
std::optional<std::string_view> verifiedPayload(std::string_view fileBytes, std::string_view header,
                                                SerializedFileStatus& status);

// The node held by a whole file's bytes: verifiedPayload, then the parse of the flat form. The node
// may carry its error flag (a malformed version entry); the caller examines it.
std::optional<SerializedNode> parse(std::string_view fileBytes, std::string_view header, SerializedFileStatus& status);

// The bytes of a file holding the payload under the header, with digest and format version 1.
std::string compose(std::string_view header, std::string_view payload);
} // namespace checksummedFile
} // namespace bv::core::io
