/*
 * Solves a tridiagonal system in two sweeps: the forward one reduces row i to result[i] +
 * scaledUpper[i] * result[i + 1] = scaledRight[i], and the backward one substitutes from the last
 * row up. The caller sets a size, fills the three diagonals and then solves. The diagonals are
 * only read, so one matrix serves several right-hand sides.
 */
#include "bv/core/math/TridiagonalSystem.h"

#include <algorithm>

namespace bv::core::math
{
void TridiagonalSystem::reserve(std::int64_t n)
{
    n = std::max<std::int64_t>(n, 0);
    // Growth discards the old entries; a size within the capacity leaves them in place.
    if (capacity < n)
    {
        const auto count = static_cast<std::size_t>(n);
        for (auto* array : {&sub, &diag, &super, &modifiedSuper, &modifiedRightHandSide})
            std::vector<double>(count, 0.0).swap(*array);
        capacity = n;
    }
    size = n;
}

void TridiagonalSystem::setSize(std::int64_t n)
{
    size = std::clamp<std::int64_t>(n, 0, capacity);
}

void TridiagonalSystem::solve(const double* rightHandSide, double* result)
{
    if (size < 1)
        return;

    const double* __restrict lower = sub.data();
    const double* __restrict middle = diag.data();
    const double* __restrict upper = super.data();
    double* __restrict scaledUpper = modifiedSuper.data();
    double* __restrict scaledRight = modifiedRightHandSide.data();
    const auto n = static_cast<std::size_t>(size);

    // One division per row: the pivot's reciprocal scales both the super-diagonal and the right-hand side.
    // The previous row's values stay in registers instead of being read back.
    const double firstScale = 1.0 / middle[0];
    double previousUpper = upper[0] * firstScale;
    double previousRight = rightHandSide[0] * firstScale;
    scaledUpper[0] = previousUpper;
    scaledRight[0] = previousRight;
    for (std::size_t i = 1; i < n; ++i)
    {
        // For rows (2, 1) and (1, 2) with right-hand side (3, 3), row 0 gives 0.5 and 1.5, row 1
        // gives scale 1 / 1.5 and right 1, and substitution yields 1 and 1.
        const double scale = 1.0 / (middle[i] - lower[i] * previousUpper);
        previousUpper = upper[i] * scale;
        previousRight = (rightHandSide[i] - lower[i] * previousRight) * scale;
        scaledUpper[i] = previousUpper;
        scaledRight[i] = previousRight;
    }

    // The right-hand side has been read completely by now, so result may overwrite it.
    double next = previousRight;
    result[n - 1] = next;
    for (std::size_t i = n - 1; i-- > 0;)
    {
        next = scaledRight[i] - scaledUpper[i] * next;
        result[i] = next;
    }
}
} // namespace bv::core::math
