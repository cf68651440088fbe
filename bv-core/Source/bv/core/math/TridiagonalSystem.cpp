#include "bv/core/math/TridiagonalSystem.h"

#include <algorithm>

namespace bv::core::math
{
void TridiagonalSystem::reserve(std::int64_t n)
{
    n = std::max<std::int64_t>(n, 0);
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

    // One division per row: the pivot's reciprocal scales both the super-diagonal and the right-hand side.
    const double firstScale = 1.0 / diag[0];
    modifiedSuper[0] = super[0] * firstScale;
    modifiedRightHandSide[0] = rightHandSide[0] * firstScale;
    for (std::size_t i = 1; i < static_cast<std::size_t>(size); ++i)
    {
        const double scale = 1.0 / (diag[i] - sub[i] * modifiedSuper[i - 1]);
        modifiedSuper[i] = super[i] * scale;
        modifiedRightHandSide[i] = (rightHandSide[i] - sub[i] * modifiedRightHandSide[i - 1]) * scale;
    }

    const auto last = static_cast<std::size_t>(size - 1);
    result[last] = modifiedRightHandSide[last];
    for (std::size_t i = last; i-- > 0;)
        result[i] = modifiedRightHandSide[i] - modifiedSuper[i] * result[i + 1];
}
} // namespace bv::core::math
