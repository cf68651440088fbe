/*
 * Builds a convex hull incrementally: it starts from a tetrahedron, then for each further point
 * removes the faces that the point sees and joins the rim of the gap to it. A map from directed
 * edges to faces gives the neighbour across an edge, and must match the living faces before each
 * new point. Orientation tests during the build use the displaced points; the finished triangles
 * are then checked against the original ones.
 */
#include "SphereHull.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace bv::tools::hrir
{
namespace
{
Point minus(const Point& a, const Point& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

Point cross(const Point& a, const Point& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double dot(const Point& a, const Point& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Positive when p lies on the side of triangle (a, b, c) that its winding faces.
double orientation(const Point& a, const Point& b, const Point& c, const Point& p)
{
    return dot(cross(minus(b, a), minus(c, a)), minus(p, a));
}

// A fixed displacement per point (splitmix64 of its index), so that every build gives the same hull.
Point displaced(const Point& point, std::uint64_t index)
{
    Point result = point;
    std::uint64_t state = index * 3 + 0x9e3779b97f4a7c15ull;
    for (double& coordinate : result)
    {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        z ^= z >> 31;
        const double unit = static_cast<double>(z >> 11) / 9007199254740992.0; // [0, 1)
        // Maps [0, 1) to [-1e-7, 1e-7): a unit of 0.75 moves the coordinate by 0.5e-7.
        coordinate += (2.0 * unit - 1.0) * 1e-7;
    }
    return result;
}

// A removed face stays in the list with alive cleared, because faceOfEdge refers to faces by their
// index.
struct Face
{
    Triangle vertices;
    bool alive = true;
};

using Edge = std::pair<std::int64_t, std::int64_t>;
} // namespace

// The triangles are empty after a failure during construction, but hold the rejected hull when
// only the final validation fails.
bool SphereHull::build(const std::vector<Point>& original, std::vector<Triangle>& triangles, std::string& error) const
{
    triangles.clear();
    const auto count = static_cast<std::int64_t>(original.size());
    if (count < 4)
    {
        error = "fewer than four directions";
        return false;
    }
    std::vector<Point> points;
    for (std::int64_t i = 0; i < count; ++i)
        points.push_back(displaced(original[static_cast<std::size_t>(i)], static_cast<std::uint64_t>(i)));
    auto at = [&](std::int64_t i) -> const Point& { return points[static_cast<std::size_t>(i)]; };

    // A first tetrahedron of well-spread points.
    std::int64_t a = 0, b = 0, c = 0, d = 0;
    double best = 0.0;
    // Starting from point 0, b is the farthest point, c gives the largest triangle with a and b,
    // and d the largest volume with all three. Large starting faces keep the signs of the later
    // orientation tests clear of rounding.
    for (std::int64_t i = 1; i < count; ++i)
        if (const Point e = minus(at(i), at(a)); dot(e, e) > best)
            best = dot(e, e), b = i;
    best = 0.0;
    for (std::int64_t i = 0; i < count; ++i)
        if (const Point n = cross(minus(at(b), at(a)), minus(at(i), at(a))); dot(n, n) > best)
            best = dot(n, n), c = i;
    best = 0.0;
    for (std::int64_t i = 0; i < count; ++i)
        if (const double volume = std::abs(orientation(at(a), at(b), at(c), at(i))); volume > best)
            best = volume, d = i;
    if (best <= 0.0)
    {
        error = "the directions do not span a volume";
        return false;
    }
    if (orientation(at(a), at(b), at(c), at(d)) > 0.0)
        std::swap(b, c); // d must lie behind (a, b, c)

    std::vector<Face> faces;
    std::map<Edge, std::size_t> faceOfEdge; // directed edge -> the face that runs along it
    auto addFace = [&](std::int64_t u, std::int64_t v, std::int64_t w)
    {
        faces.push_back({{u, v, w}});
        const std::size_t index = faces.size() - 1;
        faceOfEdge[{u, v}] = index;
        faceOfEdge[{v, w}] = index;
        faceOfEdge[{w, u}] = index;
    };
    // All four faces are wound outwards, so each of the six edges is entered once in each
    // direction: a to b by the first face, b to a by the second.
    addFace(a, b, c);
    addFace(a, d, b);
    addFace(b, d, c);
    addFace(c, d, a);

    std::vector<bool> visible;
    for (std::int64_t p = 0; p < count; ++p)
    {
        if (p == a || p == b || p == c || p == d)
            continue;
        visible.assign(faces.size(), false);
        bool seen = false;
        for (std::size_t f = 0; f < faces.size(); ++f)
        {
            const auto& v = faces[f].vertices;
            if (faces[f].alive && orientation(at(v[0]), at(v[1]), at(v[2]), at(p)) > 0.0)
                visible[f] = seen = true;
        }
        if (!seen)
        {
            error = "direction " + std::to_string(p) + " lies inside the hull of the others";
            return false;
        }

        // The horizon is collected in full before any face is removed. Erasing edges during this
        // search would make an edge between two visible faces look like a border.
        std::vector<Edge> horizon;
        for (std::size_t f = 0; f < faces.size(); ++f)
        {
            if (!visible[f])
                continue;
            const auto& v = faces[f].vertices;
            for (int e = 0; e < 3; ++e)
            {
                const Edge edge{v[static_cast<std::size_t>(e)], v[static_cast<std::size_t>((e + 1) % 3)]};
                // The neighbour runs along the same edge in reverse. With (0, 1, 2) and (2, 1, 3)
                // visible, 1 to 2 finds its reverse in the other face and is dropped; the four
                // outer edges remain. Four new faces then replace two, the net gain of two that
                // each added point brings.
                const auto across = faceOfEdge.find({edge.second, edge.first});
                if (across == faceOfEdge.end() || !visible[across->second])
                    horizon.push_back(edge);
            }
        }
        for (std::size_t f = 0; f < faces.size(); ++f)
        {
            if (!visible[f])
                continue;
            faces[f].alive = false;
            const auto& v = faces[f].vertices;
            for (int e = 0; e < 3; ++e)
            {
                const auto found =
                    faceOfEdge.find({v[static_cast<std::size_t>(e)], v[static_cast<std::size_t>((e + 1) % 3)]});
                if (found != faceOfEdge.end() && found->second == f)
                    faceOfEdge.erase(found);
            }
        }
        // Keeping the edge's direction gives the new face the outward winding of the one it
        // replaces, and fills the map entry just erased. The sides that meet at p pair up between
        // neighbouring new faces.
        for (const auto& [from, to] : horizon)
            addFace(from, to, p);
    }

    for (const auto& face : faces)
    {
        if (!face.alive)
            continue;
        Triangle t = face.vertices;
        // Rotating, unlike sorting the three indices, keeps the winding: (5, 2, 7) becomes (2, 7,
        // 5).
        std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
        triangles.push_back(t);
    }
    std::sort(triangles.begin(), triangles.end());
    return validate(original, triangles, error);
}

// Stops at the first broken rule and describes it in error, which is left untouched on success.
bool SphereHull::validate(const std::vector<Point>& points, const std::vector<Triangle>& triangles, std::string& error)
{
    const auto count = static_cast<std::int64_t>(points.size());
    // Euler's formula for a closed triangulated surface that uses every point: six points need
    // eight triangles, as in an octahedron.
    if (static_cast<std::int64_t>(triangles.size()) != 2 * count - 4)
    {
        error = std::to_string(triangles.size()) + " triangles for " + std::to_string(count) + " directions";
        return false;
    }
    std::map<Edge, int> edges;
    for (const auto& t : triangles)
    {
        for (const auto vertex : t)
            if (vertex < 0 || vertex >= count)
            {
                error = "a triangle index is out of range";
                return false;
            }
        const Point& pa = points[static_cast<std::size_t>(t[0])];
        const Point& pb = points[static_cast<std::size_t>(t[1])];
        const Point& pc = points[static_cast<std::size_t>(t[2])];
        // The negated comparison also rejects a NaN, for which every ordering test is false.
        if (!(dot(pa, cross(pb, pc)) > 0.0))
        {
            error = "a triangle is degenerate or wound inwards";
            return false;
        }
        for (int e = 0; e < 3; ++e)
            ++edges[{t[static_cast<std::size_t>(e)], t[static_cast<std::size_t>((e + 1) % 3)]}];
        // Tests all points against each triangle, so the work grows with the square of their
        // number. The value compared is six times a tetrahedron's volume, not a distance; points
        // on the triangle's own plane give about zero, so either way of splitting a flat quad
        // passes.
        for (std::int64_t q = 0; q < count; ++q)
            if (orientation(pa, pb, pc, points[static_cast<std::size_t>(q)]) > 1e-9)
            {
                error = "direction " + std::to_string(q) + " lies outside a triangle's plane";
                return false;
            }
    }
    // On a closed, consistently wound surface each directed edge occurs once and so does its
    // reverse. A hole leaves an edge without its reverse, and a flipped triangle uses its
    // neighbours' edges a second time.
    for (const auto& [edge, uses] : edges)
        if (uses != 1 || edges.count({edge.second, edge.first}) != 1 || edges.at({edge.second, edge.first}) != 1)
        {
            error = "the triangles do not close the sphere";
            return false;
        }
    return true;
}
} // namespace bv::tools::hrir
