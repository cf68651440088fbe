#include "bv/plugin/audio/render/HrtfTables.h"

#include "bv/plugin/audio/dsp/AlignedBuffer.h"
#include "bv/plugin/audio/dsp/RealFft.h"
#include "bv/plugin/audio/render/EmbeddedHrirData.h"
#include "bv/plugin/audio/render/HrtfDatabaseInfo.h"

#include <cmath>
#include <complex>
#include <cstring>
#include <iostream>
#include <limits>

namespace bv::plugin::audio::render
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr std::int64_t setHeaderBytes = 24;
constexpr std::int64_t recordHeaderBytes = 24;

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

    bool readFloat(std::uint64_t position, float& value) const
    {
        std::uint64_t bits;
        if (!readBits(position, 4, bits))
            return false;
        const auto narrow = static_cast<std::uint32_t>(bits);
        std::memcpy(&value, &narrow, sizeof value);
        return true;
    }

    std::uint64_t getSize() const noexcept { return size; }

private:
    bool readBits(std::uint64_t position, std::uint64_t count, std::uint64_t& bits) const
    {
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

struct SetHeader
{
    std::int64_t count = 0;
    std::int64_t stride = 0;
    std::int64_t length = 0;
};

// The set's header, checked so that every record lies inside the blob.
HrtfLoadStatus readSetHeader(const BlobReader& reader, SetHeader& header)
{
    if (!reader.readInt64(0, header.count) || !reader.readInt64(8, header.stride) ||
        !reader.readInt64(16, header.length))
        return HrtfLoadStatus::truncated;
    if (header.count < 0 || header.length < 0 || header.stride < recordHeaderBytes)
        return HrtfLoadStatus::badHeader;
    const auto available = static_cast<std::int64_t>(reader.getSize()) - setHeaderBytes;
    if (header.count > available / header.stride)
        return HrtfLoadStatus::truncated;
    return HrtfLoadStatus::ok;
}
} // namespace

void HrtfTables::clear()
{
    directions.clear();
    triangles.clear();
    inverseBases.clear();
    locator.clear();
    responseLength = 0;
    responses.clear();
    responseSums.clear();
    blendProducts.clear();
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
        if (index != i || !std::isfinite(azimuth) || !(std::abs(elevation) <= pi / 2.0 + 1e-9))
            return HrtfLoadStatus::badRecord;
        directions.emplace_back(std::cos(pi / 2.0 - azimuth) * std::cos(elevation),
                                std::sin(pi / 2.0 - azimuth) * std::cos(elevation), std::sin(elevation));
    }
    tables.directions = std::move(directions);
    return HrtfLoadStatus::ok;
}

HrtfLoadStatus loadHrtfTriangulation(HrtfTables& tables, const unsigned char* triangulation,
                                     std::size_t triangulationSize)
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
                const std::uint64_t position = basesStart + 8 + static_cast<std::uint64_t>(72 * t) + 24 * row + 8 * k;
                if (!reader.readDouble(position, values[k]))
                    return HrtfLoadStatus::truncated;
                if (!std::isfinite(values[k]))
                    return HrtfLoadStatus::badTriangle;
            }
            bases[static_cast<std::size_t>(t)][row] = HrtfTables::Vector3D(values[0], values[1], values[2]);
        }

    std::vector<double> rows;
    rows.reserve(bases.size() * 9);
    for (const auto& basis : bases)
        for (const auto& row : basis)
            rows.insert(rows.end(), {row.x, row.y, row.z});
    tables.locator.build(rows.data(), bases.size(), HrtfTables::weightTolerance, HrtfTables::locatorCellsPerEdge);

    tables.triangles = std::move(triangles);
    tables.inverseBases = std::move(bases);
    return HrtfLoadStatus::ok;
}

namespace
{
// The products of HrtfTables::blendProducts. Spectra zero-padded to eight times the response length
// resolve the low end that pink noise weights heavily; the weight of bin k is 1 / k, the same per
// octave at any rate. One ear at a time, so that only one ear's spectra are held at once.
std::vector<std::array<std::array<double, 6>, 2>> blendProductsOf(const HrtfTables& tables)
{
    std::vector<std::array<std::array<double, 6>, 2>> products(tables.triangles.size());
    const auto records = static_cast<std::int64_t>(tables.getRecordCount());
    dsp::RealFft fft;
    fft.prepare(dsp::RealFft::goodSize(8 * tables.responseLength));
    const auto bins = static_cast<std::size_t>(fft.getBinCount());
    dsp::AlignedBuffer<double> padded(static_cast<std::size_t>(fft.getSize()));
    dsp::AlignedBuffer<std::complex<double>> spectrum(bins);
    std::vector<std::complex<double>> weighted(static_cast<std::size_t>(records) * bins);
    static constexpr std::array<std::array<std::size_t, 2>, 6> pairs{{{0, 0}, {1, 1}, {2, 2}, {0, 1}, {1, 2}, {0, 2}}};
    for (std::size_t ear = 0; ear < 2; ++ear)
    {
        for (std::int64_t r = 0; r < records; ++r)
        {
            const double* response = ear == 0 ? tables.getLeft(r) : tables.getRight(r);
            std::copy(response, response + tables.responseLength, padded.data());
            fft.forward(padded.data(), spectrum.data());
            std::complex<double>* out = weighted.data() + static_cast<std::size_t>(r) * bins;
            for (std::size_t k = 1; k < bins; ++k)
                out[k] = spectrum[k] / std::sqrt(static_cast<double>(k));
        }
        for (std::size_t t = 0; t < tables.triangles.size(); ++t)
            for (std::size_t p = 0; p < pairs.size(); ++p)
            {
                const std::complex<double>* a =
                    weighted.data() + static_cast<std::size_t>(tables.triangles[t][pairs[p][0]]) * bins;
                const std::complex<double>* b =
                    weighted.data() + static_cast<std::size_t>(tables.triangles[t][pairs[p][1]]) * bins;
                double sum = 0.0;
                for (std::size_t k = 1; k < bins; ++k)
                    sum += a[k].real() * b[k].real() + a[k].imag() * b[k].imag();
                products[t][ear][p] = sum;
            }
    }
    return products;
}
} // namespace

HrtfLoadStatus loadHrtfImpulseResponses(HrtfTables& tables, const unsigned char* set, std::size_t setSize)
{
    const BlobReader reader(set, setSize);
    SetHeader header;
    if (const auto status = readSetHeader(reader, header); status != HrtfLoadStatus::ok)
        return status;
    if (header.count != static_cast<std::int64_t>(tables.directions.size()) || header.count == 0)
        return HrtfLoadStatus::missingDirections;
    if (header.length < 1 || header.length > (header.stride - recordHeaderBytes) / 8)
        return HrtfLoadStatus::badHeader;

    std::vector<double> responses(static_cast<std::size_t>(2 * header.count * header.length));
    std::vector<std::array<double, 2>> sums(static_cast<std::size_t>(header.count));
    double* out = responses.data();
    for (std::int64_t r = 0; r < header.count; ++r)
    {
        std::uint64_t position = static_cast<std::uint64_t>(setHeaderBytes + r * header.stride + recordHeaderBytes);
        for (std::size_t ear = 0; ear < 2; ++ear)
        {
            double sum = 0.0;
            for (std::int64_t i = 0; i < header.length; ++i, position += 4)
            {
                float sample = 0.0f;
                if (!reader.readFloat(position, sample))
                    return HrtfLoadStatus::truncated;
                *out = std::isfinite(sample) ? static_cast<double>(sample) * 0.5 : 0.0;
                sum += *out++;
            }
            sums[static_cast<std::size_t>(r)][ear] = sum;
        }
    }
    tables.responseLength = header.length;
    tables.responses = std::move(responses);
    tables.responseSums = std::move(sums);
    tables.blendProducts = blendProductsOf(tables);
    return HrtfLoadStatus::ok;
}

HrtfLoadStatus loadHrtfTables(HrtfTables& tables, const unsigned char* set, std::size_t setSize,
                              const unsigned char* triangulation, std::size_t triangulationSize)
{
    tables.clear();
    auto status = loadHrtfDirections(tables, set, setSize);
    if (status == HrtfLoadStatus::ok)
        status = loadHrtfTriangulation(tables, triangulation, triangulationSize);
    if (status == HrtfLoadStatus::ok)
        status = loadHrtfImpulseResponses(tables, set, setSize);
    if (status != HrtfLoadStatus::ok)
        tables.clear();
    return status;
}

const HrtfTables& HrtfTables::embedded()
{
    static const HrtfTables tables = []
    {
        HrtfTables loaded;
        auto status = loadHrtfTables(loaded, embedded::hrirSet, embedded::hrirSetSize, embedded::hrirTriangulation,
                                     embedded::hrirTriangulationSize);
        // The utility sizes its responses from the catalogue; the data must agree with it.
        if (status == HrtfLoadStatus::ok &&
            loaded.responseLength != getHrtfDatabaseInfo(embeddedHrtfDatabaseId).responseLength)
        {
            loaded.clear();
            status = HrtfLoadStatus::badHeader;
        }
        if (status != HrtfLoadStatus::ok)
            std::cerr << "The embedded head-related impulse-response set is damaged (status "
                      << static_cast<int>(status) << "); binaural rendering stays silent" << std::endl;
        return loaded;
    }();
    return tables;
}
} // namespace bv::plugin::audio::render
