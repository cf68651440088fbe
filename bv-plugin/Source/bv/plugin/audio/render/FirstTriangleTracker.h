#pragma once

#include "bv/core/math/Vector3DType.h"

#include <cstddef>
#include <cstdint>

namespace bv::plugin::audio::render
{
// For each direction of a block, the first triangle of a triangulated sphere, in stored order, that
// accepts it: each of its three vertex weights (a row of the triangle's inverse basis dotted with
// the direction) at or above the tolerance. Where several accept (on a shared edge, within the
// tolerance, or anywhere near the centre) the one stored first wins.
//
// The winner is the one a full search from the first triangle would find, bit for bit, for every
// sample, because of this invariant: a full search also yields a budget, the distance the direction
// can move before any triangle it rejected ahead of the winner could come to accept (a weight below
// the tolerance changes by at most its row's length times the distance moved). While the sum of the
// 1-norms of the moves since that search (which bounds the distance from above) stays below the
// budget and the winner still accepts, no earlier triangle can accept, and the winner stands without
// a search. The winner's weights are computed by the expressions the search tests, in its order, so
// they are the same bits whichever way the winner was found.
//
// Threads: on the thread of the renderer that uses it (the audio thread); never allocates.
class FirstTriangleTracker
{
public:
    using Vector3D = core::math::Vector3DType<double>;

    // A vertex weight below this rejects the triangle; slightly negative weights on a shared edge are
    // rounding and count as 0.
    static constexpr double triangleTolerance = -0.01;

    // inverses: nine values per triangle, its inverse basis row by row; rowLengths: three per
    // triangle, the Euclidean length of each row. Both outlive the tracker.
    FirstTriangleTracker(const double* inverses, const double* rowLengths, std::size_t triangleCount) noexcept;

    // winners[i] receives the triangle of directions[i] (the triangle count where none accepts), and
    // w0, w1, w2 its three weights (0 where none accepts). steps is scratch of count entries.
    void track(const Vector3D* directions, std::int64_t count, double* steps, std::uint32_t* winners, double* w0,
               double* w1, double* w2) noexcept;

private:
    const double* inverses;
    const double* rowLengths;
    std::size_t triangleCount;
};
} // namespace bv::plugin::audio::render
