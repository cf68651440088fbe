#include "bv/plugin/audio/render/binaural/HrtfDerivedTables.h"

#include "bv/plugin/audio/render/binaural/BlobReader.h"

#include "bv/core/io/ChecksummedFile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <tuple>

namespace bv::plugin::audio::render
{
namespace
{
// The derived tables' blob: a header of the layout's number, the record and triangle counts and the
// response length (int64 each), the aligned onset (double) and the digest of what the tables were
// made from (sourceDigestOf, 32 bytes), then in doubles the onsets (per record left and right),
// alignedBlendProducts (per triangle and ear six) and the aligned responses (in the layout of
// responses); last the triangle locator: its cells per edge, its number of cell starts and of
// entries (int64 each), then the starts and the entries (uint32 each). Every field before the
// locator's lists is a multiple of eight bytes, so the responses start on a double's boundary of a
// blob that does.
constexpr std::int64_t derivedLayout = 2;
constexpr std::uint64_t digestPosition = 40;
using SourceDigest = core::io::Sha256Digest;
constexpr std::uint64_t derivedHeaderBytes = digestPosition + std::tuple_size_v<SourceDigest>;

// Eight little-endian bytes per value.
void append(std::vector<unsigned char>& blob, std::uint64_t bits)
{
    for (int i = 0; i < 8; ++i)
        blob.push_back(static_cast<unsigned char>(bits >> (8 * i)));
}

void append(std::vector<unsigned char>& blob, double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    append(blob, bits);
}

// The SHA-256 of what the derived tables are made from: the set's bytes, then the triangulation as
// loaded (per triangle its vertex indices, then its basis rows, little-endian). Derived tables of
// another set or triangulation fit every count of these but not this. None when libcrypto fails.
std::optional<SourceDigest> sourceDigestOf(const HrtfTables& tables)
{
    std::vector<unsigned char> triangulation;
    triangulation.reserve(8 * 12 * tables.triangles.size());
    for (const auto& triangle : tables.triangles)
        for (const std::int64_t vertex : triangle)
            append(triangulation, static_cast<std::uint64_t>(vertex));
    for (const auto& basis : tables.inverseBases)
        for (const auto& row : basis)
            for (const double value : {row.x, row.y, row.z})
                append(triangulation, value);
    return core::io::sha256(
        {std::string_view(reinterpret_cast<const char*>(tables.responseSet.data()), tables.responseSet.size()),
         std::string_view(reinterpret_cast<const char*>(triangulation.data()), triangulation.size())});
}

// The bytes up to the locator's lists.
std::uint64_t derivedFixedSizeOf(const HrtfTables& tables)
{
    const auto records = static_cast<std::uint64_t>(tables.getRecordCount());
    const auto triangles = static_cast<std::uint64_t>(tables.triangles.size());
    const auto length = static_cast<std::uint64_t>(tables.responseLength);
    return derivedHeaderBytes + 8 * (2 * records + 2 * 6 * triangles + 2 * records * length) + 24;
}

bool readLocator(HrtfTables& tables, const BlobReader& reader, std::uint64_t fixedSize)
{
    std::int64_t cells = 0, startCount = 0, entryCount = 0;
    if (!reader.readInt64(fixedSize - 24, cells) || !reader.readInt64(fixedSize - 16, startCount) ||
        !reader.readInt64(fixedSize - 8, entryCount))
        return false;
    // The lists fill the rest of the blob exactly; restore judges what they hold (the cell count too,
    // once it fits an int).
    const std::uint64_t listValues = (reader.getSize() - fixedSize) / 4;
    if (cells != static_cast<int>(cells) || startCount < 1 || entryCount < 0 ||
        (reader.getSize() - fixedSize) % 4 != 0 || static_cast<std::uint64_t>(startCount) > listValues ||
        static_cast<std::uint64_t>(entryCount) != listValues - static_cast<std::uint64_t>(startCount))
        return false;
    std::uint64_t position = fixedSize;
    const auto readList = [&](std::int64_t count)
    {
        std::vector<std::uint32_t> list(static_cast<std::size_t>(count));
        for (std::uint32_t& value : list)
        {
            reader.readUint32(position, value);
            position += 4;
        }
        return list;
    };
    auto starts = readList(startCount);
    auto entries = readList(entryCount);
    return tables.locator.restore(static_cast<int>(cells), std::move(starts), std::move(entries),
                                  tables.triangles.size());
}
} // namespace

bool readDerivedTables(HrtfTables& tables, const HeldBytes& derived)
{
    const BlobReader reader(derived.data(), derived.size());
    std::int64_t layout = 0, records = 0, triangles = 0, length = 0;
    double alignedOnset = 0.0;
    if (!reader.readInt64(0, layout) || !reader.readInt64(8, records) || !reader.readInt64(16, triangles) ||
        !reader.readInt64(24, length) || !reader.readDouble(32, alignedOnset))
        return false;
    if (layout != derivedLayout || records != static_cast<std::int64_t>(tables.getRecordCount()) ||
        triangles != static_cast<std::int64_t>(tables.triangles.size()) || length != tables.responseLength ||
        reader.getSize() < derivedFixedSizeOf(tables))
        return false;
    // Derived tables of another set with the same counts are stale: only the digest tells them.
    const auto digest = sourceDigestOf(tables);
    if (!digest || !std::equal(digest->begin(), digest->end(), derived.data() + digestPosition))
        return false;
    if (!readLocator(tables, reader, derivedFixedSizeOf(tables)))
        return false;

    std::uint64_t position = derivedHeaderBytes;
    const auto next = [&](double& value)
    {
        reader.readDouble(position, value);
        position += 8;
    };
    std::vector<std::array<double, 2>> onsets(static_cast<std::size_t>(records));
    for (auto& onset : onsets)
        for (double& value : onset)
            next(value);
    std::vector<HrtfTables::BlendProducts> products(static_cast<std::size_t>(triangles));
    for (auto& triangle : products)
        for (auto& ear : triangle)
            for (double& value : ear)
                next(value);
    std::vector<double> aligned;
    const unsigned char* alignedStart = derived.data() + position;
    // Only a static blob outlives the tables whoever holds it.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    const bool readInPlace = derived.isStatic();
#else
    const bool readInPlace = false;
#endif
    if (!readInPlace)
    {
        aligned.resize(static_cast<std::size_t>(2 * records * length));
        for (double& value : aligned)
            next(value);
    }

    tables.onsets = std::move(onsets);
    tables.alignedOnset = alignedOnset;
    tables.alignedBlendProducts = std::move(products);
    tables.alignedResponses = std::move(aligned);
    tables.builtAlignedResponses = readInPlace ? alignedStart : nullptr;
    return true;
}

std::vector<unsigned char> writeHrtfDerivedTables(const HrtfTables& tables)
{
    std::vector<unsigned char> blob;
    const auto& starts = tables.locator.getCellStarts();
    const auto& entries = tables.locator.getCellTriangles();
    blob.reserve(static_cast<std::size_t>(derivedFixedSizeOf(tables)) + 4 * (starts.size() + entries.size()));
    append(blob, static_cast<std::uint64_t>(derivedLayout));
    append(blob, static_cast<std::uint64_t>(tables.getRecordCount()));
    append(blob, static_cast<std::uint64_t>(tables.triangles.size()));
    append(blob, static_cast<std::uint64_t>(tables.responseLength));
    append(blob, tables.alignedOnset);
    const SourceDigest digest = sourceDigestOf(tables).value_or(SourceDigest{});
    blob.insert(blob.end(), digest.begin(), digest.end());
    for (const auto& onset : tables.onsets)
        for (const double value : onset)
            append(blob, value);
    for (const auto& triangle : tables.alignedBlendProducts)
        for (const auto& ear : triangle)
            for (const double value : ear)
                append(blob, value);
    std::vector<double> aligned(static_cast<std::size_t>(tables.responseLength));
    for (std::int64_t r = 0; r < static_cast<std::int64_t>(tables.getRecordCount()); ++r)
        for (std::size_t ear = 0; ear < 2; ++ear)
        {
            tables.copyAligned(r, ear, aligned.data());
            for (const double value : aligned)
                append(blob, value);
        }
    append(blob, static_cast<std::uint64_t>(tables.locator.getCellsPerEdge()));
    append(blob, static_cast<std::uint64_t>(starts.size()));
    append(blob, static_cast<std::uint64_t>(entries.size()));
    for (const auto* list : {&starts, &entries})
        for (const std::uint32_t value : *list)
            for (int i = 0; i < 4; ++i)
                blob.push_back(static_cast<unsigned char>(value >> (8 * i)));
    return blob;
}
} // namespace bv::plugin::audio::render
