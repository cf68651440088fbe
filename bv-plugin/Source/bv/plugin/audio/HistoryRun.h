#pragma once

#include "bv/plugin/audio/SampleView.h"
#include "bv/plugin/audio/dsp/HalfBandInterpolator.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace bv::plugin::audio
{
// Where the samples of a run lie in a ring's storage: sample k of the run is the ring's time first + k
// (forwards) or first - k (backwards), time t at index t mod capacity. Only the times in
// [max(oldest, end - capacity), end) hold a sample: those before the ring's last clear, older than its
// capacity or not yet written read as zeros, so a run may reach anywhere and still read what a
// zero-filled ring holds.
struct RingPlacement
{
    // The run's indices j < count, from sample from on, whose time holds a sample: [lo, hi).
    std::pair<int64_t, int64_t> readableIndices(int64_t from, int64_t count) const
    {
        if (count <= 0)
            return {0, 0};
        const int64_t readable = std::max(oldest, end - capacity);
        if (!backwards)
        {
            const int64_t t0 = first + from;
            const int64_t lo = std::clamp<int64_t>(readable - t0, 0, count);
            return {lo, std::clamp<int64_t>(end - t0, lo, count)};
        }
        const int64_t t0 = first - from;
        const int64_t lo = std::clamp<int64_t>(t0 - (end - 1), 0, count);
        return {lo, std::clamp<int64_t>(t0 - readable + 1, lo, count)};
    }
    // Where sample j of the run sits in storage (j readable).
    int64_t indexOf(int64_t j) const { return (backwards ? first - j : first + j) % capacity; }
    // How many samples from that index on the storage holds without wrapping, in the run's direction.
    int64_t unwrappedFrom(int64_t index) const { return backwards ? index + 1 : capacity - index; }

    int64_t capacity = 1;
    int64_t first = 0;
    int64_t oldest = 0;
    int64_t end = 0; // one past the newest
    bool backwards = false;
};

// A run of a ring of samples of type T: gathers them, zeros where a time holds none (and everywhere
// when there is no storage).
template <typename T> struct RingRun
{
    const T* storage = nullptr;
    RingPlacement at;

    // out[j] = sample from + j of the run, for j < count.
    template <typename U> void gather(int64_t from, int64_t count, U* out) const
    {
        if (count <= 0)
            return;
        const auto [lo, hi] = storage != nullptr ? at.readableIndices(from, count) : std::pair<int64_t, int64_t>{0, 0};
        std::fill(out, out + lo, U(0));
        std::fill(out + hi, out + count, U(0));
        for (int64_t j = lo; j < hi;)
        {
            const int64_t index = at.indexOf(from + j);
            const int64_t piece = std::min(hi - j, at.unwrappedFrom(index));
            const T* source = storage + index;
            U* target = out + j;
            if (at.backwards)
                for (int64_t k = 0; k < piece; ++k)
                    target[k] = static_cast<U>(source[-k]);
            else
                for (int64_t k = 0; k < piece; ++k)
                    target[k] = static_cast<U>(source[k]);
            j += piece;
        }
    }
};

// A run of a history that a reader gathers, up to size samples: the history's samples, in doubles or
// in floats (one of the two has storage), and where the history keeps them its midpoints, sample k of
// which lies halfway between samples k and k + 1 of the run.
struct HistoryRun
{
    RingRun<double> doubles;
    RingRun<float> floats;
    RingRun<float> midpoints;
    int64_t size = 0; // the samples the run may be read for

    // A run over a plain array, read forwards.
    static HistoryRun of(SampleView view)
    {
        HistoryRun run;
        run.doubles.storage = view.data;
        run.doubles.at.capacity = std::max<int64_t>(view.size, 1);
        run.doubles.at.end = view.data != nullptr ? view.size : 0;
        run.size = view.size;
        return run;
    }

    bool holdsFloats() const { return floats.storage != nullptr; }
    bool hasMidpoints() const { return midpoints.storage != nullptr; }

    // out[j] = sample from + j of the run, for j < count, in either precision (a history of doubles
    // is rounded to floats).
    template <typename U> void gather(int64_t from, int64_t count, U* out) const
    {
        if (holdsFloats())
            floats.gather(from, count, out);
        else
            doubles.gather(from, count, out);
    }

    // The run at twice its rate: out[2 j] = sample from + j for j < count and out[2 j + 1] = the
    // midpoint after it for j < count - 1, 2 count - 1 values, as gather and midpoints.gather would
    // give them, in one pass where both read storage.
    void gatherWithMidpoints(int64_t from, int64_t count, double* out) const
    {
        if (holdsFloats())
            gatherWithMidpointsFrom(floats, from, count, out);
        else
            gatherWithMidpointsFrom(doubles, from, count, out);
    }

private:
    template <typename T>
    void gatherWithMidpointsFrom(const RingRun<T>& even, int64_t from, int64_t count, double* out) const
    {
        if (count <= 0)
            return;
        const RingRun<float>& odd = midpoints;
        const auto none = std::pair<int64_t, int64_t>{count, count};
        const auto [lo, hi] = even.storage != nullptr ? even.at.readableIndices(from, count) : none;
        const auto [oddLo, oddHi] = odd.storage != nullptr ? odd.at.readableIndices(from, count - 1) : none;
        // Pieces in which each of the two runs either reads zeros or one unwrapped stretch of storage.
        for (int64_t j = 0; j < count;)
        {
            const bool evenReads = j >= lo && j < hi;
            const bool oddReads = j >= oddLo && j < oddHi;
            int64_t next =
                std::min(j < lo ? lo : (evenReads ? hi : count), j < oddLo ? oddLo : (oddReads ? oddHi : count));
            const int64_t index = evenReads ? even.at.indexOf(from + j) : 0;
            const int64_t oddIndex = oddReads ? odd.at.indexOf(from + j) : 0;
            if (evenReads)
                next = std::min(next, j + even.at.unwrappedFrom(index));
            if (oddReads)
                next = std::min(next, j + odd.at.unwrappedFrom(oddIndex));
            const int64_t piece = next - j;
            double* target = out + 2 * j;
            const bool backwards = even.at.backwards;
            if (evenReads && oddReads)
            {
                dsp::HalfBandInterpolator::interleaveWidened(even.storage + index, odd.storage + oddIndex, piece,
                                                             backwards, target);
            }
            else
            {
                const int64_t step = backwards ? -1 : 1;
                for (int64_t k = 0; k < piece; ++k)
                    target[2 * k] = evenReads ? static_cast<double>(even.storage[index + step * k]) : 0.0;
                // The last sample has no midpoint after it.
                for (int64_t k = 0; k < piece && j + k < count - 1; ++k)
                    target[2 * k + 1] = oddReads ? static_cast<double>(odd.storage[oddIndex + step * k]) : 0.0;
            }
            j = next;
        }
    }
};
} // namespace bv::plugin::audio
