#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace bv::tools::hrir
{
using Point = std::array<double, 3>;
using Triangle = std::array<std::int64_t, 3>;

// The convex hull of directions on the unit sphere, as triangles of point indices wound
// counter-clockwise seen from outside (a . (b x c) > 0). Every point is a vertex of the hull, so
// V points give 2V - 4 triangles.
//
// Measured sets put many points on common planes (whole elevation rings, and the symmetric quads
// between two rings), where a plain incremental hull meets exact ties. The hull is therefore built
// over copies of the points displaced by a fixed pseudo-random 1e-7; any triangulation it returns
// is a valid one of the original points, which validate then checks: closed, consistently wound,
// convex within rounding. Triangles are returned with their smallest index first, sorted.
class SphereHull
{
public:
    // Returns false with a message when the points do not span a volume or the result fails validation.
    bool build(const std::vector<Point>& points, std::vector<Triangle>& triangles, std::string& error) const;

    static bool validate(const std::vector<Point>& points, const std::vector<Triangle>& triangles, std::string& error);
};
} // namespace bv::tools::hrir
