#include "bv/plugin/audio/render/binaural/TriangleLocator.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace bv::plugin::audio::render
{
namespace
{
// A direction on cube face f has its largest component along axis f / 2, positive for even f; the
// face's cell coordinates are the two other components, in axis order, divided by that one's magnitude.
constexpr int faceCount = 6;
constexpr int otherAxes[3][2] = {{1, 2}, {0, 2}, {0, 1}};

// Cells are proven over a slightly larger square, so that a direction whose coordinates round across
// a cell border still finds every triangle that may accept it.
constexpr double cellMargin = 1e-6;
// The proofs leave room for the rounding of the weights the searches compute.
constexpr double proofMargin = 1e-6;
} // namespace

void TriangleLocator::clear()
{
    cellsPerEdge = 0;
    halfCells = 0.0;
    std::vector<std::uint32_t>().swap(cellStarts);
    std::vector<std::uint32_t>().swap(cellTriangles);
}

void TriangleLocator::build(const double* inverseRows, std::size_t triangleCount, double tolerance, int cells)
{
    clear();
    if (cells < 1 || triangleCount == 0)
        return;

    // At distance r >= nearestDistance a weight row . v = r (row . u) with u the unit direction, so a
    // triangle rejects every direction of a cell whose rows give row . u < tolerance / nearestDistance.
    const double unitTolerance = tolerance / nearestDistance * (1.0 + proofMargin);
    const double step = 2.0 / static_cast<double>(cells);
    cellStarts.reserve(static_cast<std::size_t>(faceCount * cells * cells) + 1);
    for (int face = 0; face < faceCount; ++face)
    {
        const int axis = face / 2;
        const double sign = face % 2 == 0 ? 1.0 : -1.0;
        for (int i = 0; i < cells; ++i)
            for (int j = 0; j < cells; ++j)
            {
                cellStarts.push_back(static_cast<std::uint32_t>(cellTriangles.size()));
                const double a[2] = {-1.0 + step * i - cellMargin, -1.0 + step * (i + 1) + cellMargin};
                const double b[2] = {-1.0 + step * j - cellMargin, -1.0 + step * (j + 1) + cellMargin};
                // The corners of the cell on the face at distance 1 along the axis, and the longest of
                // them: the weights are affine over the cell, so their largest values are at corners.
                double corners[4][3];
                for (int c = 0; c < 4; ++c)
                {
                    corners[c][axis] = sign;
                    corners[c][otherAxes[axis][0]] = a[c / 2];
                    corners[c][otherAxes[axis][1]] = b[c % 2];
                }
                const double longest = std::sqrt(1.0 + std::max(a[0] * a[0], a[1] * a[1]) +
                                                 std::max(b[0] * b[0], b[1] * b[1]));

                for (std::size_t t = 0; t < triangleCount; ++t)
                {
                    bool rejected = false;
                    for (int row = 0; row < 3 && !rejected; ++row)
                    {
                        const double* r = inverseRows + 9 * t + 3 * row;
                        double largest = -INFINITY;
                        for (const auto& corner : corners)
                            largest = std::max(largest, r[0] * corner[0] + r[1] * corner[1] + r[2] * corner[2]);
                        const double size = std::abs(r[0]) + std::abs(r[1]) + std::abs(r[2]);
                        // On the cell's cone row . u <= largest / |corner| <= largest / longest when
                        // largest is negative.
                        rejected = std::isfinite(size) && largest + proofMargin * size < unitTolerance * longest;
                    }
                    if (!rejected)
                        cellTriangles.push_back(static_cast<std::uint32_t>(t));
                }
            }
    }
    cellStarts.push_back(static_cast<std::uint32_t>(cellTriangles.size()));
    cellsPerEdge = cells;
    halfCells = 0.5 * static_cast<double>(cells);
}

bool TriangleLocator::restore(int cells, std::vector<std::uint32_t> starts, std::vector<std::uint32_t> triangles,
                              std::size_t triangleCount)
{
    if (cells < 1 || cells > 1024 || starts.size() != static_cast<std::size_t>(faceCount * cells * cells) + 1 ||
        starts.front() != 0 || starts.back() != triangles.size() || !std::is_sorted(starts.begin(), starts.end()) ||
        std::any_of(triangles.begin(), triangles.end(),
                    [triangleCount](std::uint32_t triangle) { return triangle >= triangleCount; }))
        return false;
    for (std::size_t cell = 0; cell + 1 < starts.size(); ++cell)
        if (!std::is_sorted(triangles.begin() + starts[cell], triangles.begin() + starts[cell + 1],
                            std::less_equal<std::uint32_t>()))
            return false;
    cellsPerEdge = cells;
    halfCells = 0.5 * static_cast<double>(cells);
    cellStarts = std::move(starts);
    cellTriangles = std::move(triangles);
    return true;
}
} // namespace bv::plugin::audio::render
