#pragma once

#include "bv/plugin/audio/dsp/AlignedBuffer.h"
#include "bv/plugin/audio/dsp/RealFft.h"
#include "bv/plugin/audio/render/binaural/SpectrumLayout.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace bv::plugin::audio::render
{
// The read-only half of a convolver's bank: per response its samples and the split spectra of its
// partitions, and per delay step the split spectrum of FractionalDelay's filter for it. Made once for a layout and a
// set of responses; banks of equal keys (the binaural renderers of an effect's two process units) read one copy through
// a shared pointer.
//
// Both are worked out in double precision and kept for the blends in single precision: the blends
// read the responses' spectra for every voice and ear, and their cost is the bytes they read and the
// arithmetic per bin, which floats halve (the output moves by about 1e-7 of its peak against double
// spectra). The delay rows are kept in double precision as well, the exact tables the blends' rows
// are rounded from.
//
// Threads: made on a configuration thread and constant afterwards; the audio thread reads it without
// locks through the banks that hold it.
class ResponseSpectra
{
public:
    // Everything the spectra depend on but the responses' samples.
    struct Key
    {
        std::int64_t fftSize = 0;
        SpectrumLayout layout;
        std::int64_t responseLength = 0;
        std::size_t responseCount = 0;
        // Blends may carry delays up to this many samples; 0: none.
        double longestDelay = 0.0;

        bool operator==(const Key& other) const noexcept;
        bool operator!=(const Key& other) const noexcept { return !(*this == other); }
    };

    // Delays are taken to the nearest step of 1 / delayStepsPerSample sample (0.7 us at 44.1 kHz).
    static constexpr std::int64_t delayStepsPerSample = 32;

    // Transforms response(i) (key.responseLength samples) for i below key.responseCount with fft, which
    // must have key.fftSize points, and tabulates the delay steps from FractionalDelay's lookahead to
    // key.longestDelay. Each response is read before the next is asked for, in order: a source may
    // give them all in one buffer.
    ResponseSpectra(const dsp::RealFft& fft, const Key& key, const std::function<const double*(std::size_t)>& response);

    const Key& getKey() const noexcept { return key; }
    // Response i's key.responseLength samples, as response(i) gave them rounded to floats: the blends
    // of pieces too short for a transform are formed from them (DirectBlendConvolver), in the single
    // precision the spectra's blends have.
    const float* getSamples(std::size_t i) const noexcept
    {
        return samples.data() + i * static_cast<std::size_t>(key.responseLength);
    }
    // Response i's Q partition spectra, one spectrumStride each, in single precision.
    const float* getResponses() const noexcept { return responses.data(); }
    // A delay step's spectrum is the product of two rows: the turn of its whole samples and its
    // fraction's filter. Per whole sample from getFirstDelayStep() / delayStepsPerSample a row of
    // turns, getDelayRows() steps' worth of them (getShiftRows() rows), and after them one of no
    // delay (all ones); then per fraction (delayStepsPerSample of them) the spectrum of
    // FractionalDelay's filter with its whole part at 0. Null without delays.
    const double* getDelays() const noexcept { return delays.data(); }
    const double* getDelayShift(std::int64_t row) const noexcept
    {
        return delays.data() + static_cast<std::size_t>(row * key.layout.spectrumStride);
    }
    const double* getDelayFraction(std::int64_t fraction) const noexcept
    {
        return getDelayShift(shiftRows + 1 + fraction);
    }
    // The same rows rounded to floats, which the blends read.
    const float* getBlendDelayShift(std::int64_t row) const noexcept
    {
        return blendDelays.data() + static_cast<std::size_t>(row * key.layout.spectrumStride);
    }
    const float* getBlendDelayFraction(std::int64_t fraction) const noexcept
    {
        return getBlendDelayShift(shiftRows + 1 + fraction);
    }
    std::int64_t getFirstDelayStep() const noexcept { return firstDelayStep; }
    std::int64_t getDelayRows() const noexcept { return delayRows; }
    std::int64_t getShiftRows() const noexcept { return shiftRows; }
    std::size_t getBytes() const noexcept
    {
        return (samples.size() + responses.size() + blendDelays.size()) * sizeof(float) +
               delays.size() * sizeof(double);
    }

private:
    void transformResponses(const dsp::RealFft& fft, const std::function<const double*(std::size_t)>& response);
    void tabulateDelays(const dsp::RealFft& fft);

    Key key;
    // responseCount x responseLength floats.
    dsp::AlignedBuffer<float> samples;
    // responseCount x partitionCount x spectrumStride floats (docs/performance.md gives the sizes
    // for the embedded set).
    dsp::AlignedBuffer<float> responses;
    // (shiftRows + 1 + delayStepsPerSample) x spectrumStride doubles: a row per whole sample of the
    // longest delay, the row of no delay, a row per fraction of a sample: 65 rows at 48 kHz, which
    // stay in the caches, where a row per step (998) would be megabytes read at random. blendDelays:
    // the same rows rounded to floats.
    dsp::AlignedBuffer<double> delays;
    dsp::AlignedBuffer<float> blendDelays;
    std::int64_t firstDelayStep = 0;
    std::int64_t delayRows = 0;
    std::int64_t shiftRows = 0;
};
} // namespace bv::plugin::audio::render
