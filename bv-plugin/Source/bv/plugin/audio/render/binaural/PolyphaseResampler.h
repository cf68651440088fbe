#pragma once

#include <cstdint>
#include <vector>

namespace bv::plugin::audio::render
{
// The modified Bessel function of the first kind and order zero, by the polynomial approximations
// of Abramowitz and Stegun 9.8.1 (|x| < 3.75) and 9.8.2 (|x| >= 3.75).
double besselI0(double x) noexcept;

// Converts one finite block of samples from one integer sample rate to another by a rational factor
// L / M, through a Kaiser-windowed sinc low-pass split into L polyphase branches. Every resample call
// treats its input as a whole signal that is zero outside the block; nothing carries over between calls.
//
// Threads: a plain value owned by one thread at a time; it is used while audio objects are prepared,
// never per audio block.
class PolyphaseResampler
{
public:
    // beta: the Kaiser window parameter; halfWidth: the zero crossings of the sinc on each side.
    PolyphaseResampler(double beta, std::int64_t halfWidth);

    // Designs the filter for inputRate -> outputRate (both positive, in Hz). A ratio whose reduced
    // factors exceed maxFactor is replaced by its closest continued-fraction convergent within that
    // bound, so that the filter stays a few megabytes for any pair of rates; the output length still
    // follows the exact rates. Rates below 1 leave the resampler unprepared.
    void prepare(std::int64_t inputRate, std::int64_t outputRate);

    // Resizes output to ceil(outputRate * count / inputRate) and fills it with the resampled input.
    // A negative count is a caller's fault: it writes "Value must be positive" and aborts. Before a
    // successful prepare the output is left empty.
    void resample(const double* input, std::int64_t count, std::vector<double>& output) const;

    std::int64_t getUpFactor() const noexcept { return upFactor; }
    std::int64_t getDownFactor() const noexcept { return downFactor; }
    std::int64_t getInputRate() const noexcept { return inputRate; }
    std::int64_t getOutputRate() const noexcept { return outputRate; }
    std::int64_t getTapCount() const noexcept { return tapCount; }
    std::int64_t getTapsPerBranch() const noexcept { return tapsPerBranch; }
    // The neighbours taken on each side of an input sample: floor(tapsPerBranch / 2).
    std::int64_t getBranchHalfLength() const noexcept { return tapsPerBranch / 2; }
    // Branch b (b < up factor) holds its getTapsPerBranch() taps in reverse order.
    const double* getBranch(std::int64_t branch) const noexcept { return branches.data() + branch * tapsPerBranch; }

    static constexpr std::int64_t maxFactor = 8192;

private:
    void designBranches();

    double beta;
    std::int64_t halfWidth;
    std::int64_t upFactor = 1;
    std::int64_t downFactor = 1;
    std::int64_t inputRate = 0;
    std::int64_t outputRate = 0;
    std::int64_t tapCount = 0;
    std::int64_t tapsPerBranch = 0;
    std::vector<double> branches; // upFactor rows of tapsPerBranch
};
} // namespace bv::plugin::audio::render
