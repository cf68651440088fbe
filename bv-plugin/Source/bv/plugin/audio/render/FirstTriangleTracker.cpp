#include "bv/plugin/audio/render/FirstTriangleTracker.h"

#include "bv/core/math/VectorClones.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace bv::plugin::audio::render
{
namespace
{
using Vector3D = FirstTriangleTracker::Vector3D;
constexpr double triangleTolerance = FirstTriangleTracker::triangleTolerance;

// Whether the triangle with this inverse basis accepts v, with its three vertex weights. Every search
// goes through here, so that a triangle's weights are the same bits whichever search finds it.
inline bool accepts(const double* inverse, const Vector3D& v, double& g0, double& g1, double& g2) noexcept
{
    g0 = inverse[0] * v.x + inverse[1] * v.y + inverse[2] * v.z;
    if (g0 < triangleTolerance)
        return false;
    g1 = inverse[3] * v.x + inverse[4] * v.y + inverse[5] * v.z;
    if (g1 < triangleTolerance)
        return false;
    g2 = inverse[6] * v.x + inverse[7] * v.y + inverse[8] * v.z;
    return g2 >= triangleTolerance;
}

// Rounding allowance of the search's distance budget: far more than the rounding of any weight, far
// less than the moves it allows.
constexpr double budgetSafety = 1e-9;

// The first triangle in stored order that accepts v, with its weights; count when none does. For the
// triangles before it, also the distance v can move before any of them might accept.
size_t searchTriangles(const double* inverses, const double* rowLengths, size_t count, const Vector3D& v, double& g0,
                       double& g1, double& g2, double& budget) noexcept
{
    budget = std::numeric_limits<double>::infinity();
    for (size_t t = 0; t < count; ++t)
    {
        const double* inverse = inverses + 9 * t;
        if (accepts(inverse, v, g0, g1, g2))
            return t;
        double margin = 0.0;
        for (int j = 0; j < 3; ++j)
        {
            const double weight = inverse[3 * j] * v.x + inverse[3 * j + 1] * v.y + inverse[3 * j + 2] * v.z;
            if (weight < triangleTolerance)
                margin = std::max(margin, (triangleTolerance - weight) / rowLengths[3 * t + j]);
        }
        // NaN (a direction that is not a number) leaves no budget.
        budget = margin > 0.0 ? std::min(budget, margin * (1.0 - budgetSafety) - budgetSafety) : -1.0;
    }
    return count;
}

// The three vertex weights of one triangle for each direction, as accepts computes them.
BV_VECTOR_CLONES
void weighTriangle(const double* __restrict inverse, const Vector3D* __restrict directions, int64_t count,
                   double* __restrict w0, double* __restrict w1, double* __restrict w2) noexcept
{
    const double a0 = inverse[0], a1 = inverse[1], a2 = inverse[2];
    const double b0 = inverse[3], b1 = inverse[4], b2 = inverse[5];
    const double c0 = inverse[6], c1 = inverse[7], c2 = inverse[8];
    for (int64_t i = 0; i < count; ++i)
    {
        const Vector3D& v = directions[i];
        w0[i] = a0 * v.x + a1 * v.y + a2 * v.z;
        w1[i] = b0 * v.x + b1 * v.y + b2 * v.z;
        w2[i] = c0 * v.x + c1 * v.y + c2 * v.z;
    }
}

// The 1-norm of each sample's move from the sample before; 0 for the first.
BV_VECTOR_CLONES
void measureSteps(const Vector3D* __restrict directions, int64_t count, double* __restrict steps) noexcept
{
    if (count > 0)
        steps[0] = 0.0;
    for (int64_t i = 1; i < count; ++i)
    {
        const Vector3D& v = directions[i];
        const Vector3D& u = directions[i - 1];
        steps[i] = std::abs(v.x - u.x) + std::abs(v.y - u.y) + std::abs(v.z - u.z);
    }
}
} // namespace

FirstTriangleTracker::FirstTriangleTracker(const double* inverses_, const double* rowLengths_,
                                           std::size_t triangleCount_) noexcept
    : inverses(inverses_), rowLengths(rowLengths_), triangleCount(triangleCount_)
{
}

void FirstTriangleTracker::track(const Vector3D* directions, std::int64_t count, double* steps, std::uint32_t* winners,
                                 double* w0, double* w1, double* w2) noexcept
{
    measureSteps(directions, count, steps);

    // The winner's weights for the rest of the block are computed ahead, as one vector loop, and
    // stand until another triangle wins.
    size_t previous = triangleCount; // none yet
    double budget = -1.0;
    double moved = 0.0;
    int64_t weighedFrom = count; // from here on the weights are the previous winner's
    for (int64_t i = 0; i < count; ++i)
    {
        const auto& v = directions[i];
        if (i > 0)
            moved += steps[i];
        if (previous < triangleCount && moved < budget)
        {
            if (weighedFrom > i)
            {
                weighTriangle(inverses + 9 * previous, directions + i, count - i, w0 + i, w1 + i, w2 + i);
                weighedFrom = i;
            }
            // The tests of accepts, in its order.
            if (!(w0[i] < triangleTolerance) && !(w1[i] < triangleTolerance) && w2[i] >= triangleTolerance)
            {
                winners[i] = static_cast<uint32_t>(previous);
                continue;
            }
        }
        else if (previous == triangleCount && i > 0 && v.x == directions[i - 1].x && v.y == directions[i - 1].y &&
                 v.z == directions[i - 1].z)
        {
            // A direction that stands still where no triangle accepted it is not searched again.
            winners[i] = winners[i - 1];
            w0[i] = w1[i] = w2[i] = 0.0;
            continue;
        }
        double g0 = 0.0;
        double g1 = 0.0;
        double g2 = 0.0;
        const size_t winner = searchTriangles(inverses, rowLengths, triangleCount, v, g0, g1, g2, budget);
        moved = 0.0;
        if (winner != previous)
            weighedFrom = count;
        previous = winner;
        winners[i] = static_cast<uint32_t>(winner);
        const bool found = winner < triangleCount;
        w0[i] = found ? g0 : 0.0;
        w1[i] = found ? g1 : 0.0;
        w2[i] = found ? g2 : 0.0;
    }
}
} // namespace bv::plugin::audio::render
