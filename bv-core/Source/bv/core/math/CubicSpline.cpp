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

// The rows of the evenly spaced system counted from one end: from the first knot, row j is
// rows[j]; from the last, rows[-j] of a pointer to the last row.
struct FromEnd
{
    double* rows;
    std::ptrdiff_t direction;
    double& operator[](std::ptrdiff_t j) const { return rows[direction * j]; }
};

// Row j of the elimination in place, r'[j] = (rhs[j] - r'[j - 1]) p[j]; f holds r'[j - 1], then r'[j].
inline void eliminateOne(FromEnd r, std::ptrdiff_t j, double pj, double& f)
{
    f = (r[j] - f) * pj;
    r[j] = f;
}

// Rows j and j + 1, the second from r'[j - 1] as the first is (qj = pj pj1): f holds r'[j - 1], then
// r'[j + 1].
inline void eliminateTwo(FromEnd r, std::ptrdiff_t j, double pj, double pj1, double qj, double& f)
{
    const double first = (r[j] - f) * pj;
    f = (pj1 * r[j + 1] - qj * r[j]) + qj * f;
    r[j] = first;
    r[j + 1] = f;
}

// Row j of the back-substitution, k[j] = r'[j] - p[j] k[j + 1]; u holds k[j + 1], then k[j].
inline void substituteOne(FromEnd r, FromEnd k, std::ptrdiff_t j, double pj, double& u)
{
    u = r[j] - pj * u;
    k[j] = u;
}

// Rows j and j - 1, the second from k[j + 1] as the first is (qj0 = pj0 pj, j0 = j - 1): u holds
// k[j + 1], then k[j - 1].
inline void substituteTwo(FromEnd r, FromEnd k, std::ptrdiff_t j, double pj, double pj0, double qj0, double& u)
{
    const double first = r[j] - pj * u;
    u = (r[j - 1] - pj0 * r[j]) + qj0 * u;
    k[j] = first;
    k[j - 1] = u;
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
        // The pivots of the evenly spaced system eliminated from one end (solveEvenlySpaced).
        double pivot = 0.5;
        for (std::size_t i = 0; i < size; ++i)
        {
            evenPivots[i] = pivot;
            pivot = 1.0 / (4.0 - pivot);
        }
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
    // Divided by the spacing h, the fit's rows are (2, 1), (1, 4, 1) ... (1, 4, 1), (1, 2), its unknowns
    // the slopes times h, and its right-hand side 3 (d[i - 1] + d[i]) with d the rises (3 d[0] and
    // 3 d[n - 2] in the end rows). Eliminating downwards, each row's 1 / m then depends on the row
    // alone, p[0] = 1/2 and p[i] = 1 / (4 - p[i - 1]) (evenPivots), and the elimination and the
    // back-substitution are
    //     r'[i] = (rhs[i] - r'[i - 1]) p[i],        k[i] = r'[i] - p[i] k[i + 1].
    // The rows read the same from the other end, so both halves are eliminated at once with the same
    // pivots, counting rows from their own end, up to the middle row, which then holds its unknown
    // alone; the back-substitution runs outwards from it. Both loops take two rows a step, each row
    // from the one two before it: a step written twice is
    //     r'[i + 1] = (p[i + 1] rhs[i + 1] - q[i] rhs[i]) + q[i] r'[i - 1],
    //     k[i - 1] = (r'[i - 1] - p[i - 1] r'[i]) + q[i - 1] k[i + 1],      q[i] = p[i] p[i + 1]
    // (evenPivotPairs), so that the two rows of both ends are four independent chains.
    const auto last = static_cast<std::ptrdiff_t>(count - 1);
    const std::ptrdiff_t middle = last / 2;
    const std::ptrdiff_t topRows = middle;           // rows 0 .. middle - 1
    const std::ptrdiff_t bottomRows = last - middle; // rows last .. middle + 1: topRows or one more
    double* const r = rightHandSide.data();
    const double* const p = evenPivots.data();
    const double* const q = evenPivotPairs.data();
    innerRows(y, static_cast<std::size_t>(last), r);
    r[0] = 3.0 * (y[1] - y[0]);
    r[last] = 3.0 * (y[last] - y[last - 1]);
    const FromEnd topR{r, 1}, bottomR{r + last, -1};
    const FromEnd topK{slopes.data(), 1}, bottomK{slopes.data() + last, -1};

    // Both ends' rows j share their pivots, read once for the two.
    double top = 0.0; // r'[j - 1] of each end, nothing before the end row
    double bottom = 0.0;
    std::ptrdiff_t j = 0;
    for (; j + 2 <= topRows; j += 2)
    {
        const double pj = p[j], pj1 = p[j + 1], qj = q[j];
        eliminateTwo(topR, j, pj, pj1, qj, top);
        eliminateTwo(bottomR, j, pj, pj1, qj, bottom);
    }
    for (; j < bottomRows; ++j)
    {
        if (j < topRows)
            eliminateOne(topR, j, p[j], top);
        eliminateOne(bottomR, j, p[j], bottom);
    }

    // The middle row less its eliminated neighbours: (4 - p above - p below) k = rhs - r' above -
    // r' below; with two knots it is the end row (2, 1) with the other end row below it.
    const double above = topRows > 0 ? r[middle - 1] : 0.0;
    const double diagonal = topRows > 0 ? 4.0 - p[topRows - 1] : 2.0;
    double up = (r[middle] - above - r[middle + 1]) / (diagonal - p[bottomRows - 1]);
    double down = up;
    slopes[static_cast<std::size_t>(middle)] = up;

    j = bottomRows - 1; // the next row of the bottom half, counted from its end
    if (bottomRows > topRows)
    {
        substituteOne(bottomR, bottomK, j, p[j], down);
        --j;
    }
    for (; j >= 1; j -= 2)
    {
        const double pj = p[j], pj0 = p[j - 1], qj0 = q[j - 1];
        substituteTwo(topR, topK, j, pj, pj0, qj0, up);
        substituteTwo(bottomR, bottomK, j, pj, pj0, qj0, down);
    }
    if (j == 0)
    {
        substituteOne(topR, topK, 0, p[0], up);
        substituteOne(bottomR, bottomK, 0, p[0], down);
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
