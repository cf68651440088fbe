#include "bv/plugin/audio/render/binaural/HrtfBlendProducts.h"

#include "bv/plugin/audio/dsp/AlignedBuffer.h"
#include "bv/plugin/audio/dsp/RealFft.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace bv::plugin::audio::render
{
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
} // namespace

// One ear at a time, so that only one ear's spectra are held at once: 33 kB per record.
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
} // namespace bv::plugin::audio::render
