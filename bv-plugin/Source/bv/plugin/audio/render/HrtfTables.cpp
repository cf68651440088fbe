#include "bv/plugin/audio/render/HrtfTables.h"

#include "bv/plugin/audio/dsp/AlignedBuffer.h"
#include "bv/plugin/audio/dsp/RealFft.h"
#include "bv/plugin/audio/render/FractionalDelay.h"
#include "bv/plugin/audio/render/HrtfDatabaseInfo.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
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

// Where record's response for ear begins in a set of that header.
std::uint64_t responseStart(const SetHeader& header, std::int64_t record, std::size_t ear) noexcept
{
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

std::vector<double> HrtfTables::getResponse(std::int64_t record, std::size_t ear) const
{
    std::vector<double> response(static_cast<std::size_t>(responseLength), 0.0);
    const BlobReader reader(responseSet, responseSetSize);
    SetHeader header;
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
    responseSet = nullptr;
    responseSetSize = 0;
    responseSums.clear();
    onsets.clear();
    alignedOnset = 0.0;
    alignedResponses.clear();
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
        if (index != i || !std::isfinite(azimuth) || !(std::abs(elevation) <= pi / 2.0 + 1e-9))
            return HrtfLoadStatus::badRecord;
        directions.emplace_back(std::cos(pi / 2.0 - azimuth) * std::cos(elevation),
                                std::sin(pi / 2.0 - azimuth) * std::cos(elevation), std::sin(elevation));
    }
    tables.directions = std::move(directions);
    return HrtfLoadStatus::ok;
}

namespace
{
void buildLocator(HrtfTables& tables)
{
    std::vector<double> rows;
    rows.reserve(tables.inverseBases.size() * 9);
    for (const auto& basis : tables.inverseBases)
        for (const auto& row : basis)
            rows.insert(rows.end(), {row.x, row.y, row.z});
    tables.locator.build(rows.data(), tables.inverseBases.size(), HrtfTables::weightTolerance,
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
// The responses' spectra as HrtfTables::BlendProducts weighs them. Spectra zero-padded to eight times
// the response length resolve the low end that pink noise weights heavily; the weight of bin k is
// 1 / k, the same per octave at any rate (bin 0 carries none).
class PinkWeightedSpectra
{
public:
    explicit PinkWeightedSpectra(std::int64_t responseLength) : length(responseLength)
    {
        fft.prepare(dsp::RealFft::goodSize(8 * responseLength));
        bins = static_cast<std::size_t>(fft.getBinCount());
        padded = dsp::AlignedBuffer<double>(static_cast<std::size_t>(fft.getSize()));
        spectrum = dsp::AlignedBuffer<std::complex<double>>(bins);
    }

    std::size_t getBinCount() const noexcept { return bins; }

    // The weighted spectrum of length samples of response into out's bins 1 to getBinCount() - 1.
    void weigh(const double* response, std::complex<double>* out)
    {
        std::copy(response, response + length, padded.data());
        fft.forward(padded.data(), spectrum.data());
        for (std::size_t k = 1; k < bins; ++k)
            out[k] = spectrum[k] / std::sqrt(static_cast<double>(k));
    }

    // Product (pair) of three weighted spectra, one ear of BlendProducts.
    std::array<double, 6> products(const std::array<const std::complex<double>*, 3>& spectra) const noexcept
    {
        static constexpr std::array<std::array<std::size_t, 2>, 6> pairs{
            {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {1, 2}, {0, 2}}};
        // The six sums in one pass over the three spectra: each sum still adds its bins in order, so
        // they are the same bits as six passes give, without waiting on one addition after another.
        std::array<double, 6> sums{};
        for (std::size_t k = 1; k < bins; ++k)
            for (std::size_t p = 0; p < pairs.size(); ++p)
            {
                const std::complex<double> a = spectra[pairs[p][0]][k];
                const std::complex<double> b = spectra[pairs[p][1]][k];
                sums[p] += a.real() * b.real() + a.imag() * b.imag();
            }
        return sums;
    }

private:
    std::int64_t length;
    dsp::RealFft fft;
    std::size_t bins = 0;
    dsp::AlignedBuffer<double> padded;
    dsp::AlignedBuffer<std::complex<double>> spectrum;
};

// The products of every triangle, from responses in the tables' layout. One ear at a time, so that
// only one ear's spectra are held at once: 33 kB per record.
std::vector<HrtfTables::BlendProducts> blendProductsOf(const HrtfTables& tables, const std::vector<double>& responses)
{
    std::vector<HrtfTables::BlendProducts> products(tables.triangles.size());
    const auto records = static_cast<std::int64_t>(tables.getRecordCount());
    PinkWeightedSpectra weighted(tables.responseLength);
    const std::size_t bins = weighted.getBinCount();
    std::vector<std::complex<double>> spectra(static_cast<std::size_t>(records) * bins);
    const auto spectrumOf = [&](std::int64_t record)
    { return spectra.data() + static_cast<std::size_t>(record) * bins; };
    for (std::size_t ear = 0; ear < 2; ++ear)
    {
        for (std::int64_t r = 0; r < records; ++r)
            weighted.weigh(responses.data() + (2 * r + static_cast<std::int64_t>(ear)) * tables.responseLength,
                           spectrumOf(r));
        for (std::size_t t = 0; t < tables.triangles.size(); ++t)
        {
            const auto& vertices = tables.triangles[t];
            products[t][ear] =
                weighted.products({spectrumOf(vertices[0]), spectrumOf(vertices[1]), spectrumOf(vertices[2])});
        }
    }
    return products;
}
} // namespace

HrtfTables::BlendProducts HrtfTables::getMeasuredBlendProducts(const std::array<std::int64_t, 3>& members) const
{
    PinkWeightedSpectra weighted(responseLength);
    const std::size_t bins = weighted.getBinCount();
    std::vector<std::complex<double>> spectra(3 * bins);
    BlendProducts products{};
    for (std::size_t ear = 0; ear < 2; ++ear)
    {
        std::array<const std::complex<double>*, 3> memberSpectra{};
        for (std::size_t j = 0; j < 3; ++j)
        {
            weighted.weigh(getResponse(members[j], ear).data(), spectra.data() + j * bins);
            memberSpectra[j] = spectra.data() + j * bins;
        }
        products[ear] = weighted.products(memberSpectra);
    }
    return products;
}

namespace
{
// Samples kept before the earliest onset in the aligned responses, for the rise that precedes it.
constexpr double riseSamples = 5.0;
// And as many again as the delay filter looks ahead at 44.1 kHz, so that no blend asks for a delay
// shorter than the filter can give (it would be read as the lookahead, the nearer ear late).
constexpr double lowestDelayedRate = 44100.0;

double onsetOf(const double* response, std::int64_t length) noexcept
{
    double largest = 0.0;
    for (std::int64_t i = 0; i < length; ++i)
        largest = std::max(largest, std::abs(response[i]));
    const double threshold = HrtfTables::onsetShare * largest;
    if (!(largest > 0.0))
        return 0.0;
    for (std::int64_t i = 0; i < length; ++i)
        if (std::abs(response[i]) >= threshold)
        {
            if (i == 0)
                return 0.0;
            const double before = std::abs(response[i - 1]);
            return static_cast<double>(i - 1) + (threshold - before) / (std::abs(response[i]) - before);
        }
    return 0.0;
}

// The onsets a blend needs are those that line neighbouring responses up in their high band, where
// a misalignment cancels most; a threshold finds the first rise, which for a response from the far
// side of the head (weak, spread in time) may lie off that by some samples. So the lag between every
// two neighbours of the triangulation is measured where their cross-correlation over 2 to 16 kHz
// peaks, and the onsets are the least-squares fit to those lags, each edge weighted by how alike the
// two are, held near the thresholds' onsets by a weak pull (which fixes their common offset).
constexpr double correlatedLowHz = 2000.0, correlatedHighHz = 16000.0;
constexpr std::int64_t correlationUpsampling = 4;
constexpr double largestNeighbourLag = 24.0; // samples of the set's rate
constexpr double thresholdPull = 0.02;
constexpr int fitRounds = 400;

void fitOnsetsToNeighbours(HrtfTables& tables, const std::vector<double>& responses, double setRate)
{
    const auto records = static_cast<std::size_t>(tables.getRecordCount());
    const std::int64_t length = tables.responseLength;
    std::vector<std::array<std::size_t, 2>> edges;
    for (const auto& triangle : tables.triangles)
        for (std::size_t j = 0; j < 3; ++j)
        {
            auto a = static_cast<std::size_t>(triangle[j]), b = static_cast<std::size_t>(triangle[(j + 1) % 3]);
            if (a > b)
                std::swap(a, b);
            edges.push_back({a, b});
        }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    if (records == 0 || edges.empty() || !(setRate > 0.0))
        return;

    dsp::RealFft fft, fine;
    fft.prepare(dsp::RealFft::goodSize(2 * length));
    fine.prepare(correlationUpsampling * fft.getSize());
    const auto bins = static_cast<std::size_t>(fft.getBinCount());
    const auto fineBins = static_cast<std::size_t>(fine.getBinCount());
    dsp::AlignedBuffer<double> padded(static_cast<std::size_t>(fine.getSize()));
    dsp::AlignedBuffer<std::complex<double>> spectrum(bins), cross(fineBins);
    std::vector<std::complex<double>> spectra(records * bins);
    const auto binHz = setRate / static_cast<double>(fft.getSize());

    for (std::size_t ear = 0; ear < 2; ++ear)
    {
        std::vector<double> energy(records, 0.0);
        for (std::size_t r = 0; r < records; ++r)
        {
            const double* response = responses.data() + (2 * r + ear) * static_cast<std::size_t>(length);
            std::fill(padded.data(), padded.data() + fft.getSize(), 0.0);
            std::copy(response, response + length, padded.data());
            fft.forward(padded.data(), spectrum.data());
            for (std::size_t k = 0; k < bins; ++k)
            {
                const double hz = static_cast<double>(k) * binHz;
                const bool inBand = hz >= correlatedLowHz && hz <= correlatedHighHz;
                spectra[r * bins + k] = inBand ? spectrum[k] : std::complex<double>{};
                energy[r] += std::norm(spectra[r * bins + k]);
            }
        }

        // Per edge the lag of a behind b, and its weight.
        std::vector<double> lags(edges.size(), 0.0), weights(edges.size(), 0.0);
        const auto reach = static_cast<std::int64_t>(largestNeighbourLag * correlationUpsampling);
        const std::int64_t fineSize = fine.getSize();
        for (std::size_t e = 0; e < edges.size(); ++e)
        {
            const auto [a, b] = edges[e];
            if (!(energy[a] > 0.0 && energy[b] > 0.0))
                continue;
            std::fill(cross.data(), cross.data() + fineBins, std::complex<double>{});
            for (std::size_t k = 0; k < bins; ++k)
                cross[k] = spectra[a * bins + k] * std::conj(spectra[b * bins + k]);
            fine.inverse(cross.data(), padded.data());
            const auto at = [&](std::int64_t lag)
            { return padded[static_cast<std::size_t>((lag + fineSize) % fineSize)]; };
            std::int64_t best = 0;
            for (std::int64_t lag = -reach; lag <= reach; ++lag)
                if (at(lag) > at(best))
                    best = lag;
            const double left = at(best - 1), middle = at(best), right = at(best + 1);
            const double curvature = left - 2.0 * middle + right;
            const double offset = curvature < 0.0 ? 0.5 * (left - right) / curvature : 0.0;
            lags[e] = (static_cast<double>(best) + std::clamp(offset, -0.5, 0.5)) / correlationUpsampling;
            // The inverse is unscaled: the peak is size times the correlation of the two.
            const double likeness = middle / (static_cast<double>(fft.getSize()) * std::sqrt(energy[a] * energy[b]));
            weights[e] = std::max(likeness, 0.0) * std::max(likeness, 0.0);
        }

        // Gauss-Seidel rounds on the weighted least squares.
        std::vector<double> threshold(records), onset(records);
        for (std::size_t r = 0; r < records; ++r)
            threshold[r] = onset[r] = tables.onsets[r][ear];
        std::vector<std::vector<std::size_t>> edgesOf(records);
        for (std::size_t e = 0; e < edges.size(); ++e)
        {
            edgesOf[edges[e][0]].push_back(e);
            edgesOf[edges[e][1]].push_back(e);
        }
        for (int round = 0; round < fitRounds; ++round)
            for (std::size_t r = 0; r < records; ++r)
            {
                double sum = thresholdPull * threshold[r], weight = thresholdPull;
                for (const std::size_t e : edgesOf[r])
                {
                    const bool first = edges[e][0] == r;
                    const std::size_t other = first ? edges[e][1] : edges[e][0];
                    // lags[e] = onset(a) - onset(b).
                    sum += weights[e] * (onset[other] + (first ? lags[e] : -lags[e]));
                    weight += weights[e];
                }
                onset[r] = sum / weight;
            }
        for (std::size_t r = 0; r < records; ++r)
            tables.onsets[r][ear] = onset[r];
    }
    // A record whose ears received the same response (straight ahead, behind, above) keeps them
    // alike: the fit's order of rounding may not tell them apart.
    for (std::size_t r = 0; r < records; ++r)
    {
        const double* left = responses.data() + 2 * r * static_cast<std::size_t>(length);
        if (std::equal(left, left + length, left + length))
            tables.onsets[r][0] = tables.onsets[r][1] = 0.5 * (tables.onsets[r][0] + tables.onsets[r][1]);
    }
}

// Each response advanced by its onset less the common one, through its spectrum: a phase that grows
// with frequency, over a transform twice the response long, so that what is advanced past the
// response's start wraps behind its end, where it is cut off.
void alignResponses(HrtfTables& tables, const std::vector<double>& responses)
{
    const auto records = static_cast<std::int64_t>(tables.getRecordCount());
    const std::int64_t length = tables.responseLength;
    tables.onsets.assign(static_cast<std::size_t>(records), {});
    double earliest = std::numeric_limits<double>::max();
    for (std::int64_t r = 0; r < records; ++r)
        for (std::size_t ear = 0; ear < 2; ++ear)
        {
            const double onset = onsetOf(responses.data() + (2 * r + static_cast<std::int64_t>(ear)) * length, length);
            tables.onsets[static_cast<std::size_t>(r)][ear] = onset;
        }
    fitOnsetsToNeighbours(tables, responses,
                          static_cast<double>(getHrtfDatabaseInfo(embeddedHrtfDatabaseId).sampleRate));
    for (const auto& onset : tables.onsets)
        earliest = std::min({earliest, onset[0], onset[1]});
    const double lookaheadSamples = FractionalDelay::lookahead *
                                    static_cast<double>(getHrtfDatabaseInfo(embeddedHrtfDatabaseId).sampleRate) /
                                    lowestDelayedRate;
    tables.alignedOnset = records > 0 ? std::max(0.0, earliest - riseSamples - lookaheadSamples) : 0.0;

    dsp::RealFft fft;
    fft.prepare(dsp::RealFft::goodSize(2 * length));
    const std::int64_t size = fft.getSize();
    const auto bins = static_cast<std::size_t>(fft.getBinCount());
    dsp::AlignedBuffer<double> padded(static_cast<std::size_t>(size));
    dsp::AlignedBuffer<std::complex<double>> spectrum(bins);
    tables.alignedResponses.assign(responses.size(), 0.0);
    for (std::int64_t r = 0; r < records; ++r)
        for (std::size_t ear = 0; ear < 2; ++ear)
        {
            const std::int64_t at = (2 * r + static_cast<std::int64_t>(ear)) * length;
            std::fill(padded.data(), padded.data() + size, 0.0);
            std::copy(responses.data() + at, responses.data() + at + length, padded.data());
            fft.forward(padded.data(), spectrum.data());
            const double advance = tables.onsets[static_cast<std::size_t>(r)][ear] - tables.alignedOnset;
            for (std::size_t k = 0; k < bins; ++k)
            {
                const double phase = 2.0 * pi * static_cast<double>(k) * advance / static_cast<double>(size);
                // The bin at half the rate has no phase of its own: only its real part stays.
                spectrum[k] *= k + 1 == bins ? std::complex<double>(std::cos(phase), 0.0) : std::polar(1.0, phase);
            }
            fft.inverse(spectrum.data(), padded.data());
            for (std::int64_t i = 0; i < length; ++i)
                tables.alignedResponses[static_cast<std::size_t>(at + i)] =
                    padded[static_cast<std::size_t>(i)] / static_cast<double>(size);
        }
}
} // namespace

namespace
{
// The set's stored samples and their sums; the tables made from them come after.
HrtfLoadStatus readStoredResponses(HrtfTables& tables, const unsigned char* set, std::size_t setSize)
{
    const BlobReader reader(set, setSize);
    SetHeader header;
    if (const auto status = readSetHeader(reader, header); status != HrtfLoadStatus::ok)
        return status;
    if (header.count != static_cast<std::int64_t>(tables.directions.size()) || header.count == 0)
        return HrtfLoadStatus::missingDirections;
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
    tables.responseSet = set;
    tables.responseSetSize = setSize;
    tables.responseSums = std::move(sums);
    return HrtfLoadStatus::ok;
}

// The onsets, the aligned responses and the blend products, from the stored responses (times 0.5,
// in double while they are made).
void makeDerivedTables(HrtfTables& tables)
{
    const auto records = static_cast<std::int64_t>(tables.getRecordCount());
    std::vector<double> responses(static_cast<std::size_t>(2 * records * tables.responseLength));
    for (std::int64_t r = 0; r < records; ++r)
        for (std::size_t ear = 0; ear < 2; ++ear)
        {
            const std::vector<double> response = tables.getResponse(r, ear);
            std::copy(response.begin(), response.end(),
                      responses.begin() + (2 * r + static_cast<std::int64_t>(ear)) * tables.responseLength);
        }
    tables.builtAlignedResponses = nullptr;
    alignResponses(tables, responses);
    tables.alignedBlendProducts = blendProductsOf(tables, tables.alignedResponses);
}

// The derived tables' blob: a header of the layout's number, the record and triangle counts and the
// response length (int64 each) and the aligned onset (double), then in doubles the onsets (per
// record left and right), alignedBlendProducts (per triangle and ear six) and the aligned responses
// (in the layout of responses); last the triangle locator: its cells per edge, its number of cell
// starts and of entries (int64 each), then the starts and the entries (uint32 each). Every field
// before the locator's lists is eight bytes, so the responses start on a double's boundary of a blob
// that does.
constexpr std::int64_t derivedLayout = 1;
constexpr std::uint64_t derivedHeaderBytes = 40;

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

bool readDerivedTables(HrtfTables& tables, const unsigned char* derived, std::size_t derivedSize)
{
    const BlobReader reader(derived, derivedSize);
    std::int64_t layout = 0, records = 0, triangles = 0, length = 0;
    double alignedOnset = 0.0;
    if (!reader.readInt64(0, layout) || !reader.readInt64(8, records) || !reader.readInt64(16, triangles) ||
        !reader.readInt64(24, length) || !reader.readDouble(32, alignedOnset))
        return false;
    if (layout != derivedLayout || records != static_cast<std::int64_t>(tables.getRecordCount()) ||
        triangles != static_cast<std::int64_t>(tables.triangles.size()) || length != tables.responseLength ||
        reader.getSize() < derivedFixedSizeOf(tables))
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
    const unsigned char* alignedStart = derived + position;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    const bool readInPlace = reinterpret_cast<std::uintptr_t>(alignedStart) % alignof(double) == 0;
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
    tables.builtAlignedResponses = readInPlace ? reinterpret_cast<const double*>(alignedStart) : nullptr;
    return true;
}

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
} // namespace

HrtfLoadStatus loadHrtfImpulseResponses(HrtfTables& tables, const unsigned char* set, std::size_t setSize)
{
    return loadHrtfImpulseResponses(tables, set, setSize, nullptr, 0);
}

HrtfLoadStatus loadHrtfImpulseResponses(HrtfTables& tables, const unsigned char* set, std::size_t setSize,
                                        const unsigned char* derived, std::size_t derivedSize)
{
    if (const auto status = readStoredResponses(tables, set, setSize); status != HrtfLoadStatus::ok)
        return status;
    if (!readDerivedTables(tables, derived, derivedSize))
        makeDerivedTables(tables);
    if (!tables.locator.isBuilt())
        buildLocator(tables);
    return HrtfLoadStatus::ok;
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
    for (const auto& onset : tables.onsets)
        for (const double value : onset)
            append(blob, value);
    for (const auto& triangle : tables.alignedBlendProducts)
        for (const auto& ear : triangle)
            for (const double value : ear)
                append(blob, value);
    const double* aligned = tables.getAlignedResponses();
    const auto alignedCount =
        static_cast<std::size_t>(2 * static_cast<std::int64_t>(tables.getRecordCount()) * tables.responseLength);
    for (std::size_t i = 0; i < alignedCount; ++i)
        append(blob, aligned[i]);
    append(blob, static_cast<std::uint64_t>(tables.locator.getCellsPerEdge()));
    append(blob, static_cast<std::uint64_t>(starts.size()));
    append(blob, static_cast<std::uint64_t>(entries.size()));
    for (const auto* list : {&starts, &entries})
        for (const std::uint32_t value : *list)
            for (int i = 0; i < 4; ++i)
                blob.push_back(static_cast<unsigned char>(value >> (8 * i)));
    return blob;
}

HrtfLoadStatus loadHrtfTables(HrtfTables& tables, const unsigned char* set, std::size_t setSize,
                              const unsigned char* triangulation, std::size_t triangulationSize,
                              const unsigned char* derived, std::size_t derivedSize)
{
    tables.clear();
    auto status = loadHrtfDirections(tables, set, setSize);
    // With derived tables the locator comes with them, or is built once they prove not to fit.
    if (status == HrtfLoadStatus::ok)
        status = derived != nullptr ? readTriangulation(tables, triangulation, triangulationSize)
                                    : loadHrtfTriangulation(tables, triangulation, triangulationSize);
    if (status == HrtfLoadStatus::ok)
        status = loadHrtfImpulseResponses(tables, set, setSize, derived, derivedSize);
    if (status != HrtfLoadStatus::ok)
        tables.clear();
    return status;
}

} // namespace bv::plugin::audio::render
