/*
 * Gathers the spectra of a block's pieces in one set of sums per output slot and turns them back
 * into samples together. open starts a round and clears its sums, the rows that sum hands out are
 * filled, and take transforms them into the outputs and ends the round. prepare must run before
 * any of these.
 */
#include "bv/plugin/audio/render/SumRounds.h"

#include <algorithm>

namespace bv::plugin::audio::render
{
void SumRounds::prepare(const dsp::RealFft& transform, const SpectrumLayout& sizes, std::int64_t pieces)
{
    // Kept as a pointer, so the transform must outlive its use here.
    fft = &transform;
    layout = sizes;
    sums.allocate(static_cast<std::size_t>(pieces) * slotCount * static_cast<std::size_t>(layout.spectrumStride));
    transformed.allocate(static_cast<std::size_t>(fft->getBinCount()));
    circularOutput.allocate(static_cast<std::size_t>(fft->getSize()));
    roundLength = 0;
    reached.fill(false);
}

void SumRounds::restart() noexcept
{
    for (auto* buffer : {&sums, &circularOutput})
        std::fill(buffer->data(), buffer->data() + buffer->size(), 0.0);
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
    roundLength = 0;
    reached.fill(false);
}

void SumRounds::open(std::int64_t count) noexcept
{
    // A further open within a round keeps the sums gathered so far and the first call's count.
    if (roundLength != 0)
        return;
    // Rounds up: 100 samples in pieces of 32 need 4 rows per slot. Just those are cleared, and
    // they must fit the pieces given to prepare.
    const auto pieces = static_cast<std::size_t>((count + layout.pieceLength - 1) / layout.pieceLength);
    std::fill(sums.data(), sums.data() + pieces * slotCount * static_cast<std::size_t>(layout.spectrumStride), 0.0);
    reached.fill(false);
    roundLength = count;
}

double* SumRounds::sum(std::int64_t piece, std::size_t slot) noexcept
{
    return sums.data() +
           (static_cast<std::size_t>(piece) * slotCount + slot) * static_cast<std::size_t>(layout.spectrumStride);
}

std::int64_t SumRounds::take(double* const* outputs) noexcept
{
    const std::int64_t count = roundLength;
    if (count == 0)
        return 0;
    roundLength = 0;
    const std::int64_t bins = fft->getBinCount();
    for (std::int64_t offset = 0, piece = 0; offset < count; offset += layout.pieceLength, ++piece)
    {
        // The last piece may be short: with 100 samples in pieces of 32 it has 4.
        const std::int64_t samples = std::min(layout.pieceLength, count - offset);
        for (std::size_t slot = 0; slot < slotCount; ++slot)
        {
            double* output = outputs[slot] + offset;
            // A slot not marked as reached gets silence without the cost of an inverse transform.
            if (!reached[slot])
            {
                std::fill(output, output + samples, 0.0);
                continue;
            }
            interleaveSpectrum(sum(piece, slot), reinterpret_cast<double*>(transformed.data()), bins, layout.binStride);
            // Overlap-save: the results that do not wrap around.
            fft->inverse(transformed.data(), circularOutput.data());
            const double* valid = circularOutput.data() + layout.segmentReach;
            std::copy(valid, valid + samples, output);
        }
    }
    return count;
}
} // namespace bv::plugin::audio::render
