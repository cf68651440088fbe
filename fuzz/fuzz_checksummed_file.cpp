// The checks of the checksummed-file reader on arbitrary file contents. The first byte chooses the
// header and whether the rest is a whole file or a payload wrapped into a valid file first, so that
// the parse behind a verified digest is reached as often as the checks in front of it.
#include "bv/core/io/ChecksummedFile.h"

#include <cstdlib>
#include <string>
#include <string_view>

using namespace bv::core::io;

namespace
{
void require(bool condition)
{
    if (!condition)
        std::abort();
}

constexpr std::string_view headers[] = {"BVProperties", "Velmora", ""};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const auto header = headers[(data[0] >> 1) % std::size(headers)];
    const bool wrapPayload = (data[0] & 1) != 0;
    // A block of its own, exactly as long as the file, so that any read beyond it is caught.
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string file = wrapPayload ? checksummedFile::compose(header, rest) : rest;

    SerializedFileStatus status = 0;
    const auto node = checksummedFile::parse(file, header, status);
    require(status >= fileUnreadable && status <= fileChecksumMismatch);
    require(node.has_value() == (status == fileUnreadable && checksummedFile::verifiedPayload(file, header, status)));
    if (wrapPayload)
        require(node.has_value());
    if (!node)
        return 0;

    // Whatever is read back is written the way the writer writes it, and reads back the same.
    const auto rewritten = checksummedFile::compose(header, node->toString());
    const auto again = checksummedFile::parse(rewritten, header, status);
    require(again.has_value() && again->toString() == node->toString());
    return 0;
}
