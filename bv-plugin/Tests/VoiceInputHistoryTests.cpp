#include "bv/plugin/audio/PitchShiftReader.h"
#include "bv/plugin/audio/VoiceInputHistory.h"
#include "bv/plugin/audio/dsp/AlignedBuffer.h"
#include "bv/plugin/audio/dsp/RealFft.h"
#include "bv/test/AllocationCounter.h"
#include "bv/test/PageFaultCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace voice_input_history_tests
{

using bv::plugin::audio::HistoryRing;
using bv::plugin::audio::MemoryPrefaulter;
using bv::plugin::audio::VoiceInputHistory;

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr int64_t blockSize = 128;

struct Copies
{
    VoiceInputHistory history;
    int64_t written = 0;

    explicit Copies(int64_t rate) { history.prepare(rate, blockSize, rate / 10, rate / 5); }

    template <typename Signal> void play(int64_t samples, Signal signal)
    {
        std::vector<double> block(blockSize);
        for (int64_t done = 0; done < samples; done += blockSize)
        {
            for (int64_t j = 0; j < blockSize; ++j)
                block[static_cast<size_t>(j)] = signal(written + j);
            history.write(block.data(), blockSize);
            written += blockSize;
        }
    }

    // The newest count samples of a level, oldest first.
    std::vector<double> newest(int level, int64_t count) const
    {
        std::vector<double> samples(static_cast<size_t>(count));
        history.forward(level, blockSize - count, count).gather(0, count, samples.data());
        return samples;
    }
};

// The amplitude of a sine of frequency f (cycles per sample) in x, by correlation (x holds whole
// periods to a good approximation over many thousand samples).
double amplitudeAt(const std::vector<double>& x, double f)
{
    double c = 0.0;
    double s = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        c += x[i] * std::cos(2.0 * pi * f * static_cast<double>(i));
        s += x[i] * std::sin(2.0 * pi * f * static_cast<double>(i));
    }
    return 2.0 * std::hypot(c, s) / static_cast<double>(x.size());
}

double levelRatio(int level)
{
    return std::exp2(VoiceInputHistory::levelSemitones[static_cast<size_t>(level)] / 12.0);
}

// The gain of a set of taps at f (cycles per sample).
double gainAt(const std::vector<float>& taps, double f)
{
    std::complex<double> sum = 0.0;
    for (size_t i = 0; i < taps.size(); ++i)
        sum += static_cast<double>(taps[i]) * std::polar(1.0, -2.0 * pi * f * static_cast<double>(i));
    return std::abs(sum);
}
} // namespace

// What a read at the level's top ratio would fold (everything above Nyquist / ratio) is 70 dB down; a
// tone inside the band the level keeps passes unchanged. Table over the rates and levels.
TEST(VoiceInputHistory, EachLevelStopsWhatItsRatioWouldFoldAndPassesItsBand)
{
    for (const int64_t rate : {44100, 48000, 96000})
        for (int level = 0; level < VoiceInputHistory::levelCount; ++level)
        {
            const double edge = 0.5 / levelRatio(level);
            const double passband = [&]
            {
                VoiceInputHistory h;
                h.prepare(rate, blockSize, 0, 0);
                return h.filter(level).getPassbandEdge();
            }();
            struct Tone
            {
                double frequency;
                double lowestGain;
                double highestGain;
            };
            // Inside the passband, the edge itself, and the top of the band.
            for (const Tone tone :
                 {Tone{0.9 * passband, 0.999, 1.001}, Tone{edge, 0.0, 3.2e-4}, Tone{0.49, 0.0, 3.2e-4}})
            {
                Copies copies(rate);
                copies.play(16384,
                            [&](int64_t t) { return std::sin(2.0 * pi * tone.frequency * static_cast<double>(t)); });
                const double gain = amplitudeAt(copies.newest(level, 8192), tone.frequency);
                EXPECT_GE(gain, tone.lowestGain) << rate << " Hz, level " << level << ", " << tone.frequency;
                EXPECT_LE(gain, tone.highestGain) << rate << " Hz, level " << level << ", " << tone.frequency;
            }
        }
}

// The whole stopband, from the edge to Nyquist on a fine grid, is at least the attenuation the class
// states, and the passband the filter reports is flat to a tenth of a decibel: every level at every rate.
TEST(VoiceInputHistory, EveryLevelsWholeStopbandIsAsFarDownAsItsClaim)
{
    for (const int64_t rate : {44100, 48000, 96000, 192000})
    {
        const VoiceInputHistory history = [&]
        {
            VoiceInputHistory h;
            h.prepare(rate, blockSize, 0, 0);
            return h;
        }();
        for (int level = 0; level < VoiceInputHistory::levelCount; ++level)
        {
            const auto& taps = history.filter(level).getTaps();
            const double edge = 0.5 / levelRatio(level);
            double loudest = 0.0;
            for (double f = edge; f <= 0.5; f += 0.25 / static_cast<double>(taps.size() * 8))
                loudest = std::max(loudest, gainAt(taps, f));
            EXPECT_LE(20.0 * std::log10(loudest), -VoiceInputHistory::stopbandDecibels)
                << rate << " Hz, level " << level;
            const double passband = history.filter(level).getPassbandEdge();
            for (double f = 0.0; f <= passband; f += passband / 64.0)
                EXPECT_NEAR(20.0 * std::log10(gainAt(taps, f)), 0.0, 0.1)
                    << rate << " Hz, level " << level << ", " << f;
        }
    }
}

// A level's copy runs late by its filter's delay, which a grain raised beyond the level below hears
// divided by its ratio: with the reader's reach, never more than a millisecond.
TEST(VoiceInputHistory, ARaisedReadHearsTheCopyAtMostAMillisecondLate)
{
    for (const int64_t rate : {44100, 48000, 96000})
    {
        Copies copies(rate);
        copies.play(16 * blockSize, [](int64_t t) { return t == 0 ? 1.0 : 0.0; });
        double lowestRatio = 1.0;
        for (int level = 0; level < VoiceInputHistory::levelCount; ++level)
        {
            const auto response = copies.newest(level, copies.written);
            const auto peak = std::max_element(response.begin(), response.end()) - response.begin();
            // Linear phase: symmetric about its peak.
            for (int64_t i = 1; i < peak; ++i)
                ASSERT_NEAR(response[static_cast<size_t>(peak - i)], response[static_cast<size_t>(peak + i)], 1e-7);
            EXPECT_LE(static_cast<double>(peak + copies.history.readPlan(level).reach) / lowestRatio,
                      0.001 * static_cast<double>(rate))
                << rate << " Hz, level " << level;
            lowestRatio = levelRatio(level);
        }
    }
}

// After a clear, everything before the new input reads as zeros, forwards and backwards, and a
// backward read holds the forward samples newest first: the plain history and every level.
TEST(VoiceInputHistory, AClearedHistoryReadsZerosBeforeItsNewInputInBothDirections)
{
    Copies copies(48000);
    const auto noise = [](int64_t t)
    { return static_cast<double>((static_cast<uint64_t>(t) * 2654435761u) % 2001u) / 1000.0 - 1.0; };
    copies.play(48000, noise);
    copies.history.clear();
    copies.play(2 * blockSize, noise);
    constexpr int64_t span = 4 * blockSize;
    for (int level = -1; level < VoiceInputHistory::levelCount; ++level)
    {
        const auto forward = copies.newest(level, span);
        std::vector<double> backward(static_cast<size_t>(span));
        copies.history.backward(level, -blockSize, span).gather(0, span, backward.data());
        for (int64_t i = 0; i < span; ++i)
        {
            if (i < span - 2 * blockSize)
            {
                ASSERT_EQ(forward[static_cast<size_t>(i)], 0.0) << level << ", " << i;
            }
            ASSERT_EQ(backward[static_cast<size_t>(span - 1 - i)], forward[static_cast<size_t>(i)])
                << level << ", " << i;
        }
        EXPECT_NE(forward.back(), 0.0);
    }
}

// Every run of a ring, whatever its start and length across a clear, the wrap and the newest sample,
// reads what a ring filled with zeros at the clear holds (zeros beyond the newest sample too), also
// where the ring was filled at a larger or smaller size before this prepare resized it.
TEST(VoiceInputHistory, EveryRunOfARingReadsLikeAZeroFilledOne)
{
    for (const int64_t earlierLength : {-1, 10, 3000})
        for (const int64_t history : {0, 25, 61, 300})
        {
            HistoryRing<float> ring;
            if (earlierLength >= 0)
            {
                const std::vector<double> loud(static_cast<size_t>(ring.prepare(16, earlierLength)), 1e6);
                ring.write(loud.data(), static_cast<int64_t>(loud.size()));
            }
            const int64_t capacity = ring.prepare(16, 40);
            std::vector<double> written; // since the clear
            int64_t t = 0;
            const auto writeBlock = [&](int64_t n, bool keep)
            {
                std::vector<double> block(static_cast<size_t>(n));
                for (auto& x : block)
                    x = static_cast<double>(++t);
                ring.write(block.data(), n);
                if (keep)
                    written.insert(written.end(), block.begin(), block.end());
            };
            for (int64_t done = 0; done < history; done += 7)
                writeBlock(7, false);
            ring.clear();
            for (const int64_t n : {5, 16, 3, 16, 16, 11})
            {
                writeBlock(n, true);
                const auto size = static_cast<int64_t>(written.size());
                const int64_t lastStart = size - n;
                const auto expected = [&](int64_t index) // index into written
                {
                    return index >= 0 && index < size && index >= size - capacity ? written[static_cast<size_t>(index)]
                                                                                  : 0.0;
                };
                for (int64_t offset = -capacity; offset <= n; ++offset)
                    for (const int64_t count : {1, 9, 40})
                    {
                        std::vector<double> forward(static_cast<size_t>(count));
                        std::vector<double> backward(static_cast<size_t>(count));
                        ring.forward(offset, count).gather(0, count, forward.data());
                        ring.backward(offset, count).gather(0, count, backward.data());
                        for (int64_t k = 0; k < count; ++k)
                        {
                            ASSERT_EQ(forward[static_cast<size_t>(k)], expected(lastStart + offset + k))
                                << earlierLength << " " << history << " " << offset << " " << count << " " << k;
                            ASSERT_EQ(backward[static_cast<size_t>(k)], expected(lastStart - 1 - offset - k))
                                << earlierLength << " " << history << " " << offset << " " << count << " " << k;
                        }
                    }
            }
        }
}

// A run read at twice its rate in one pass gives, value for value, its samples and their midpoints as
// its two runs gather them: whatever its start, length and direction across a clear, the wraps of
// both rings (the midpoints lie later by their shift) and the newest sample, of floats and of doubles.
template <typename T> void expectTheRunAtTwiceItsRateInterleavesItsTwoRuns()
{
    for (const int64_t shift : {0, 5})
        for (const int64_t history : {0, 33, 300})
        {
            HistoryRing<T> samples;
            HistoryRing<float> midpoints;
            const int64_t capacity = samples.prepare(16, 40);
            midpoints.prepare(16, 40);
            int64_t t = 0;
            const auto writeBlock = [&](int64_t n)
            {
                std::vector<double> block(static_cast<size_t>(n));
                std::vector<double> between(static_cast<size_t>(n));
                for (int64_t k = 0; k < n; ++k)
                {
                    block[static_cast<size_t>(k)] = static_cast<double>(++t);
                    between[static_cast<size_t>(k)] = -static_cast<double>(t);
                }
                samples.write(block.data(), n);
                midpoints.write(between.data(), n);
            };
            for (int64_t done = 0; done < history; done += 7)
                writeBlock(7);
            samples.clear();
            midpoints.clear();
            for (const int64_t n : {5, 16, 16, 11})
            {
                writeBlock(n);
                for (int64_t offset = -capacity - 4; offset <= n + 4; ++offset)
                    for (const int64_t count : {1, 2, 9, 40})
                        for (const bool backwards : {false, true})
                        {
                            auto run = backwards ? samples.backward(offset, count) : samples.forward(offset, count);
                            midpoints.attachAsMidpoints(run, shift);
                            std::vector<double> even(static_cast<size_t>(count));
                            std::vector<double> odd(static_cast<size_t>(count));
                            run.gather(0, count, even.data());
                            run.midpoints.gather(0, count - 1, odd.data());
                            std::vector<double> both(static_cast<size_t>(2 * count - 1), 1e9);
                            run.gatherWithMidpoints(0, count, both.data());
                            for (int64_t k = 0; k < 2 * count - 1; ++k)
                                ASSERT_EQ(both[static_cast<size_t>(k)], k % 2 == 0 ? even[static_cast<size_t>(k / 2)]
                                                                                   : odd[static_cast<size_t>(k / 2)])
                                    << shift << " " << history << " " << offset << " " << count << " " << backwards
                                    << " " << k;
                        }
            }
        }
}

TEST(VoiceInputHistory, ARunAtTwiceItsRateInterleavesItsSamplesAndMidpoints)
{
    expectTheRunAtTwiceItsRateInterleavesItsTwoRuns<float>();
    expectTheRunAtTwiceItsRateInterleavesItsTwoRuns<double>();
}

// The histories of one channel at 48 kHz take at most 12 MiB, and twice that rate at most twice the
// bytes. A prepare of the same sizes takes no memory, one for a lower rate gives memory back.
TEST(VoiceInputHistory, TheBytesPerChannelFollowTheRateAndNoMore)
{
    const auto bytesAt = [](int64_t rate)
    {
        VoiceInputHistory history;
        history.prepare(rate, 512, rate, rate);
        return history.getBytes();
    };
    const size_t at48 = bytesAt(48000);
    std::printf("bytes per input channel: %.2f MiB at 44.1 kHz, %.2f at 48, %.2f at 96, %.2f at 192\n",
                static_cast<double>(bytesAt(44100)) / 1048576.0, static_cast<double>(at48) / 1048576.0,
                static_cast<double>(bytesAt(96000)) / 1048576.0, static_cast<double>(bytesAt(192000)) / 1048576.0);
    EXPECT_LE(at48, size_t(12) << 20);
    EXPECT_LE(bytesAt(96000), 2 * at48 + 65536);
    EXPECT_LE(bytesAt(192000), 4 * at48 + 65536);

    VoiceInputHistory history;
    history.prepare(96000, 512, 96000, 96000);
    {
        bv::test::AllocationCounter allocations;
        history.prepare(96000, 512, 96000, 96000);
        EXPECT_EQ(allocations.count(), 0u);
    }
    history.prepare(48000, 512, 48000, 48000);
    EXPECT_EQ(history.getBytes(), at48);
}

// The audio thread writes a freshly prepared history without a page fault, as it does one that has
// run a while: every ring's pages are resident when the prefaulter's makeResident returns. Left to
// the writes, a channel's first pass faults at every page it crosses.
TEST(VoiceInputHistory, APreparedHistoryIsWrittenWithoutAPageFault)
{
    if (!bv::test::PageFaultCounter::countsOnlyTheProgram)
        GTEST_SKIP() << "the sanitizer's shadow memory faults on the writing thread";
    struct Case
    {
        int64_t rate;
        int64_t block;
    };
    for (const Case c : {Case{44100, 64}, Case{48000, 128}, Case{96000, 512}})
    {
        VoiceInputHistory history;
        MemoryPrefaulter prefaulter;
        // The voices' longest delay and grain, a second each.
        history.prepare(c.rate, c.block, c.rate, c.rate, nullptr, &prefaulter);
        std::vector<MemoryPrefaulter::Span> rings;
        history.appendRingStorage(rings);
        prefaulter.makeResident(rings);
        const std::vector<double> block(static_cast<size_t>(c.block), 0.25);
        int64_t longest = history.reversePlain().getCapacity();
        for (int k = 0; k < VoiceInputHistory::levelCount; ++k)
            longest = std::max(longest, history.level(k).getCapacity());
        bv::test::PageFaultCounter faults;
        for (int64_t written = 0; written < longest + c.block; written += c.block)
            history.write(block.data(), c.block);
        EXPECT_EQ(faults.count(), 0) << "first pass at " << c.rate << " Hz";
    }
}

// A prepare that changes a ring's mapping stops the prefaulter first (the pages it made resident are
// not those of the new mapping), so the next makeResident covers them; a prepare of the same sizes
// leaves its spans standing.
TEST(VoiceInputHistory, APrepareThatRemapsStopsThePrefaulterFirst)
{
    // Asked first: its answer is made once, and the making faults.
    const bool populates = MemoryPrefaulter::populatesMemory();
    VoiceInputHistory history;
    MemoryPrefaulter prefaulter;
    for (const int64_t rate : {48000, 96000, 44100, 192000, 96000, 48000})
    {
        history.prepare(rate, 128, rate, rate, nullptr, &prefaulter);
        EXPECT_FALSE(prefaulter.isCurrent()) << rate;
        std::vector<MemoryPrefaulter::Span> rings;
        history.appendRingStorage(rings);
        prefaulter.makeResident(rings);
        history.prepare(rate, 128, rate, rate, nullptr, &prefaulter);
        EXPECT_TRUE(prefaulter.isCurrent()) << rate;
    }
    const std::vector<double> block(128, 0.5);
    bv::test::PageFaultCounter faults;
    for (int64_t written = 0; written < 7 * 48000; written += 128)
        history.write(block.data(), 128);
    if (bv::test::PageFaultCounter::countsOnlyTheProgram && populates)
    {
        EXPECT_EQ(faults.count(), 0);
    }
}

// A history's rings lie side by side in one range starting on a 2 MiB boundary, after every prepare of
// a host changing its rate as well, so that making it resident takes the prefaulter a call or two
// (asking for huge pages, populating) however often the rings are resized, and huge pages can hold
// it. Rings resized one mapping each drift apart and take a call or two each.
TEST(VoiceInputHistory, AResizedHistoryStaysOneRangeOnAHugePageBoundary)
{
    VoiceInputHistory history;
    MemoryPrefaulter prefaulter;
    for (const int64_t rate : {48000, 96000, 44100, 96000, 192000, 48000, 96000})
    {
        history.prepare(rate, 512, rate, rate, nullptr, &prefaulter);
        std::vector<MemoryPrefaulter::Span> rings;
        history.appendRingStorage(rings);
        ASSERT_FALSE(rings.empty()) << rate;
        std::sort(rings.begin(), rings.end(),
                  [](const MemoryPrefaulter::Span& a, const MemoryPrefaulter::Span& b) { return a.data < b.data; });
        const auto first = reinterpret_cast<std::uintptr_t>(rings.front().data);
        EXPECT_EQ(first % (std::uintptr_t(2) << 20), 0u) << rate;
        for (size_t r = 1; r < rings.size(); ++r)
        {
            const auto end = reinterpret_cast<std::uintptr_t>(rings[r - 1].data) + rings[r - 1].bytes;
            const auto next = reinterpret_cast<std::uintptr_t>(rings[r].data);
            EXPECT_GE(next, end) << rate << ", ring " << r;
            EXPECT_LT(next - end, 4096u) << rate << ", ring " << r;
        }
        prefaulter.makeResident(rings);
        EXPECT_LE(prefaulter.getSystemCalls(), 2) << rate;
    }
    prefaulter.stop();
}

// One grain's read of a history, as a voice at no delay makes it: semitones, a fixed length, input
// from signal(t) written a block at a time; returns the frame after the first block.
template <typename Signal>
std::vector<double> readAsAGrain(int64_t rate, double semitones, int64_t frame, Signal signal)
{
    constexpr int64_t block = 128;
    const int level = VoiceInputHistory::levelFor(semitones);
    VoiceInputHistory history;
    bv::plugin::audio::PitchShiftReader reader(24.0, 1);
    reader.prepare(rate, block);
    const int64_t length = frame + 2 * block;
    history.prepare(rate, block, 0, length);
    const int64_t consumed = reader.start(0, length, semitones, history.readPlan(level));
    // It starts as far back as its lookahead and its reach take, and a raised one as far again as it
    // consumes beyond its length.
    const int64_t reach = reader.getSlot(0).reach;
    int64_t readOffset = -(reader.lookaheadInputs(0) + std::max<int64_t>(consumed - length, 0) + reach);
    int64_t written = 0;
    std::vector<double> input(static_cast<size_t>(block));
    const auto writeBlock = [&]
    {
        for (auto& x : input)
            x = signal(written++);
        history.write(input.data(), block);
    };
    for (int64_t t = 0; t < std::max(consumed, length) + block; t += block)
        writeBlock();
    std::vector<double> output(static_cast<size_t>(length));
    for (int64_t produced = 0; produced < length; produced += block)
    {
        writeBlock();
        const auto [done, needed] = reader.getInputRange(0, block);
        reader.read(0, history.forward(level, readOffset - done, done + needed), output.data() + produced, block);
        readOffset += needed - block;
    }
    return {output.begin() + block, output.begin() + block + frame};
}

// The power spectrum of a frame through a 4-term Blackman-Harris window (side lobes 92 dB down).
struct Spectrum
{
    std::vector<double> power;

    explicit Spectrum(const std::vector<double>& frame)
    {
        const auto n = static_cast<int64_t>(frame.size());
        bv::plugin::audio::dsp::RealFft fft;
        fft.prepare(n);
        bv::plugin::audio::dsp::AlignedBuffer<double> windowed(static_cast<size_t>(n));
        bv::plugin::audio::dsp::AlignedBuffer<std::complex<double>> spectrum(static_cast<size_t>(fft.getBinCount()));
        for (int64_t i = 0; i < n; ++i)
        {
            const double x = 2.0 * pi * static_cast<double>(i) / static_cast<double>(n);
            windowed[static_cast<size_t>(i)] =
                frame[static_cast<size_t>(i)] *
                (0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2.0 * x) - 0.01168 * std::cos(3.0 * x));
        }
        fft.forward(windowed.data(), spectrum.data());
        for (int64_t k = 0; k < fft.getBinCount(); ++k)
            power.push_back(std::norm(spectrum[static_cast<size_t>(k)]));
    }
    // The mean power of the bins in [from, to) (cycles per sample).
    double density(double from, double to) const
    {
        const auto n = static_cast<double>(2 * (power.size() - 1));
        double sum = 0.0;
        int64_t bins = 0;
        for (auto k = static_cast<int64_t>(std::ceil(from * n)); static_cast<double>(k) < to * n; ++k, ++bins)
            sum += power[static_cast<size_t>(k)];
        return sum / static_cast<double>(std::max<int64_t>(bins, 1));
    }
    // The strongest line further than guard bins from the line at f, in dB re that line.
    double loudestOtherLine(double f, int64_t guard) const
    {
        const auto n = static_cast<double>(2 * (power.size() - 1));
        const auto centre = static_cast<int64_t>(std::lround(f * n));
        double wanted = 0.0;
        double other = 0.0;
        for (int64_t k = 0; k < static_cast<int64_t>(power.size()); ++k)
        {
            const double p = power[static_cast<size_t>(k)];
            if (std::abs(k - centre) <= 2)
                wanted = std::max(wanted, p);
            else if (std::abs(k - centre) > guard)
                other = std::max(other, p);
        }
        return 10.0 * std::log10(other / wanted);
    }
};

// White noise in [-0.5, 0.5), the same run for every read.
struct WhiteNoise
{
    uint64_t state = 88172645463325252ull;
    double operator()(int64_t)
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5;
    }
};

// A raise just below a level's top reads that level, one just above reads the next, whose top lies
// three semitones higher. Read as a grain reads it (a fixed run of white noise, raised through the
// reader, oversampled where the level asks for it), both keep 14-16 kHz within 3 dB and 16-18 kHz
// within 6 dB of their 2-6 kHz level, at 44.1 and 48 kHz.
TEST(VoiceInputHistory, ARaiseOnEitherSideOfEachLevelEdgeKeepsItsTopEnd)
{
    constexpr int64_t frame = 16384;
    for (const int64_t rate : {44100, 48000})
    {
        const auto hertz = static_cast<double>(rate);
        for (int edge = 0; edge + 1 < VoiceInputHistory::levelCount; ++edge)
            for (const double step : {-0.01, 0.01})
            {
                const double semitones = VoiceInputHistory::levelSemitones[static_cast<size_t>(edge)] + step;
                const Spectrum spectrum(readAsAGrain(rate, semitones, frame, WhiteNoise{}));
                const double reference = spectrum.density(2000.0 / hertz, 6000.0 / hertz);
                const double upper = 10.0 * std::log10(spectrum.density(14000.0 / hertz, 16000.0 / hertz) / reference);
                const double topmost =
                    10.0 * std::log10(spectrum.density(16000.0 / hertz, 18000.0 / hertz) / reference);
                EXPECT_NEAR(upper, 0.0, 3.0) << rate << " Hz, " << semitones;
                EXPECT_NEAR(topmost, 0.0, 6.0) << rate << " Hz, " << semitones;
                std::printf("%6lld Hz %+6.2f semitones (level %d): 14-16 kHz %+6.2f dB, 16-18 kHz %+6.2f dB\n",
                            static_cast<long long>(rate), semitones, VoiceInputHistory::levelFor(semitones), upper,
                            topmost);
            }
    }
}

// A lowered read plays the plain history through its midpoints: what the half-band interpolation
// leaves of a tone's image (rate - f) and the spline's (twice the rate - f) land in the band, lowered
// with the tone. Tones near the top of the input's band at pitches down to two octaves and on either
// side of the octaves, and raised through the first level, which keeps its midpoints of the same
// design: the loudest line but the tone's, re the tone, is at most the bound for its rate and tone.
TEST(VoiceInputHistory, ALoweredReadOfATopToneLeavesItsImagesFarDown)
{
    constexpr int64_t frame = 16384;
    struct Bound
    {
        int64_t rate;
        double tone; // cycles per sample
        double decibels;
    };
    for (const Bound bound :
         {Bound{44100, 0.40, -45.5}, Bound{44100, 0.44, -41.5}, Bound{44100, 0.46, -22.5}, Bound{44100, 0.48, -9.0},
          Bound{48000, 0.40, -45.5}, Bound{48000, 0.44, -29.8}, Bound{48000, 0.46, -16.5}, Bound{48000, 0.48, -6.8}})
        for (const double semitones : {+1.49, +0.5, -0.5, -6.0, -11.99, -12.0, -12.01, -18.0, -23.99, -24.0, -24.01})
        {
            const double ratio = std::exp2(semitones / 12.0);
            // A raised read of the first level, where the level keeps the tone and the read leaves it
            // below Nyquist.
            const int level = VoiceInputHistory::levelFor(semitones);
            if (level >= 0 && (bound.tone >= 0.5 / levelRatio(level) || bound.tone * ratio >= 0.5))
                continue;
            const Spectrum spectrum(readAsAGrain(
                bound.rate, semitones, frame,
                [&](int64_t t) { return 0.5 * std::sin(2.0 * pi * bound.tone * static_cast<double>(t)); }));
            const double image = spectrum.loudestOtherLine(bound.tone * ratio, 8);
            EXPECT_LE(image, bound.decibels) << bound.rate << " Hz, " << bound.tone << " fs, " << semitones;
            std::printf("%6lld Hz %.2f fs %+6.2f semitones: image %+7.2f dB\n", static_cast<long long>(bound.rate),
                        bound.tone, semitones, image);
        }
}

// On either side of every level edge, and of no shift, white noise read as a grain keeps 16-17 kHz
// within 3 dB of its 2-6 kHz level, and 18-19 kHz and 18.75-19 kHz at least as high as the bounds
// for the rate and the side. Just above an edge a level holds nothing its top raise, three
// semitones higher, would fold: at 44.1 kHz nothing above 17.0 kHz of input at the first edge (18.5
// kHz heard), and the millisecond its filter may take leaves a transition of 2.8 kHz below that.
// Just below an edge the band is kept; the first level's low end stops at Nyquist / 1.09.
TEST(VoiceInputHistory, EitherSideOfEveryLevelEdgeKeepsTheTopBand)
{
    constexpr int64_t frame = 16384;
    struct Bound
    {
        int64_t rate;
        double below; // 18-19 kHz, 18.75-19 kHz just below an edge (and just below no shift)
        double belowTopmost;
        double above; // just above an edge
        double aboveTopmost;
        double lowEnd; // just above no shift
        double lowEndTopmost;
    };
    for (const Bound bound :
         {Bound{44100, -3.0, -3.5, -39.7, -80.0, -6.5, -11.5}, Bound{48000, -3.0, -3.5, -4.5, -7.8, -3.0, -3.5}})
    {
        const auto hertz = static_cast<double>(bound.rate);
        struct Case
        {
            double semitones;
            double top;
            double topmost;
        };
        std::vector<Case> cases{{-0.01, bound.below, bound.belowTopmost}, {0.01, bound.lowEnd, bound.lowEndTopmost}};
        for (int edge = 0; edge + 1 < VoiceInputHistory::levelCount; ++edge)
        {
            const double semitones = VoiceInputHistory::levelSemitones[static_cast<size_t>(edge)];
            cases.push_back({semitones - 0.01, bound.below, bound.belowTopmost});
            cases.push_back({semitones + 0.01, bound.above, bound.aboveTopmost});
        }
        for (const Case& c : cases)
        {
            const Spectrum spectrum(readAsAGrain(bound.rate, c.semitones, frame, WhiteNoise{}));
            const double reference = spectrum.density(2000.0 / hertz, 6000.0 / hertz);
            const auto band = [&](double from, double to)
            { return 10.0 * std::log10(spectrum.density(from / hertz, to / hertz) / reference); };
            EXPECT_NEAR(band(16000, 17000), 0.0, 3.0) << bound.rate << " Hz, " << c.semitones;
            EXPECT_LE(band(18000, 19000), 3.0) << bound.rate << " Hz, " << c.semitones;
            EXPECT_GE(band(18000, 19000), c.top) << bound.rate << " Hz, " << c.semitones;
            EXPECT_GE(band(18750, 19000), c.topmost) << bound.rate << " Hz, " << c.semitones;
            std::printf("%6lld Hz %+6.2f semitones (level %d): 16-17 %+6.2f, 17-18 %+6.2f, 18-19 %+6.2f, 18.75-19 "
                        "%+6.2f, 19-20 %+6.2f dB\n",
                        static_cast<long long>(bound.rate), c.semitones, VoiceInputHistory::levelFor(c.semitones),
                        band(16000, 17000), band(17000, 18000), band(18000, 19000), band(18750, 19000),
                        band(19000, 20000));
        }
    }
}

} // namespace voice_input_history_tests
