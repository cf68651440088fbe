#pragma once

#include <cstdint>
#include <vector>

namespace bv::plugin::audio::dsp
{
// Doubles the rate of a signal with a linear-phase half-band filter: the even outputs are the input
// samples themselves, the odd ones lie halfway between. At 44.1 and 48 kHz it keeps the band up to
// 19.1 and 20 kHz flat and leaves the input's image (rate - f) at least stopbandDecibels down; at
// higher rates it keeps 20 kHz with a filter that gets shorter as the rate grows.
// Threads: design on the configuration thread; interpolate on the audio thread (it allocates nothing).
class HalfBandInterpolator
{
public:
    static constexpr double stopbandDecibels = 65.0;

    void design(int64_t sampleRate);
    // The reach (getReach) of the design for a rate, without designing it.
    static int64_t reachFor(int64_t sampleRate);

    // The input samples an odd output needs on either side of it (H).
    int64_t getReach() const { return static_cast<int64_t>(coefficients.size()); }
    // The input a run interpolated to twice its rate needs beyond either end (H - 1: the midpoint after
    // its last sample is not part of the run), ReadPlan::reach.
    int64_t getReadReach() const { return getReach() > 0 ? getReach() - 1 : 0; }
    // The passband edge in Hz.
    double getPassbandEdge() const { return passbandEdge; }

    // output[2 i] = input[i] for i < count, and output[2 i + 1] between input[i] and input[i + 1] for
    // i < count - 1: 2 count - 1 samples. input[-H + 1 .. count + H - 1) must be readable; odd holds
    // count samples of scratch.
    void interpolate(const double* input, int64_t count, double* output, double* odd) const;
    // The odd outputs alone, in single precision: odd[i] between input[i] and input[i + 1] for i < count;
    // input[-H + 1 .. count + H) must be readable.
    void midpoints(const float* input, int64_t count, float* odd) const;

    // The run at twice its rate from its samples and their midpoints: output[2 k] = even[k] and
    // output[2 k + 1] = odd[k], widened, for k < count; backwards, even[-k] and odd[-k]. The widening is
    // exact, so the values are those of any other way of gathering them.
    static void interleaveWidened(const float* even, const float* odd, int64_t count, bool backwards, double* output);
    static void interleaveWidened(const double* even, const float* odd, int64_t count, bool backwards, double* output);

private:
    double passbandEdge = 0.0;
    // c[m - 1] weighs input[i - m + 1] + input[i + m] for the odd output after input[i].
    std::vector<double> coefficients;
    std::vector<float> floatCoefficients;
};
} // namespace bv::plugin::audio::dsp
