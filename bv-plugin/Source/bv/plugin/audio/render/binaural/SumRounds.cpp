/*
 * Gathers one round of output as double-precision sums per piece and slot, some as split spectra
 * and some as plain samples, and turns them into audio in one go. open starts a round and clears
 * what it will use, contributions are added in place through the pointers from sum and samples,
 * and take writes every slot's output and ends the round. The flags per piece and per slot let
 * take skip inverse transforms and silent slots.
 */
#include "bv/plugin/audio/render/binaural/SumRounds.h"

#include <algorithm>

namespace bv::plugin::audio::render
{
void SumRounds::prepare(const dsp::RealFft& transform, const SpectrumLayout& sizes, std::int64_t pieces)
{
    // Held by pointer, not copied: the transform must outlive its use here, until release or
    // another prepare.
    fft = &transform;
    layout = sizes;
    // Ordered by piece, then slot, so the pieces of a short round are one run from the start,
    // which open clears with a single fill.
    sums.allocate(static_cast<std::size_t>(pieces) * slotCount * static_cast<std::size_t>(layout.spectrumStride));
    transformed.allocate(static_cast<std::size_t>(fft->getBinCount()));
    circularOutput.allocate(static_cast<std::size_t>(fft->getSize()));
    timeStride = pieces * layout.pieceLength;
    timeSums.allocate(slotCount * static_cast<std::size_t>(timeStride));
    spectral.assign(static_cast<std::size_t>(pieces), 0);
    timed.assign(static_cast<std::size_t>(pieces), 0);
    roundLength = 0;
    reached.fill(false);
}

void SumRounds::restart() noexcept
{
    for (auto* buffer : {&sums, &circularOutput, &timeSums})
        std::fill(buffer->data(), buffer->data() + buffer->size(), 0.0);
    std::fill(spectral.begin(), spectral.end(), 0);
    std::fill(timed.begin(), timed.end(), 0);
    std::fill(transformed.data(), transformed.data() + transformed.size(), std::complex<double>{});
    roundLength = 0;
    reached.fill(false);
}

void SumRounds::release() noexcept
{
    fft = nullptr;
    layout = {};
    sums.release();
    transformed.release();
    circularOutput.release();
    timeSums.release();
    timeStride = 0;
    // Swapping with an empty vector gives up the storage, which clear() would keep.
    std::vector<char>().swap(spectral);
    std::vector<char>().swap(timed);
    roundLength = 0;
    reached.fill(false);
}

// Further calls within a round change nothing: the first count stands until take. count must fit
// the pieces given to prepare.
void SumRounds::open(std::int64_t count) noexcept
{
    if (roundLength != 0)
        return;
    // Rounded up: 300 samples in pieces of 128 give (300 + 127) / 128 = 3 pieces, the last holding
    // 44 samples.
    const auto pieces = static_cast<std::size_t>((count + layout.pieceLength - 1) / layout.pieceLength);
    std::fill(sums.data(), sums.data() + pieces * slotCount * static_cast<std::size_t>(layout.spectrumStride), 0.0);
    std::fill(spectral.begin(), spectral.begin() + static_cast<std::ptrdiff_t>(pieces), 0);
    std::fill(timed.begin(), timed.begin() + static_cast<std::ptrdiff_t>(pieces), 0);
    reached.fill(false);
    roundLength = count;
}

// Needs an open round, as roundLength bounds the last piece.
double* SumRounds::samples(std::int64_t piece, std::size_t slot) noexcept
{
    const std::int64_t first = piece * layout.pieceLength;
    if (timed[static_cast<std::size_t>(piece)] == 0)
    {
        timed[static_cast<std::size_t>(piece)] = 1;
        const std::int64_t length = std::min(layout.pieceLength, roundLength - first);
        // The flag is per piece, so its first use clears all slots; otherwise take could add an
        // earlier round's samples from a slot not asked for here.
        for (std::size_t each = 0; each < slotCount; ++each)
        {
            double* from = timeSums.data() + static_cast<std::int64_t>(each) * timeStride + first;
            std::fill(from, from + length, 0.0);
        }
    }
    return timeSums.data() + static_cast<std::int64_t>(slot) * timeStride + first;
}

double* SumRounds::sum(std::int64_t piece, std::size_t slot) noexcept
{
    return sums.data() +
           (static_cast<std::size_t>(piece) * slotCount + slot) * static_cast<std::size_t>(layout.spectrumStride);
}

// Without an open round it returns 0 and leaves the outputs untouched.
std::int64_t SumRounds::take(double* const* outputs) noexcept
{
    const std::int64_t count = roundLength;
    if (count == 0)
        return 0;
    roundLength = 0;
    const std::int64_t bins = fft->getBinCount();
    for (std::int64_t offset = 0, piece = 0; offset < count; offset += layout.pieceLength, ++piece)
    {
        const std::int64_t length = std::min(layout.pieceLength, count - offset);
        const auto index = static_cast<std::size_t>(piece);
        // A piece that only sources convolved in time reached is their samples alone.
        const bool transform = spectral[index] != 0 || timed[index] == 0;
        for (std::size_t slot = 0; slot < slotCount; ++slot)
        {
            double* output = outputs[slot] + offset;
            if (!reached[slot])
            {
                std::fill(output, output + length, 0.0);
                continue;
            }
            const double* added = timeSums.data() + static_cast<std::int64_t>(slot) * timeStride + offset;
            if (!transform)
            {
                std::copy(added, added + length, output);
                continue;
            }
            // No scaling follows the inverse: the response spectra already carry the 1 / N.
            interleaveSpectrum(sum(piece, slot), reinterpret_cast<double*>(transformed.data()), bins, layout.binStride);
            // Overlap-save: the results that do not wrap around.
            fft->inverse(transformed.data(), circularOutput.data());
            const double* valid = circularOutput.data() + layout.segmentReach;
            std::copy(valid, valid + length, output);
            // Unless the piece was timed, its time samples may be left from an earlier round and
            // must not be added.
            if (timed[index] != 0)
                for (std::int64_t i = 0; i < length; ++i)
                    output[i] += added[i];
        }
    }
    return count;
}
} // namespace bv::plugin::audio::render
