/*
 * Parses a binary set of direction records with two-ear responses, and a binary triangulation over
 * those records, into one HrtfTables. Directions come first, since the triangulation checks its
 * vertices against their count and the responses must match it. Each reader fills local vectors
 * and moves them into the tables once its whole input has passed, so a failed step leaves the
 * fields it would have set untouched. The response step then takes aligned data from a derived
 * blob or computes it, and builds the locator if nothing has built it yet.
 */
#include "bv/plugin/audio/render/binaural/HrtfTables.h"

#include "bv/plugin/audio/render/binaural/BlobReader.h"
#include "bv/plugin/audio/render/binaural/HrtfBlendProducts.h"
#include "bv/plugin/audio/render/binaural/HrtfDerivedTables.h"
#include "bv/plugin/audio/render/binaural/HrtfResponseAlignment.h"
#include "bv/plugin/audio/render/TriangleAcceptance.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace bv::plugin::audio::render
{
namespace
{
constexpr double pi = 3.14159265358979323846;
// Three 64-bit fields: record count, stride and length, at bytes 0, 8 and 16.
constexpr std::int64_t setHeaderBytes = 24;
// A record opens with its index, azimuth and elevation, eight bytes each; the left ear's samples
// follow, then the right ear's.
constexpr std::int64_t recordHeaderBytes = 24;

struct SetHeader
{
    std::int64_t count = 0;
    // Bytes from the start of one record to the start of the next, record header included.
    std::int64_t stride = 0;
    // Samples per ear, each a 32-bit float.
    std::int64_t length = 0;
};

// The set's header, checked so that every record lies inside the blob.
HrtfLoadStatus readSetHeader(const BlobReader& reader, SetHeader& header)
{
    if (!reader.readInt64(0, header.count) || !reader.readInt64(8, header.stride) ||
        !reader.readInt64(16, header.length))
        return HrtfLoadStatus::truncated;
    // The stride floor keeps each record header inside its own record and also rules out a zero
    // divisor below.
    if (header.count < 0 || header.length < 0 || header.stride < recordHeaderBytes)
        return HrtfLoadStatus::badHeader;
    const auto available = static_cast<std::int64_t>(reader.getSize()) - setHeaderBytes;
    // Dividing avoids the overflow that count * stride could hit with a huge count. With stride
    // 4120 and 8264 bytes, 8240 are available, so two records fit and a count of 3 is truncated.
    if (header.count > available / header.stride)
        return HrtfLoadStatus::truncated;
    return HrtfLoadStatus::ok;
}

// Where record's response for ear begins in a set of that header.
std::uint64_t responseStart(const SetHeader& header, std::int64_t record, std::size_t ear) noexcept
{
    // With stride 4120 and length 512, record 1's right ear begins at 24 + 4120 + 24 + 512 * 4 =
    // 6216.
    return static_cast<std::uint64_t>(setHeaderBytes + record * header.stride + recordHeaderBytes +
                                      static_cast<std::int64_t>(ear) * header.length * 4);
}

// length samples from position on, as the responses hold them: times 0.5 in double, a sample that is
// not finite as 0. False when the blob ends first.
bool readResponse(const BlobReader& reader, std::uint64_t position, std::int64_t length, double* response)
{
    for (std::int64_t i = 0; i < length; ++i, position += 4)
    {
        float sample = 0.0f;
        if (!reader.readFloat(position, sample))
            return false;
        response[i] = static_cast<double>(std::isfinite(sample) ? sample : 0.0f) * 0.5;
    }
    return true;
}
} // namespace

// The header is parsed again on each call because the tables keep only the raw bytes. Record and
// ear are not range-checked here, so the caller must pass valid ones.
std::vector<double> HrtfTables::getResponse(std::int64_t record, std::size_t ear) const
{
    std::vector<double> response(static_cast<std::size_t>(responseLength), 0.0);
    const BlobReader reader(responseSet.data(), responseSet.size());
    SetHeader header;
    // The read's result is ignored on purpose: samples that could not be read stay at the zeros
    // the vector began with, so the result has responseLength entries either way.
    if (readSetHeader(reader, header) == HrtfLoadStatus::ok)
        readResponse(reader, responseStart(header, record, ear), responseLength, response.data());
    return response;
}

void HrtfTables::clear()
{
    directions.clear();
    triangles.clear();
    inverseBases.clear();
    locator.clear();
    responseLength = 0;
    responseSet = {};
    responseSums.clear();
    onsets.clear();
    alignedOnset = 0.0;
    alignedResponses.clear();
    // copyAligned prefers this pointer over the vector, so a stale one would hide responses made
    // later.
    builtAlignedResponses = nullptr;
    alignedBlendProducts.clear();
}

HrtfLoadStatus loadHrtfDirections(HrtfTables& tables, const unsigned char* set, std::size_t setSize)
{
    const BlobReader reader(set, setSize);
    SetHeader header;
    if (const auto status = readSetHeader(reader, header); status != HrtfLoadStatus::ok)
        return status;

    std::vector<HrtfTables::Vector3D> directions;
    directions.reserve(static_cast<std::size_t>(header.count));
    for (std::int64_t i = 0; i < header.count; ++i)
    {
        const auto record = static_cast<std::uint64_t>(setHeaderBytes + i * header.stride);
        std::int64_t index = 0;
        double azimuth = 0.0, elevation = 0.0;
        if (!reader.readInt64(record, index) || !reader.readDouble(record + 8, azimuth) ||
            !reader.readDouble(record + 16, elevation))
            return HrtfLoadStatus::truncated;
        // Triangles refer to records by position, so a stored index must equal its place in the
        // set. The elevation test is negated so that NaN fails it too, and 1e-9 leaves room for
        // rounding at the poles.
        if (index != i || !std::isfinite(azimuth) || !(std::abs(elevation) <= pi / 2.0 + 1e-9))
            return HrtfLoadStatus::badRecord;
        // Azimuth 0 at elevation 0 gives (0, 1, 0), and azimuth pi/2 gives (1, 0, 0).
        directions.emplace_back(std::cos(pi / 2.0 - azimuth) * std::cos(elevation),
                                std::sin(pi / 2.0 - azimuth) * std::cos(elevation), std::sin(elevation));
    }
    tables.directions = std::move(directions);
    return HrtfLoadStatus::ok;
}

namespace
{
// Flattens the bases to nine doubles per triangle, row after row, as input for the locator. It
// needs inverseBases in place.
void buildLocator(HrtfTables& tables)
{
    std::vector<double> rows;
    rows.reserve(tables.inverseBases.size() * 9);
    for (const auto& basis : tables.inverseBases)
        for (const auto& row : basis)
            rows.insert(rows.end(), {row.x, row.y, row.z});
    tables.locator.build(rows.data(), tables.inverseBases.size(), TriangleAcceptance::impulseResponseWeightFloor,
                         HrtfTables::locatorCellsPerEdge);
}

// The triangles and their bases, without the locator.
HrtfLoadStatus readTriangulation(HrtfTables& tables, const unsigned char* triangulation, std::size_t triangulationSize)
{
    if (tables.directions.empty())
        return HrtfLoadStatus::missingDirections;
    const BlobReader reader(triangulation, triangulationSize);
    std::int64_t count = 0;
    if (!reader.readInt64(0, count))
        return HrtfLoadStatus::truncated;
    // Eight bytes of count, 24 of indices and 72 of basis per triangle, eight of basis count.
    if (count < 0)
        return HrtfLoadStatus::badHeader;
    // The subtraction cannot wrap, as the count was just read from the first eight bytes. One
    // triangle needs 112 bytes and (112 - 8) / 96 = 1. A blob of 104 bytes passes here too, but
    // its last basis value then fails to read. The check comes before the vectors are sized from
    // count.
    if (static_cast<std::uint64_t>(count) > (reader.getSize() - 8) / 96 || reader.getSize() < 16)
        return HrtfLoadStatus::truncated;

    const auto records = static_cast<std::int64_t>(tables.directions.size());
    std::vector<std::array<std::int64_t, 3>> triangles(static_cast<std::size_t>(count));
    for (std::int64_t t = 0; t < count; ++t)
        for (std::size_t j = 0; j < 3; ++j)
        {
            auto& vertex = triangles[static_cast<std::size_t>(t)][j];
            if (!reader.readInt64(static_cast<std::uint64_t>(8 + 24 * t + 8 * static_cast<std::int64_t>(j)), vertex))
                return HrtfLoadStatus::truncated;
            if (vertex < 0 || vertex >= records)
                return HrtfLoadStatus::badTriangle;
        }

    // The basis count follows directly after the indices: for 3 triangles at byte 80.
    const auto basesStart = static_cast<std::uint64_t>(8 + 24 * count);
    std::int64_t basisCount = 0;
    if (!reader.readInt64(basesStart, basisCount))
        return HrtfLoadStatus::truncated;
    if (basisCount != count)
        return HrtfLoadStatus::badTriangle;
    std::vector<std::array<HrtfTables::Vector3D, 3>> bases(static_cast<std::size_t>(count));
    for (std::int64_t t = 0; t < count; ++t)
        for (std::size_t row = 0; row < 3; ++row)
        {
            double values[3];
            for (std::size_t k = 0; k < 3; ++k)
            {
                // With 3 triangles, value 1 of row 2 in triangle 1 lies at 80 + 8 + 72 + 48 + 8 =
                // 216.
                const std::uint64_t position = basesStart + 8 + static_cast<std::uint64_t>(72 * t) + 24 * row + 8 * k;
                if (!reader.readDouble(position, values[k]))
                    return HrtfLoadStatus::truncated;
                if (!std::isfinite(values[k]))
                    return HrtfLoadStatus::badTriangle;
            }
            bases[static_cast<std::size_t>(t)][row] = HrtfTables::Vector3D(values[0], values[1], values[2]);
        }

    // A locator built from the previous bases would not match the new ones; clearing it also lets
    // loadHrtfImpulseResponses see that one is still to be built.
    tables.locator.clear();
    tables.triangles = std::move(triangles);
    tables.inverseBases = std::move(bases);
    return HrtfLoadStatus::ok;
}
} // namespace

HrtfLoadStatus loadHrtfTriangulation(HrtfTables& tables, const unsigned char* triangulation,
                                     std::size_t triangulationSize)
{
    const auto status = readTriangulation(tables, triangulation, triangulationSize);
    if (status == HrtfLoadStatus::ok)
        buildLocator(tables);
    return status;
}

namespace
{
// The set's stored samples and their sums; the tables made from them come after.
HrtfLoadStatus readStoredResponses(HrtfTables& tables, HeldBytes set)
{
    const BlobReader reader(set.data(), set.size());
    SetHeader header;
    if (const auto status = readSetHeader(reader, header); status != HrtfLoadStatus::ok)
        return status;
    // The count must match the loaded directions, because records, triangles and responses share
    // one index. An empty set is refused here as well.
    if (header.count != static_cast<std::int64_t>(tables.directions.size()) || header.count == 0)
        return HrtfLoadStatus::missingDirections;
    // Two ears of four-byte samples take eight bytes per sample of length, so stride 4120 allows
    // at most (4120 - 24) / 8 = 512. This keeps both responses inside their record.
    if (header.length < 1 || header.length > (header.stride - recordHeaderBytes) / 8)
        return HrtfLoadStatus::badHeader;

    // One response at a time in double (times 0.5) for its sum; the set keeps the samples.
    std::vector<double> response(static_cast<std::size_t>(header.length));
    std::vector<std::array<double, 2>> sums(static_cast<std::size_t>(header.count));
    for (std::int64_t r = 0; r < header.count; ++r)
        for (std::size_t ear = 0; ear < 2; ++ear)
        {
            if (!readResponse(reader, responseStart(header, r, ear), header.length, response.data()))
                return HrtfLoadStatus::truncated;
            double sum = 0.0;
            for (std::int64_t i = 0; i < header.length; ++i)
                sum += response[static_cast<std::size_t>(i)];
            sums[static_cast<std::size_t>(r)][ear] = sum;
        }
    tables.responseLength = header.length;
    // The reader points into set's bytes, so the set is moved only after the last read.
    tables.responseSet = std::move(set);
    tables.responseSums = std::move(sums);
    return HrtfLoadStatus::ok;
}

// The onsets, the aligned responses and the blend products, from the stored responses (times 0.5,
// in double while they are made).
void makeDerivedTables(HrtfTables& tables)
{
    const auto records = static_cast<std::int64_t>(tables.getRecordCount());
    // Record r's ear e begins at (2r + e) * responseLength: for record 3's right ear with length
    // 512, at 3584.
    std::vector<double> responses(static_cast<std::size_t>(2 * records * tables.responseLength));
    for (std::int64_t r = 0; r < records; ++r)
        for (std::size_t ear = 0; ear < 2; ++ear)
        {
            const std::vector<double> response = tables.getResponse(r, ear);
            std::copy(response.begin(), response.end(),
                      responses.begin() + (2 * r + static_cast<std::int64_t>(ear)) * tables.responseLength);
        }
    tables.builtAlignedResponses = nullptr;
    // This fills alignedResponses, which the blend products on the next line are computed from, so
    // the order matters.
    alignResponses(tables, responses);
    tables.alignedBlendProducts = blendProductsOf(tables, tables.alignedResponses);
}
} // namespace

HrtfLoadStatus loadHrtfImpulseResponses(HrtfTables& tables, HeldBytes set, const HeldBytes& derived)
{
    // This must succeed first: it sets responseSet and responseLength, which getResponse needs
    // when the derived tables are made.
    if (const auto status = readStoredResponses(tables, std::move(set)); status != HrtfLoadStatus::ok)
        return status;
    if (!readDerivedTables(tables, derived))
        makeDerivedTables(tables);
    // Covers a triangulation read without its locator when the derived tables did not supply one;
    // a locator that is already built is kept.
    if (!tables.locator.isBuilt())
        buildLocator(tables);
    return HrtfLoadStatus::ok;
}

HrtfLoadStatus loadHrtfTables(HrtfTables& tables, HeldBytes set, const unsigned char* triangulation,
                              std::size_t triangulationSize, const HeldBytes& derived)
{
    tables.clear();
    // The directions are read through set's pointer before set is moved into the response step
    // below.
    auto status = loadHrtfDirections(tables, set.data(), set.size());
    // With derived tables the locator comes with them, or is built once they prove not to fit.
    if (status == HrtfLoadStatus::ok)
        status = derived.size() > 0 ? readTriangulation(tables, triangulation, triangulationSize)
                                    : loadHrtfTriangulation(tables, triangulation, triangulationSize);
    if (status == HrtfLoadStatus::ok)
        status = loadHrtfImpulseResponses(tables, std::move(set), derived);
    // A late failure would otherwise leave directions or triangles without responses, so a failed
    // load ends with empty tables.
    if (status != HrtfLoadStatus::ok)
        tables.clear();
    return status;
}
} // namespace bv::plugin::audio::render
