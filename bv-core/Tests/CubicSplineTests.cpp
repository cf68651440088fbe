#include "bv/test/AllocationCounter.h"

#include "bv/core/math/CubicSpline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

using bv::core::math::CubicSpline;

namespace
{
CubicSpline fitted(const std::vector<double>& xs, const std::vector<double>& ys)
{
    CubicSpline spline;
    spline.reserve(static_cast<std::int64_t>(xs.size()));
    spline.fit(xs.data(), ys.data(), static_cast<std::int64_t>(xs.size()));
    return spline;
}

struct Sample
{
    double x;
    double y;
};
} // namespace

TEST(CubicSpline, TwoKnotsGiveTheStraightLineAndExtrapolateIt)
{
    const std::vector<double> xs{0.0, 1.0};
    const std::vector<double> ys{0.0, 1.0};
    auto spline = fitted(xs, ys);

    EXPECT_DOUBLE_EQ(spline.getSlope(0), 1.0);
    EXPECT_DOUBLE_EQ(spline.getSlope(1), 1.0);
    for (const Sample sample : {Sample{0.0, 0.0}, Sample{0.5, 0.5}, Sample{1.0, 1.0}, Sample{2.0, 2.0}})
        EXPECT_NEAR(spline.evaluate(sample.x), sample.y, 1e-7) << "x = " << sample.x;
}

TEST(CubicSpline, ThreeKnotsMatchTheNaturalSplineWorkedByHand)
{
    // Second derivatives 0, -3, 0, so S(x) = 1.5 x - 0.5 x^3 on [0, 1] and the mirror image on [1, 2].
    const std::vector<double> xs{0.0, 1.0, 2.0};
    const std::vector<double> ys{0.0, 1.0, 0.0};
    auto spline = fitted(xs, ys);

    EXPECT_DOUBLE_EQ(spline.getSlope(0), 1.5);
    EXPECT_NEAR(spline.getSlope(1), 0.0, 1e-15);
    EXPECT_DOUBLE_EQ(spline.getSlope(2), -1.5);
    for (const Sample sample :
         {Sample{0.0, 0.0}, Sample{0.5, 0.6875}, Sample{1.0, 1.0}, Sample{1.5, 0.6875}, Sample{2.0, 0.0}})
        EXPECT_NEAR(spline.evaluate(sample.x), sample.y, 1e-7) << "x = " << sample.x;
}

TEST(CubicSpline, UnevenKnotsMatchTheNaturalSplineWorkedByHand)
{
    // Knots (0, 1), (1, 2), (3, 0), (4, 1): second derivatives 0, -3, 3, 0 and slopes 1.5, 0, 0, 1.5.
    const std::vector<double> xs{0.0, 1.0, 3.0, 4.0};
    const std::vector<double> ys{1.0, 2.0, 0.0, 1.0};
    auto spline = fitted(xs, ys);

    const double slopes[] = {1.5, 0.0, 0.0, 1.5};
    for (std::int64_t i = 0; i < 4; ++i)
        EXPECT_NEAR(spline.getSlope(i), slopes[i], 1e-12) << "knot " << i;

    const Sample samples[] = {{0.0, 1.0}, {0.5, 1.6875}, {1.0, 2.0},    {1.5, 1.6875},
                              {2.0, 1.0}, {3.0, 0.0},    {3.5, 0.3125}, {4.0, 1.0},
                              {5.0, 2.0}, {-1.0, 0.0},   {2.5, 0.3125}, {0.25, 1.3671875}};
    for (const auto& sample : samples)
        EXPECT_NEAR(spline.evaluate(sample.x), sample.y, 1e-6) << "x = " << sample.x;
}

TEST(CubicSpline, OneKnotGivesItsValueAndNoKnotsGiveZero)
{
    const double x = 3.0;
    const double y = 7.25;
    CubicSpline spline;
    spline.reserve(1);
    spline.fit(&x, &y, 1);
    EXPECT_EQ(spline.evaluate(-100.0), 7.25);
    EXPECT_EQ(spline.evaluate(3.0), 7.25);

    spline.fit(nullptr, nullptr, 0);
    EXPECT_EQ(spline.evaluate(1.0), 0.0);

    CubicSpline neverFitted;
    neverFitted.reserve(8);
    EXPECT_EQ(neverFitted.evaluate(1.0), 0.0);
}

TEST(CubicSpline, CachedSegmentFollowsTheQueries)
{
    const std::vector<double> xs{0.0, 1.0, 2.0, 3.0, 4.0, 5.0};
    const std::vector<double> ys{0.0, 1.0, 0.0, 1.0, 0.0, 1.0};
    auto spline = fitted(xs, ys);
    EXPECT_EQ(spline.getCachedSegment(), 0);

    spline.evaluate(4.5);
    EXPECT_EQ(spline.getCachedSegment(), 4);
    spline.evaluate(4.5);
    EXPECT_EQ(spline.getCachedSegment(), 4);
    spline.evaluate(0.25);
    EXPECT_EQ(spline.getCachedSegment(), 0);

    // Each segment's lower knot belongs to it; the last knot and beyond belong to the last segment.
    const std::pair<double, std::int64_t> cases[] = {{2.0, 2}, {1.999, 1}, {5.0, 4}, {9.0, 4}, {-3.0, 0}};
    for (const auto& [x, expected] : cases)
        EXPECT_EQ(spline.findSegment(x), expected) << "x = " << x;
}

TEST(CubicSpline, ReserveGrowsOnlyAndSetsTheKnotCount)
{
    CubicSpline spline;
    spline.reserve(10);
    EXPECT_EQ(spline.getCapacity(), 10);
    spline.reserve(4);
    EXPECT_EQ(spline.getCapacity(), 10);
    EXPECT_EQ(spline.getKnotCount(), 4);
}

TEST(CubicSpline, FitWithMoreKnotsThanReservedStillFitsCorrectly)
{
    const std::vector<double> xs{0.0, 1.0, 2.0};
    const std::vector<double> ys{0.0, 1.0, 0.0};
    CubicSpline spline;
    spline.reserve(2);
    spline.fit(xs.data(), ys.data(), 3);
    EXPECT_GE(spline.getCapacity(), 3);
    EXPECT_NEAR(spline.evaluate(0.5), 0.6875, 1e-7);
}

TEST(CubicSpline, EvenlySpacedFitMatchesTheGeneralFit)
{
    // Every knot count from 2 (the middle row is then the first) to past the pivots' convergence, odd
    // and even, at spacings of raised and lowered pitch shifts, on a smaller spline reusing a larger one.
    CubicSpline general;
    CubicSpline even;
    even.reserve(200);
    for (const double ratio : {4.0, 1.5, 0.7937, 0.25})
        for (std::int64_t n = 2; n <= 41; ++n)
        {
            std::vector<double> xs(static_cast<std::size_t>(n));
            std::vector<double> ys(static_cast<std::size_t>(n));
            for (std::int64_t i = 0; i < n; ++i)
            {
                xs[static_cast<std::size_t>(i)] = static_cast<double>(i + 11) / ratio;
                ys[static_cast<std::size_t>(i)] = std::sin(0.9 * static_cast<double>(i)) + ((i * 7) % 3) * 0.25;
            }
            general.reserve(n);
            general.fit(xs.data(), ys.data(), n);
            even.fitEvenlySpaced(11.0, ratio, ys.data(), n);
            for (std::int64_t i = 0; i < n; ++i)
                EXPECT_NEAR(even.getSlope(i), general.getSlope(i), 1e-12 * ratio) << "n " << n << ", knot " << i;
            for (double position = xs.front() - 1.0; position < xs.back() + 1.0; position += 0.37)
                EXPECT_NEAR(even.evaluate(position), general.evaluate(position), 1e-13)
                    << "n " << n << ", ratio " << ratio << ", x " << position;
        }
}

namespace cubic_spline_tests
{
// The natural spline's slopes over knots one unit apart, by the elimination and back-substitution
// of the fit's tridiagonal system in long double, from the knots' values as given.
std::vector<long double> exactUnitSlopes(const std::vector<double>& ys)
{
    const std::size_t n = ys.size();
    const auto rise = [&ys](std::size_t i) { return static_cast<long double>(ys[i + 1]) - ys[i]; };
    const auto rhs = [&](std::size_t i) {
        return 3.0L * (i == 0 ? rise(0) : i == n - 1 ? rise(n - 2) : rise(i - 1) + rise(i));
    };
    std::vector<long double> super(n), reduced(n), slopes(n);
    super[0] = 0.5L;
    reduced[0] = rhs(0) / 2.0L;
    for (std::size_t i = 1; i < n; ++i)
    {
        const long double pivot = (i == n - 1 ? 2.0L : 4.0L) - super[i - 1];
        super[i] = 1.0L / pivot;
        reduced[i] = (rhs(i) - reduced[i - 1]) / pivot;
    }
    slopes[n - 1] = reduced[n - 1];
    for (std::size_t i = n - 1; i-- > 0;)
        slopes[i] = reduced[i] - super[i] * slopes[i + 1];
    return slopes;
}
} // namespace cubic_spline_tests

TEST(CubicSpline, EvenlySpacedSolveStaysWithinRoundingOfTheGeneralSolveAndTheExactSlopes)
{
    // At a power-of-two rate the knots (origin + k) / rate are exactly evenly spaced, so the evenly
    // spaced fit and the general fit solve the same system, one divided by the spacing: both are
    // within rounding of its exact solution, and of each other. The bound is 4 units of rounding of
    // the largest slope (the system is well conditioned: its eigenvalues lie between 1 and 6, times
    // the reciprocal spacing). A pivot, a right-hand side or an end row a little off, or a step
    // taken in single precision, moves the slopes by far more.
    constexpr double epsilon = 2.220446049250313e-16;
    std::mt19937_64 random(68);
    std::uniform_real_distribution<double> values(-1.0, 1.0);
    std::vector<std::int64_t> counts{600, 1500};
    for (std::int64_t n = 2; n <= 41; ++n)
        counts.push_back(n);
    CubicSpline even;
    even.reserve(64);
    for (const double rate : {8.0, 2.0, 1.0, 0.25})
        for (const std::int64_t n : counts)
            for (const bool noise : {false, true})
            {
                const auto size = static_cast<std::size_t>(n);
                const double origin = noise ? 1000.0 : 11.0;
                std::vector<double> xs(size);
                std::vector<double> ys(size);
                for (std::size_t i = 0; i < size; ++i)
                {
                    xs[i] = (origin + static_cast<double>(i)) / rate;
                    ys[i] = noise ? values(random) : std::sin(0.9 * static_cast<double>(i)) + ((i * 7) % 3) * 0.25;
                }
                const CubicSpline general = fitted(xs, ys);
                even.fitEvenlySpaced(origin, rate, ys.data(), n);
                const std::vector<long double> exact = cubic_spline_tests::exactUnitSlopes(ys);
                long double largest = 0.0L;
                for (const long double slope : exact)
                    largest = std::max(largest, std::abs(slope) * rate);
                const double bound = 4.0 * epsilon * static_cast<double>(largest);
                for (std::int64_t i = 0; i < n; ++i)
                {
                    const auto exactSlope = static_cast<double>(exact[static_cast<std::size_t>(i)] * rate);
                    EXPECT_NEAR(even.getSlope(i), general.getSlope(i), bound)
                        << "rate " << rate << ", n " << n << ", knot " << i;
                    EXPECT_NEAR(even.getSlope(i), exactSlope, bound)
                        << "rate " << rate << ", n " << n << ", knot " << i;
                    EXPECT_NEAR(general.getSlope(i), exactSlope, bound)
                        << "rate " << rate << ", n " << n << ", knot " << i;
                }
            }
}

TEST(CubicSpline, EvenlySpacedConsecutiveEvaluationFollowsTheGeneralSpline)
{
    // Knots as the pitch reader places them, x[k] = (origin + k) / rate, at raised, lowered and
    // doubled rates, few and many (past the point where the elimination's pivots settle), with runs of
    // points that begin before the first knot, inside, and run past the last one. The evenly spaced
    // evaluation gives the general fit's values to rounding, and so do the other evaluations, which
    // read the knots the spline places for them.
    struct Case
    {
        double rate;
        double origin;
        std::int64_t knotCount;
        std::int64_t first;
        std::int64_t pointCount;
    };
    for (const Case c : {Case{4.0, 0.0, 40, 0, 9}, Case{8.0, 14.0, 600, 1, 70}, Case{1.5, 3.0, 64, -2, 50},
                         Case{1.0594630943592953, 101.0, 300, 90, 200}, Case{2.0, 7.0, 3, 3, 4},
                         Case{0.7937005259840998, 21.0, 120, 20, 150}, Case{0.5, 40.0, 2, 70, 20},
                         Case{0.25, 9.0, 37, 30, 160}, Case{2.0 * 1.2599210498948732, 1000.0, 333, 390, 135}})
    {
        const auto n = static_cast<std::size_t>(c.knotCount);
        std::vector<double> xs(n);
        std::vector<double> ys(n);
        for (std::size_t k = 0; k < n; ++k)
        {
            xs[k] = (c.origin + static_cast<double>(k)) / c.rate;
            ys[k] = std::sin(0.61 * static_cast<double>(k)) + static_cast<double>((k * 11) % 4) * 0.2 - 0.3;
        }
        const auto points = static_cast<std::size_t>(c.pointCount);
        CubicSpline general = fitted(xs, ys);
        CubicSpline computed;
        computed.reserve(c.knotCount);
        computed.fitEvenlySpaced(c.origin, c.rate, ys.data(), c.knotCount);

        std::vector<double> fromComputed(points, -9.0);
        computed.evaluateEvenlySpacedConsecutive(c.first, c.pointCount, fromComputed.data());
        for (std::size_t j = 0; j < points; ++j)
        {
            const auto position = static_cast<double>(c.first) + static_cast<double>(j);
            const double expected = general.evaluate(position);
            EXPECT_NEAR(fromComputed[j], expected, 1e-12 * (1.0 + std::abs(expected)))
                << "rate " << c.rate << ", knots " << c.knotCount << ", point " << position;
        }
        const auto lastPoint = static_cast<double>(c.first + c.pointCount - 1);
        EXPECT_EQ(computed.getCachedSegment(), general.findSegment(lastPoint)) << "rate " << c.rate;
        for (std::size_t j = 0; j < points; j += 7)
        {
            const auto position = static_cast<double>(c.first) + static_cast<double>(j) + 0.25;
            const double expected = general.evaluate(position);
            EXPECT_NEAR(computed.evaluate(position), expected, 1e-12 * (1.0 + std::abs(expected)))
                << "rate " << c.rate << ", knots " << c.knotCount << ", x " << position;
        }
        for (std::size_t k = 0; k < n; ++k)
            EXPECT_NEAR(computed.getSlope(static_cast<std::int64_t>(k)), general.getSlope(static_cast<std::int64_t>(k)),
                        1e-12 * c.rate);
    }
}

TEST(CubicSpline, ConsecutiveEvaluationWithOneKnotOrNoneFollowsEvaluate)
{
    const double y = 7.25;
    CubicSpline spline;
    double output[3] = {-1.0, -1.0, -1.0};
    spline.evaluateEvenlySpacedConsecutive(0, 3, output);
    for (const double value : output)
        EXPECT_EQ(value, 0.0);
    spline.reserve(1);
    spline.fitEvenlySpaced(3.0, 1.0, &y, 1);
    spline.evaluateEvenlySpacedConsecutive(-1, 3, output);
    for (const double value : output)
        EXPECT_EQ(value, 7.25);
}

TEST(CubicSpline, FitAndEvaluationAllocateNothingOnceReserved)
{
    constexpr int knotCount = 1000;
    std::vector<double> xs(knotCount);
    std::vector<double> ys(knotCount);
    for (int i = 0; i < knotCount; ++i)
    {
        xs[static_cast<std::size_t>(i)] = i * 0.5;
        ys[static_cast<std::size_t>(i)] = (i % 7) - 3.0;
    }
    CubicSpline spline;
    spline.reserve(knotCount);

    double sum = 0.0;
    std::size_t allocations = 0;
    {
        const bv::test::AllocationCounter counter;
        spline.fit(xs.data(), ys.data(), knotCount);
        constexpr int pointCount = 1000000;
        const double step = xs.back() / pointCount;
        for (int i = 0; i < pointCount; ++i)
            sum += spline.evaluate(i * step);
        allocations = counter.count();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_TRUE(std::isfinite(sum));
}

TEST(AllocationCounter, SeesAnAllocation)
{
    const bv::test::AllocationCounter counter;
    int* volatile value = new int(4); // volatile: the pair may not be optimised away
    delete value;
    EXPECT_EQ(counter.count(), 1u);
}
