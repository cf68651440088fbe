#include "bv/core/math/CubicSpline.h"

#include <algorithm>

namespace bv::core::math
{
void CubicSpline::reserve(std::int64_t n)
{
    n = std::max<std::int64_t>(n, 0);
    if (capacity < n)
    {
        const auto size = static_cast<std::size_t>(n);
        for (auto* array : {&a, &b, &rightHandSide, &slopes})
            std::vector<double>(size, 0.0).swap(*array);
        capacity = n;
    }
    system.reserve(n);
    count = n;
    // The borrowed knots may not match the new count: nothing is evaluated until the next fit.
    x = nullptr;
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
    if (n < 2)
        return;

    system.setSize(n);
    const auto last = static_cast<std::size_t>(n - 1);
    auto width = [this](std::size_t i) { return x[i + 1] - x[i]; };
    auto rise = [this](std::size_t i) { return y[i + 1] - y[i]; };

    // Each width's reciprocal serves the two rows beside it.
    double rightInverse = 1.0 / width(0);
    system.superDiagonal(0) = rightInverse;
    system.diagonal(0) = 2.0 * rightInverse;
    rightHandSide[0] = 3.0 * rise(0) * rightInverse * rightInverse;
    for (std::size_t i = 1; i < last; ++i)
    {
        const double leftInverse = rightInverse;
        rightInverse = 1.0 / width(i);
        const auto row = static_cast<std::int64_t>(i);
        system.subDiagonal(row) = leftInverse;
        system.superDiagonal(row) = rightInverse;
        system.diagonal(row) = 2.0 * (leftInverse + rightInverse);
        rightHandSide[i] =
            3.0 * (rise(i) * rightInverse * rightInverse + rise(i - 1) * leftInverse * leftInverse);
    }
    system.subDiagonal(n - 1) = rightInverse;
    system.diagonal(n - 1) = 2.0 * rightInverse;
    rightHandSide[last] = 3.0 * rise(last - 1) * rightInverse * rightInverse;

    system.solve(rightHandSide.data(), slopes.data());

    for (std::size_t i = 0; i < last; ++i)
    {
        a[i] = slopes[i] * width(i) - rise(i);
        b[i] = rise(i) - slopes[i + 1] * width(i);
    }
}

std::int64_t CubicSpline::findSegment(double position)
{
    if (count < 2 || x == nullptr)
        return 0;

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

    const auto s = static_cast<std::size_t>(findSegment(position));
    // t, 1 - t and their product stay in single precision so that every curve built on the spline keeps
    // the values it has always had.
    const auto t = static_cast<float>((position - x[s]) / (x[s + 1] - x[s]));
    const float u = 1.0f - t;
    const float tu = t * u;
    const double td = t;
    const double ud = u;
    return (ud * y[s] + td * y[s + 1]) + static_cast<double>(tu) * (ud * a[s] + td * b[s]);
}
} // namespace bv::core::math
