#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace bv::plugin::audio::render
{
// Shortens the search for the first triangle of a triangulated sphere that accepts a direction (every
// vertex weight, row j of the triangle's inverse basis dotted with the direction, at or above a
// tolerance below 0). The searches walk the triangles in stored order and take the first that
// accepts, so where several accept (near shared edges and vertices) the earliest wins; walking only
// the candidates of a direction, in stored order, finds that same triangle.
//
// The directions are binned by the cells of a cube around the listener. A cell's candidates are all
// triangles that could accept some direction of the cell at a distance of at least nearestDistance:
// a triangle is left out only when one of its rows is proven, over the whole cell, to give a weight
// below the tolerance. Directions closer than that, or not finite, have no candidates list: there
// the tolerance lets far-off triangles accept, and the caller searches all triangles.
//
// Threads: built once while nothing searches; read-only and safe to read from any thread afterwards.
class TriangleLocator
{
public:
    // Directions closer to the listener than this are searched in full.
    static constexpr double nearestDistance = 0.1;

    // inverseRows: nine values per triangle, its inverse basis row by row. cellsPerEdge cells along
    // each edge of every cube face (at least 1).
    void build(const double* inverseRows, std::size_t triangleCount, double tolerance, int cellsPerEdge);
    void clear();

    // The triangles, in ascending order, that may accept the direction; nullptr when the caller must
    // search all triangles. count receives the number of candidates.
    const std::uint32_t* candidates(double x, double y, double z, std::size_t& count) const noexcept
    {
        count = 0;
        const double squared = x * x + y * y + z * z;
        if (!(squared >= nearestDistance * nearestDistance && squared <= maxSquaredDistance) || !isBuilt())
            return nullptr;
        const std::size_t cell = cellOf(x, y, z);
        count = cellStarts[cell + 1] - cellStarts[cell];
        return cellTriangles.data() + cellStarts[cell];
    }

    bool isBuilt() const noexcept { return cellsPerEdge > 0; }

    // What build made, to keep elsewhere and give back to restore: the cells along an edge, per cell
    // its first entry and then the end, and the entries.
    int getCellsPerEdge() const noexcept { return cellsPerEdge; }
    const std::vector<std::uint32_t>& getCellStarts() const noexcept { return cellStarts; }
    const std::vector<std::uint32_t>& getCellTriangles() const noexcept { return cellTriangles; }
    // Takes what build made for triangleCount triangles, in place of building it again. False, and
    // the locator left as it was, unless it is whole: 6 cells² + 1 starts from 0 up, none below the
    // one before, the last the number of entries, every entry below triangleCount, each cell's rising.
    bool restore(int cells, std::vector<std::uint32_t> starts, std::vector<std::uint32_t> triangles,
                 std::size_t triangleCount);

private:
    // Finite squared distances only: infinities and NaN are searched in full.
    static constexpr double maxSquaredDistance = 1.7976931348623157e308;

    std::size_t cellOf(double x, double y, double z) const noexcept
    {
        const double ax = x < 0.0 ? -x : x, ay = y < 0.0 ? -y : y, az = z < 0.0 ? -z : z;
        int face;
        double major, first, second;
        if (ax >= ay && ax >= az)
            face = x > 0.0 ? 0 : 1, major = ax, first = y, second = z;
        else if (ay >= az)
            face = y > 0.0 ? 2 : 3, major = ay, first = x, second = z;
        else
            face = z > 0.0 ? 4 : 5, major = az, first = x, second = y;
        const double scale = halfCells / major;
        const int last = cellsPerEdge - 1;
        const int i = std::min(last, std::max(0, static_cast<int>(first * scale + halfCells)));
        const int j = std::min(last, std::max(0, static_cast<int>(second * scale + halfCells)));
        return static_cast<std::size_t>((face * cellsPerEdge + i) * cellsPerEdge + j);
    }

    int cellsPerEdge = 0;
    double halfCells = 0.0;
    std::vector<std::uint32_t> cellStarts; // per cell its first entry in cellTriangles, then the end
    std::vector<std::uint32_t> cellTriangles;
};
} // namespace bv::plugin::audio::render
