/*
 * Decodes integers and floating-point values from a byte block that the caller owns and must keep
 * alive. The typed reads share one range check and byte assembly, then reinterpret the bits. A
 * failed read returns false and leaves the value as it was, except that readUint32 sets it to 0.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace bv::plugin::audio::render
{
// Reads little-endian values at given positions of a block; a read outside the block fails.
class BlobReader
{
public:
    BlobReader(const unsigned char* blobData, std::size_t blobSize) : data(blobData), size(blobSize) {}

    bool readInt64(std::uint64_t position, std::int64_t& value) const
    {
        std::uint64_t bits;
        if (!readBits(position, 8, bits))
            return false;
        value = static_cast<std::int64_t>(bits);
        return true;
    }

    bool readDouble(std::uint64_t position, double& value) const
    {
        std::uint64_t bits;
        if (!readBits(position, 8, bits))
            return false;
        std::memcpy(&value, &bits, sizeof value);
        return true;
    }

    bool readUint32(std::uint64_t position, std::uint32_t& value) const
    {
        std::uint64_t bits = 0;
        const bool read = readBits(position, 4, bits);
        value = static_cast<std::uint32_t>(bits);
        return read;
    }

    bool readFloat(std::uint64_t position, float& value) const
    {
        std::uint64_t bits;
        if (!readBits(position, 4, bits))
            return false;
        // Narrowed first, so that the copy takes the right four bytes whatever the host's byte
        // order.
        const auto narrow = static_cast<std::uint32_t>(bits);
        std::memcpy(&value, &narrow, sizeof value);
        return true;
    }

    std::uint64_t getSize() const noexcept { return size; }

private:
    bool readBits(std::uint64_t position, std::uint64_t count, std::uint64_t& bits) const
    {
        // Compares with the bytes left, since position + count could wrap around. In a block of
        // 10, reading 4 at position 8 fails because 4 > 2.
        if (data == nullptr || position > size || count > size - position)
            return false;
        bits = 0;
        for (std::uint64_t i = 0; i < count; ++i)
            bits |= static_cast<std::uint64_t>(data[position + i]) << (8 * i);
        return true;
    }

    const unsigned char* data;
    std::uint64_t size;
};
} // namespace bv::plugin::audio::render
