#pragma once

#include "bv/core/math/TridiagonalSystem.h"

#include <cstdint>
#include <vector>

namespace bv::core::math
{
// A natural cubic spline (second derivative 0 at both ends) through knots (x[i], y[i]) with strictly
// increasing x. The knot arrays are borrowed, not copied: the caller keeps them alive and unchanged while
// the spline is used. Evaluation remembers the segment of the previous call, so a sweep over nearby x
// costs a comparison or two per point. Storage grows only in reserve: fit and evaluate allocate nothing
// once reserve has made room for the knots, which is what lets the audio thread use a spline.
//
// Threads: one thread at a time (evaluate moves the cached segment).
class CubicSpline
{
public:
    // Sets the knot count to n; reallocates zero-filled storage only when the capacity is below n. The
    // spline forgets its knots: fit before evaluating again.
    void reserve(std::int64_t n);

    // Takes the knots and solves for the slopes. With fewer than 2 knots it only takes them. More knots
    // than reserved first grow the storage (and so allocate).
    void fit(const double* xs, const double* ys, std::int64_t n);

    // fit for the evenly spaced knots x[k] = (origin + k) / rate, which the spline works out where it
    // needs them instead of reading them: evaluateEvenlySpacedConsecutive places each point by its
    // distance to the first knot in knot spacings, and the other evaluations place the knots (and work
    // out the segments' coefficients) in the spline's own storage on their first call.
    // The system then depends on the knot count alone, so it is solved with pivots computed once in
    // reserve and without a division per knot. The result matches fit to rounding, not bit for bit.
    void fitEvenlySpaced(double origin, double rate, const double* ys, std::int64_t n);

    // The segment s of x, 0 <= s <= n - 2, with x[s] <= x < x[s + 1] whenever x lies inside the knots.
    std::int64_t findSegment(double x);

    // The spline at x; outside the knots the first or last segment's cubic continues. With one knot its
    // y; with no knots, or before the first fit, 0.
    double evaluate(double x);

    // output[j] = evaluate(firstPosition + j) for j < pointCount, to rounding, for knots fitted by
    // fitEvenlySpaced: each point's segment and its place in it follow from its distance to the first
    // knot in knot spacings, so no point searches or divides and the points go as one vector loop (a
    // point within rounding of a knot may take the segment on its other side); the cached segment is
    // the last point's. After fit, evaluate's values.
    void evaluateEvenlySpacedConsecutive(std::int64_t firstPosition, std::int64_t pointCount, double* output);

    std::int64_t getKnotCount() const { return count; }
    std::int64_t getCapacity() const { return capacity; }
    std::int64_t getCachedSegment() const { return segment; }
    double getSlope(std::int64_t i) const { return slopes[static_cast<std::size_t>(i)] * slopeScale; }

private:
    void solveEvenlySpaced();
    // Writes the knots of the last fit by origin and rate into placedKnots, once.
    void placeComputedKnots();
    // Works out the coefficients of the last fit by origin and rate, once: the evenly spaced
    // evaluation works out those of the segments it reaches itself, so a fit leaves them to the other
    // evaluations' first call.
    void computeEvenlySpacedCoefficients();

    TridiagonalSystem system;
    const double* x = nullptr;
    const double* y = nullptr;
    std::vector<double> a;
    std::vector<double> b;
    std::vector<double> rightHandSide;
    // Slopes in y per x after fit; in y per knot spacing after fitEvenlySpaced, scaled by slopeScale.
    std::vector<double> slopes;
    double slopeScale = 1.0;
    // The inverse pivots of the evenly spaced system eliminated from one end: row i of any knot count
    // that is at least i + 2 knots from the other end.
    std::vector<double> evenPivots;
    // evenPivots[i] evenPivots[i + 1]: the factor by which row i + 1 follows from row i - 1.
    std::vector<double> evenPivotPairs;
    // The knots of a fit by origin and rate, placed when an evaluation reads them.
    std::vector<double> placedKnots;
    double knotOrigin = 0.0;
    double knotRate = 1.0;
    bool knotsComputed = false;       // the last fit was by origin and rate
    bool knotsPlaced = false;         // placedKnots holds its knots
    bool coefficientsComputed = true; // a and b hold the last fit's coefficients
    std::int64_t count = 0;
    std::int64_t capacity = 0;
    std::int64_t segment = 0;
};
} // namespace bv::core::math
