/*
 * Builds the triangles of a convex hull around speaker directions, one point at a time. Repeated
 * directions are dropped first, then a tetrahedron is formed, and the points still active go
 * through addPoint, which replaces the faces a point sees with new ones joined to it. Points are
 * marked inactive and not erased, so face indices keep referring to the caller's list. A face's
 * visible flag is meaningful only for the point being added.
 */
#include "bv/audio/model/SpeakerHull.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace bv::audio::model
{
namespace
{
using Vector = core::math::Vector3DType<double>;

Vector minus(const Vector& a, const Vector& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Vector cross(const Vector& a, const Vector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double dot(const Vector& a, const Vector& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

double length(const Vector& a)
{
    return std::sqrt(dot(a, a));
}

bool isFinite(const Vector& a)
{
    return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z);
}

// det[a - p, b - p, c - p], written out in the order the hull has always used.
double tripleProduct(const Vector& a, const Vector& b, const Vector& c, const Vector& p)
{
    const auto t = minus(a, p);
    const auto w = minus(b, p);
    const auto u = minus(c, p);
    return t.y * (u.x * w.z - u.z * w.x) + t.x * (u.z * w.y - u.y * w.z) + t.z * (u.y * w.x - u.x * w.y);
}
} // namespace

SpeakerHull::SpeakerHull(const std::vector<Vector>& directions) : points(directions), active(directions.size(), true)
{
    // A direction that is not a number can be no vertex; leaving it out keeps every face finite.
    for (std::size_t i = 0; i < points.size(); ++i)
        active[i] = isFinite(points[i]);
}

void SpeakerHull::build()
{
    removeDuplicateDirections();
    buildInitialSimplex();
    for (std::size_t point = 0; point < points.size(); ++point)
    {
        if (!active[point])
            continue;
        addPoint(point);
        active[point] = false;
    }
}

// Compares the angles exactly and ignores the radius, so (0,1,0) and (0,2,0) count as one
// direction while two that differ by a rounding step both stay. The lowest index survives, and the
// later ones appear in no face.
void SpeakerHull::removeDuplicateDirections()
{
    std::vector<core::math::SphericalCoordinates> spherical;
    spherical.reserve(points.size());
    for (const auto& point : points)
        spherical.push_back(point.toSpherical());

    for (std::size_t i = 0; i < points.size(); ++i)
    {
        if (!active[i])
            continue;
        for (std::size_t j = i + 1; j < points.size(); ++j)
            if (active[j] && spherical[j].azimuth == spherical[i].azimuth &&
                spherical[j].elevation == spherical[i].elevation)
                active[j] = false;
    }
}

template <typename Distance> std::size_t SpeakerHull::farthestActivePoint(Distance&& distance) const
{
    std::size_t chosen = points.size();
    double best = 0.0;
    for (std::size_t k = 0; k < points.size(); ++k)
    {
        if (!active[k])
            continue;
        if (chosen == points.size())
            chosen = k;
        const double candidate = distance(points[k]);
        // The strict comparison keeps the lower index on a tie and never lets a distance that is
        // not a number win.
        if (candidate > best)
        {
            best = candidate;
            chosen = k;
        }
    }
    return chosen;
}

void SpeakerHull::buildInitialSimplex()
{
    faces.clear();

    const auto firstActive = std::find(active.begin(), active.end(), true);
    if (firstActive == active.end())
        return;
    const auto start = static_cast<std::size_t>(firstActive - active.begin());

    // Largest x, smallest x, largest y, smallest y, largest z, smallest z; ties keep the lower index.
    std::array<std::size_t, 6> extremes;
    extremes.fill(start);
    for (std::size_t i = start + 1; i < points.size(); ++i)
    {
        if (!active[i])
            continue;
        const auto& p = points[i];
        if (p.x > points[extremes[0]].x)
            extremes[0] = i;
        if (p.x < points[extremes[1]].x)
            extremes[1] = i;
        if (p.y > points[extremes[2]].y)
            extremes[2] = i;
        if (p.y < points[extremes[3]].y)
            extremes[3] = i;
        if (p.z > points[extremes[4]].z)
            extremes[4] = i;
        if (p.z < points[extremes[5]].z)
            extremes[5] = i;
    }

    // The widest pair among the extremes becomes the first edge. If the active points all share
    // one position, every squared distance is 0, a stays at points.size() and no face is made.
    double bestDistance = 0.0;
    std::size_t a = points.size();
    std::size_t b = points.size();
    for (const auto first : extremes)
    {
        for (const auto second : extremes)
        {
            const auto difference = minus(points[first], points[second]);
            const double squared = dot(difference, difference);
            if (squared > bestDistance)
            {
                bestDistance = squared;
                a = first;
                b = second;
            }
        }
    }
    if (a == points.size())
        return;
    active[a] = false;
    active[b] = false;

    const auto& pa = points[a];
    const auto& pb = points[b];
    const double baseLength = length(minus(pb, pa));
    // Distance from the line through pa and pb: the cross product's length is the parallelogram's
    // area, and dividing by the base leaves its height. With pa (-1,0,0), pb (1,0,0) and p (0,1,0)
    // that is 2 / 2 = 1.
    const auto c = farthestActivePoint(
        [&](const Vector& p)
        { return baseLength == 0.0 ? 0.0 : length(cross(minus(p, pb), minus(p, pa))) / baseLength; });
    if (c == points.size())
        return;
    active[c] = false;
    // The triangle goes in twice with opposite winding, which makes a closed but flat hull in
    // which each edge already has two faces, as the horizon search expects.
    faces.push_back({a, b, c, false});
    faces.push_back({c, b, a, false});

    const auto normal = cross(minus(pb, pa), minus(points[c], pa));
    const double normalLength = length(normal);
    const auto d =
        farthestActivePoint([&](const Vector& p)
                            { return normalLength == 0.0 ? 0.0 : std::abs(dot(normal, minus(p, pa))) / normalLength; });
    if (d == points.size())
        return;
    active[d] = false;
    // Off the plane, d sees one of the two sides; three faces through d replace it and, with the
    // other side, close the tetrahedron. If d lies exactly in the plane it sees both sides, no
    // edge borders a hidden face, and the list ends up empty.
    addPoint(d);
}

bool SpeakerHull::isFaceVisible(const Face& face, std::size_t point) const
{
    const auto& p = points[point];
    const auto& p1 = points[face.i1];
    const auto& p2 = points[face.i2];
    const auto& p3 = points[face.i3];
    double sum = 0.0;
    // The three determinants are cyclic turns of one another and equal apart from rounding. For
    // the face (1,0,0), (0,1,0), (0,0,1) the origin gives 1 + 1 + 1 = 3 and does not see it; the
    // point (1,1,1) gives -2 three times, so -6, and does.
    sum += tripleProduct(p1, p2, p3, p);
    sum += tripleProduct(p2, p3, p1, p);
    sum += tripleProduct(p3, p1, p2, p);
    // A point on the face's plane sees the face; a sum that is not a number does not.
    return sum <= 0.0;
}

// Counts the hidden faces that contain the edge in either direction, so the visible flags must
// already be set for the current point. For an edge of a visible face in a closed hull, 1 means
// the edge lies on the horizon and 0 means the face across it is visible too.
SpeakerHull::HorizonCount SpeakerHull::countHorizonFaces(std::uint64_t p1, std::uint64_t p2) const
{
    HorizonCount count;
    for (const auto& face : faces)
    {
        if (face.visible)
            continue;
        for (const auto& [from, to] :
             {std::pair{face.i1, face.i2}, std::pair{face.i2, face.i3}, std::pair{face.i3, face.i1}})
        {
            if (from == p1 && to == p2)
            {
                ++count.faces;
                count.direction = 1;
                break;
            }
            if (from == p2 && to == p1)
            {
                ++count.faces;
                count.direction = -1;
                break;
            }
        }
    }
    return count;
}

void SpeakerHull::addPoint(std::size_t point)
{
    for (auto& face : faces)
        face.visible = isFaceVisible(face, point);

    const auto newVertex = static_cast<std::uint64_t>(point);
    // The bound is fixed before appending, so the faces added for this point are not themselves
    // visited.
    const auto existingFaces = faces.size();
    for (std::size_t f = 0; f < existingFaces; ++f)
    {
        if (!faces[f].visible)
            continue;
        // Copied: appending may move the list.
        const Face face = faces[f];
        for (const auto& [p1, p2] :
             {std::pair{face.i1, face.i2}, std::pair{face.i2, face.i3}, std::pair{face.i3, face.i1}})
        {
            const auto horizon = countHorizonFaces(p1, p2);
            if (horizon.faces != 1)
                continue;
            // The new face runs along the shared edge against its hidden neighbour, which keeps
            // the winding consistent and the orientation sum positive inside.
            if (horizon.direction == 1)
                faces.push_back({p2, p1, newVertex, false});
            else
                faces.push_back({p1, p2, newVertex, false});
        }
    }

    // Visible faces go only now, because the loop above still needs their indices and edges. A
    // point that sees no face leaves the hull unchanged.
    faces.erase(std::remove_if(faces.begin(), faces.end(), [](const Face& face) { return face.visible; }), faces.end());
}
} // namespace bv::audio::model
