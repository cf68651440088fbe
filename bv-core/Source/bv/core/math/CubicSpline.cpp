#include "bv/core/math/CubicSpline.h"

#include "bv/core/math/VectorClones.h"

#include <algorithm>

namespace bv::core::math
{
namespace
{
// Independent passes over the knots, each written two entries at a time so that the compiler pairs them
// into vector instructions; every entry gets exactly the arithmetic of its own row. A width's reciprocal
// is the super-diagonal of the row on its left and the sub-diagonal of the row on its right, and
// rise / width^2 (held in weighted) serves both rows too. last = knot count - 1 >= 1.
void fillSystem(const double* __restrict knotX, const double* __restrict knotY, std::size_t last,
                double* __restrict sub, double* __restrict diag, double* __restrict super, double* __restrict weighted,
                double* __restrict rhs)
{
    std::size_t i = 0;
    for (; i + 2 <= last; i += 2)
    {
        super[i] = 1.0 / (knotX[i + 1] - knotX[i]);
        super[i + 1] = 1.0 / (knotX[i + 2] - knotX[i + 1]);
    }
    for (; i < last; ++i)
        super[i] = 1.0 / (knotX[i + 1] - knotX[i]);
    for (i = 0; i + 2 <= last; i += 2)
    {
        weighted[i] = (knotY[i + 1] - knotY[i]) * super[i] * super[i];
        weighted[i + 1] = (knotY[i + 2] - knotY[i + 1]) * super[i + 1] * super[i + 1];
    }
    for (; i < last; ++i)
        weighted[i] = (knotY[i + 1] - knotY[i]) * super[i] * super[i];

    diag[0] = 2.0 * super[0];
    rhs[0] = 3.0 * (knotY[1] - knotY[0]) * super[0] * super[0];
    for (i = 1; i + 2 <= last; i += 2)
    {
        sub[i] = super[i - 1];
        sub[i + 1] = super[i];
        diag[i] = 2.0 * (super[i - 1] + super[i]);
        diag[i + 1] = 2.0 * (super[i] + super[i + 1]);
        rhs[i] = 3.0 * (weighted[i] + weighted[i - 1]);
        rhs[i + 1] = 3.0 * (weighted[i + 1] + weighted[i]);
    }
    for (; i < last; ++i)
    {
        sub[i] = super[i - 1];
        diag[i] = 2.0 * (super[i - 1] + super[i]);
        rhs[i] = 3.0 * (weighted[i] + weighted[i - 1]);
    }
    sub[last] = super[last - 1];
    diag[last] = 2.0 * super[last - 1];
    rhs[last] = 3.0 * (knotY[last] - knotY[last - 1]) * super[last - 1] * super[last - 1];
}

void computeCoefficients(const double* __restrict knotX, const double* __restrict knotY, const double* __restrict k,
                         std::size_t last, double* __restrict as, double* __restrict bs)
{
    std::size_t i = 0;
    for (; i + 2 <= last; i += 2)
    {
        const double width0 = knotX[i + 1] - knotX[i];
        const double width1 = knotX[i + 2] - knotX[i + 1];
        const double rise0 = knotY[i + 1] - knotY[i];
        const double rise1 = knotY[i + 2] - knotY[i + 1];
        as[i] = k[i] * width0 - rise0;
        as[i + 1] = k[i + 1] * width1 - rise1;
        bs[i] = rise0 - k[i + 1] * width0;
        bs[i + 1] = rise1 - k[i + 2] * width1;
    }
    for (; i < last; ++i)
    {
        const double width = knotX[i + 1] - knotX[i];
        const double rise = knotY[i + 1] - knotY[i];
        as[i] = k[i] * width - rise;
        bs[i] = rise - k[i + 1] * width;
    }
}

// The cubic of a segment at t, its place in the segment. t, 1 - t and their product stay in single
// precision so that every curve built on the spline keeps the values it has always had.
inline __attribute__((always_inline)) double cubicIn(float t, double leftY, double rightY, double a, double b)
{
    const float u = 1.0f - t;
    const float tu = t * u;
    const double td = t;
    const double ud = u;
    return (ud * leftY + td * rightY) + static_cast<double>(tu) * (ud * a + td * b);
}

// The cubic of a segment starting at left, width wide, at position.
inline __attribute__((always_inline)) double cubicAt(double position, double left, double width, double leftY,
                                                     double rightY, double a, double b)
{
    return cubicIn(static_cast<float>((position - left) / width), leftY, rightY, a, b);
}

// The cubic of segment k at position.
inline double interpolate(const double* xs, const double* ys, const double* as, const double* bs, std::int64_t k,
                          double position)
{
    return cubicAt(position, xs[k], xs[k + 1] - xs[k], ys[k], ys[k + 1], as[k], bs[k]);
}

// The right-hand side of each inner row, rhs[i] = 3 (rise[i] + rise[i - 1]) for 0 < i < last, with
// rise[i] = ys[i + 1] - ys[i]: element-wise, so a vector loop, ahead of the eliminations that then only
// carry their dependent steps.
BV_VECTOR_CLONES
void innerRows(const double* __restrict ys, std::size_t last, double* __restrict rhs) noexcept
{
    for (std::size_t i = 1; i < last; ++i)
        rhs[i] = 3.0 * ((ys[i + 1] - ys[i]) + (ys[i] - ys[i - 1]));
}

// The coefficients of an evenly spaced fit from its slopes times the spacing: a[i] = k[i] - d[i] and
// b[i] = d[i] - k[i + 1], with d[i] = ys[i + 1] - ys[i] the rises.
BV_VECTOR_CLONES
void evenlySpacedCoefficients(const double* __restrict scaledSlopes, const double* __restrict ys, std::size_t last,
                              double* __restrict as, double* __restrict bs) noexcept
{
    for (std::size_t i = 0; i < last; ++i)
    {
        const double d = ys[i + 1] - ys[i];
        as[i] = scaledSlopes[i] - d;
        bs[i] = d - scaledSlopes[i + 1];
    }
}

// The cubics at the points firstPosition + j, j < n, for knots x[k] = (origin + k) / rate, from the
// slopes times the spacing: a point lies start + j rate knot spacings past the first knot (start =
// firstPosition rate - origin), its segment is the whole part of that, clamped to the segments (a
// point within rounding of a knot may so take the segment on its other side, whose cubic meets the
// knot's value there), and the rest is its place in the segment. A segment's two coefficients are
// worked out as evenlySpacedCoefficients works them out, so that only the segments the points reach
// cost anything, and no point divides.
BV_VECTOR_CLONES
void interpolateAtEvenlySpacedKnots(double start, double rate, std::int32_t lastSegment, const double* __restrict ys,
                                    const double* __restrict scaledSlopes, std::int32_t n,
                                    double* __restrict output) noexcept
{
    const auto top = static_cast<double>(lastSegment);
    for (std::int32_t j = 0; j < n; ++j)
    {
        const double knots = start + static_cast<double>(j) * rate;
        const auto s = static_cast<std::int32_t>(std::clamp(knots, 0.0, top));
        const double leftY = ys[s];
        const double rightY = ys[s + 1];
        const double d = rightY - leftY;
        output[j] = cubicIn(static_cast<float>(knots - static_cast<double>(s)), leftY, rightY, scaledSlopes[s] - d,
                            d - scaledSlopes[s + 1]);
    }
}
} // namespace

void CubicSpline::reserve(std::int64_t n)
{
    n = std::max<std::int64_t>(n, 0);
    if (capacity < n)
    {
        const auto size = static_cast<std::size_t>(n);
        for (auto* array : {&a, &b, &rightHandSide, &slopes, &evenPivots, &evenPivotPairs, &placedKnots})
            std::vector<double>(size, 0.0).swap(*array);
        // Divided by the spacing, the rows are (1, 4, 1), the end rows (2, 1) and (1, 2): eliminating
        // from an end meets the end row's 2 first and then only 4s, whatever the knot count.
        // The pivots converge to 2 - sqrt 3 and, in double, reach a fixed point after about fifteen
        // rows; from there on every pivot is that one value.
        double pivot = 0.5;
        settledRow = size;
        for (std::size_t i = 0; i < size; ++i)
        {
            evenPivots[i] = pivot;
            const double next = 1.0 / (4.0 - pivot);
            if (next == pivot && settledRow == size)
                settledRow = i;
            pivot = next;
        }
        settledPivot = size > 0 ? evenPivots[size - 1] : 0.0;
        for (std::size_t i = 0; i + 1 < size; ++i)
            evenPivotPairs[i] = evenPivots[i] * evenPivots[i + 1];
        capacity = n;
    }
    system.reserve(n);
    count = n;
    // The borrowed knots may not match the new count: nothing is evaluated until the next fit.
    x = nullptr;
    knotsComputed = false;
    knotsPlaced = false;
    y = nullptr;
    segment = 0;
}

void CubicSpline::fit(const double* xs, const double* ys, std::int64_t n)
{
    n = std::max<std::int64_t>(n, 0);
    if (n > capacity)
        reserve(n); // a caller that under-reserved gets a correct spline rather than writes past the end
    x = xs;
    y = ys;
    count = n;
    segment = 0;
    slopeScale = 1.0;
    knotsComputed = false;
    coefficientsComputed = true;
    if (n < 2)
        return;

    system.setSize(n);
    const auto last = static_cast<std::size_t>(n - 1);
    // a holds the weights until the coefficients replace them.
    fillSystem(x, y, last, system.subDiagonalData(), system.diagonalData(), system.superDiagonalData(), a.data(),
               rightHandSide.data());
    system.solve(rightHandSide.data(), slopes.data());
    computeCoefficients(x, y, slopes.data(), last, a.data(), b.data());
}

void CubicSpline::fitEvenlySpaced(double origin, double rate, const double* ys, std::int64_t n)
{
    n = std::max<std::int64_t>(n, 0);
    if (n > capacity)
        reserve(n);
    x = placedKnots.data();
    y = ys;
    count = n;
    segment = 0;
    knotOrigin = origin;
    knotRate = rate;
    knotsComputed = true;
    knotsPlaced = false;
    coefficientsComputed = true;
    if (n < 2)
        return;
    slopeScale = 1.0 / ((origin + 1.0) / rate - origin / rate);
    solveEvenlySpaced();
}

void CubicSpline::placeComputedKnots()
{
    if (!knotsComputed || knotsPlaced)
        return;
    for (std::int64_t k = 0; k < count; ++k)
        placedKnots[static_cast<std::size_t>(k)] = (knotOrigin + static_cast<double>(k)) / knotRate;
    knotsPlaced = true;
}

void CubicSpline::solveEvenlySpaced()
{
    const std::int64_t n = count;
    const double* ys = y;
    // With the system divided by the spacing h, the unknowns are the slopes times h and the right-hand
    // side is 3 (d[i] + d[i - 1]) with d the rises: no division anywhere. The middle row is eliminated
    // from both ends at once (the system reads the same from either end, so both use the same pivots),
    // which gives the processor two independent chains of dependent steps instead of one.
    const auto last = static_cast<std::size_t>(n - 1);
    const double* __restrict ky = ys;
    const auto rise = [ky](std::size_t i) { return ky[i + 1] - ky[i]; };
    double* __restrict reduced = rightHandSide.data();
    double* __restrict scaledSlopes = slopes.data();
    const double* __restrict pivots = evenPivots.data();
    const double* __restrict pivotPairs = evenPivotPairs.data();
    // reduced holds each inner row's right-hand side until its elimination replaces it.
    innerRows(ky, last, reduced);

    const std::size_t middle = last / 2;
    // Rows 0 .. middle - 1 from the top, rows last down to middle + 1 from the bottom.
    double fromTop = 0.0;
    double fromBottom = 0.0;
    if (middle > 0)
    {
        fromTop = 3.0 * rise(0) * pivots[0];
        reduced[0] = fromTop;
    }
    fromBottom = 3.0 * rise(last - 1) * pivots[0];
    reduced[last] = fromBottom;
    const std::size_t topRows = middle;           // rows 0 .. middle - 1
    const std::size_t bottomRows = last - middle; // rows middle + 1 .. last
    const std::size_t paired = std::min(topRows, bottomRows);
    // From row settledRow on, every pivot is settled: it stays in a register and the steps go two a
    // chain at a time, with the arithmetic of the table's steps.
    const double settled = settledPivot;
    const std::size_t tablePaired = std::min(paired, settledRow);
    std::size_t step = 1;
    // Both chains one step at a time with the table's pivots, up to step end.
    const auto tableSteps = [&](std::size_t end)
    {
        for (; step < end; ++step)
        {
            const std::size_t top = step;
            const std::size_t bottom = last - step;
            fromTop = (reduced[top] - fromTop) * pivots[step];
            fromBottom = (reduced[bottom] - fromBottom) * pivots[step];
            reduced[top] = fromTop;
            reduced[bottom] = fromBottom;
        }
    };
    // Before the pivots settle, two rows a step as well: f[i + 1] = (r[i + 1] - (r[i] - f[i - 1]) p[i])
    // p[i + 1] = (p[i + 1] r[i + 1] - p[i] p[i + 1] r[i]) + p[i] p[i + 1] f[i - 1], so each step's rows
    // both follow from the row before the step, each one multiply and one add after it.
    for (; step + 2 <= tablePaired; step += 2)
    {
        const double top0 = reduced[step];
        const double top1 = reduced[step + 1];
        const double bottom0 = reduced[last - step];
        const double bottom1 = reduced[last - step - 1];
        const double pivot0 = pivots[step];
        const double pivot1 = pivots[step + 1];
        const double pair = pivotPairs[step];
        const double nextTop0 = (top0 - fromTop) * pivot0;
        const double nextBottom0 = (bottom0 - fromBottom) * pivot0;
        fromTop = (pivot1 * top1 - pair * top0) + pair * fromTop;
        fromBottom = (pivot1 * bottom1 - pair * bottom0) + pair * fromBottom;
        reduced[step] = nextTop0;
        reduced[step + 1] = fromTop;
        reduced[last - step] = nextBottom0;
        reduced[last - step - 1] = fromBottom;
    }
    tableSteps(tablePaired);
    // Settled, a row follows from the one two before it as well: f[i] = (r[i] - f[i - 1]) s =
    // s r[i] - s^2 r[i - 1] + s^2 f[i - 2]. So after a first pair of single steps the two rows of each
    // step are two chains of their own (four with the other end), each one multiply and one add long,
    // the rest of the arithmetic off the chains. The values differ from single steps in the last bits.
    const double settled2 = settled * settled;
    double topBefore = 0.0; // f two rows back
    double bottomBefore = 0.0;
    double topRow = 0.0; // r one row back, before its elimination
    double bottomRow = 0.0;
    if (step + 2 <= paired)
    {
        const double top0 = reduced[step];
        const double top1 = reduced[step + 1];
        const double bottom0 = reduced[last - step];
        const double bottom1 = reduced[last - step - 1];
        topBefore = (top0 - fromTop) * settled;
        bottomBefore = (bottom0 - fromBottom) * settled;
        fromTop = (top1 - topBefore) * settled;
        fromBottom = (bottom1 - bottomBefore) * settled;
        reduced[step] = topBefore;
        reduced[step + 1] = fromTop;
        reduced[last - step] = bottomBefore;
        reduced[last - step - 1] = fromBottom;
        topRow = top1;
        bottomRow = bottom1;
        step += 2;
    }
    for (; step + 2 <= paired; step += 2)
    {
        const double top0 = reduced[step];
        const double top1 = reduced[step + 1];
        const double bottom0 = reduced[last - step];
        const double bottom1 = reduced[last - step - 1];
        const double nextTop0 = (settled * top0 - settled2 * topRow) + settled2 * topBefore;
        const double nextTop1 = (settled * top1 - settled2 * top0) + settled2 * fromTop;
        const double nextBottom0 = (settled * bottom0 - settled2 * bottomRow) + settled2 * bottomBefore;
        const double nextBottom1 = (settled * bottom1 - settled2 * bottom0) + settled2 * fromBottom;
        reduced[step] = nextTop0;
        reduced[step + 1] = nextTop1;
        reduced[last - step] = nextBottom0;
        reduced[last - step - 1] = nextBottom1;
        topBefore = nextTop0;
        fromTop = nextTop1;
        bottomBefore = nextBottom0;
        fromBottom = nextBottom1;
        topRow = top1;
        bottomRow = bottom1;
    }
    tableSteps(paired);
    for (; step < bottomRows; ++step)
    {
        const std::size_t bottom = last - step;
        fromBottom = (reduced[bottom] - fromBottom) * pivots[step];
        reduced[bottom] = fromBottom;
    }

    double middleRight = middle == 0 ? 3.0 * rise(0) : 3.0 * (rise(middle) + rise(middle - 1));
    double middlePivot = middle == 0 ? 2.0 : 4.0;
    if (middle > 0)
    {
        middleRight -= reduced[middle - 1];
        middlePivot -= pivots[middle - 1];
    }
    middleRight -= reduced[middle + 1];
    middlePivot -= pivots[bottomRows - 1];
    double upward = middleRight / middlePivot;
    double downward = upward;
    scaledSlopes[middle] = upward;

    // Back outwards from the middle, both halves at once; the settled pivots first (rows at least
    // settledRow from their end), then the table's.
    step = 1;
    const std::size_t settledSteps = paired > settledRow ? paired - settledRow : 0;
    // As the elimination: after a first pair of single steps, u[j] = r[j] - s u[j + 1] =
    // (r[j] - s r[j + 1]) + s^2 u[j + 2], the two slopes of a step two chains of their own.
    double upBefore = 0.0; // the slope two rows back
    double downBefore = 0.0;
    if (step + 1 <= settledSteps)
    {
        upBefore = reduced[middle - step] - settled * upward;
        downBefore = reduced[middle + step] - settled * downward;
        upward = reduced[middle - step - 1] - settled * upBefore;
        downward = reduced[middle + step + 1] - settled * downBefore;
        scaledSlopes[middle - step] = upBefore;
        scaledSlopes[middle + step] = downBefore;
        scaledSlopes[middle - step - 1] = upward;
        scaledSlopes[middle + step + 1] = downward;
        step += 2;
    }
    for (; step + 1 <= settledSteps; step += 2)
    {
        const std::size_t top = middle - step;
        const std::size_t bottom = middle + step;
        const double nextUp0 = (reduced[top] - settled * reduced[top + 1]) + settled2 * upBefore;
        const double nextUp1 = (reduced[top - 1] - settled * reduced[top]) + settled2 * upward;
        const double nextDown0 = (reduced[bottom] - settled * reduced[bottom - 1]) + settled2 * downBefore;
        const double nextDown1 = (reduced[bottom + 1] - settled * reduced[bottom]) + settled2 * downward;
        scaledSlopes[top] = nextUp0;
        scaledSlopes[top - 1] = nextUp1;
        scaledSlopes[bottom] = nextDown0;
        scaledSlopes[bottom + 1] = nextDown1;
        upBefore = nextUp0;
        upward = nextUp1;
        downBefore = nextDown0;
        downward = nextDown1;
    }
    // The table's rows two a step too: u[j - 1] = (r[j - 1] - p[j - 1] r[j]) + p[j - 1] p[j] u[j + 1].
    for (; step + 1 <= paired; step += 2)
    {
        const std::size_t top = middle - step;
        const std::size_t bottom = middle + step;
        const std::size_t fromEnd = last - bottom;
        const double nextUp0 = reduced[top] - pivots[top] * upward;
        const double nextDown0 = reduced[bottom] - pivots[fromEnd] * downward;
        upward = (reduced[top - 1] - pivots[top - 1] * reduced[top]) + pivotPairs[top - 1] * upward;
        downward = (reduced[bottom + 1] - pivots[fromEnd - 1] * reduced[bottom]) + pivotPairs[fromEnd - 1] * downward;
        scaledSlopes[top] = nextUp0;
        scaledSlopes[top - 1] = upward;
        scaledSlopes[bottom] = nextDown0;
        scaledSlopes[bottom + 1] = downward;
    }
    for (; step <= paired; ++step)
    {
        const std::size_t top = middle - step;
        const std::size_t bottom = middle + step;
        upward = reduced[top] - pivots[top] * upward;
        downward = reduced[bottom] - pivots[last - bottom] * downward;
        scaledSlopes[top] = upward;
        scaledSlopes[bottom] = downward;
    }
    for (; step <= bottomRows; ++step)
    {
        const std::size_t bottom = middle + step;
        downward = reduced[bottom] - pivots[last - bottom] * downward;
        scaledSlopes[bottom] = downward;
    }

    coefficientsComputed = false;
}

void CubicSpline::computeEvenlySpacedCoefficients()
{
    if (coefficientsComputed)
        return;
    if (count >= 2)
        evenlySpacedCoefficients(slopes.data(), y, static_cast<std::size_t>(count - 1), a.data(), b.data());
    coefficientsComputed = true;
}

std::int64_t CubicSpline::findSegment(double position)
{
    if (count < 2 || x == nullptr)
        return 0;
    placeComputedKnots();

    std::int64_t s = std::clamp<std::int64_t>(segment, 0, count - 2);
    while (s > 0 && position < x[s])
        --s;
    while (s < count - 2 && position >= x[s + 1])
        ++s;
    segment = s;
    return s;
}

double CubicSpline::evaluate(double position)
{
    if (x == nullptr || y == nullptr)
        return 0.0;
    if (count < 2)
        return count == 1 ? y[0] : 0.0;
    computeEvenlySpacedCoefficients();
    return interpolate(x, y, a.data(), b.data(), findSegment(position), position);
}

void CubicSpline::evaluateEvenlySpacedConsecutive(std::int64_t firstPosition, std::int64_t pointCount, double* output)
{
    if (pointCount < 1)
        return;
    // Knot counts beyond 32-bit indices are no spline the audio thread fits.
    if (!knotsComputed || y == nullptr || count < 2 || count > (std::int64_t(1) << 30))
    {
        for (std::int64_t j = 0; j < pointCount; ++j)
            output[j] = evaluate(static_cast<double>(firstPosition + j));
        return;
    }
    const auto lastSegment = static_cast<std::int32_t>(count - 2);
    // Whole numbers are exact in double, so the points counted up in double are the positions.
    const auto position = static_cast<double>(firstPosition);
    for (std::int64_t j = 0; j < pointCount;)
    {
        const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(pointCount - j, std::int64_t(1) << 20));
        const double start = (position + static_cast<double>(j)) * knotRate - knotOrigin;
        interpolateAtEvenlySpacedKnots(start, knotRate, lastSegment, y, slopes.data(), n, output + j);
        j += n;
    }
    const double lastPoint = position + static_cast<double>(pointCount - 1);
    segment =
        static_cast<std::int32_t>(std::clamp(lastPoint * knotRate - knotOrigin, 0.0, static_cast<double>(lastSegment)));
}
} // namespace bv::core::math
