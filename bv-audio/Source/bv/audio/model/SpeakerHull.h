#pragma once

#include "bv/core/math/Vector3DType.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bv::audio::model
{
// The small incremental convex hull behind the triangulated speaker sphere: a working object of
// one triangulation, discarded afterwards. Points are speaker directions; a point that is a
// duplicate, not a number, or already part of the hull is inactive.
//
// Once the hull encloses a volume, every face lists its vertices so that the face's orientation
// sum (see isFaceVisible) is positive for any point strictly inside.
class SpeakerHull
{
public:
    struct Face
    {
        std::uint64_t i1 = 0;
        std::uint64_t i2 = 0;
        std::uint64_t i3 = 0;
        bool visible = false;
    };

    struct HorizonCount
    {
        int faces = 0;
        // +1 when the last matching face runs from p1 to p2, -1 when it runs from p2 to p1.
        int direction = 0;
    };

    explicit SpeakerHull(const std::vector<core::math::Vector3DType<double>>& directions);

    // Removes duplicates, builds the first tetrahedron and adds every remaining point in order.
    void build();

    void removeDuplicateDirections();
    void buildInitialSimplex();
    void addPoint(std::size_t point);
    bool isFaceVisible(const Face& face, std::size_t point) const;
    HorizonCount countHorizonFaces(std::uint64_t p1, std::uint64_t p2) const;

    const std::vector<Face>& getFaces() const noexcept { return faces; }
    bool isActive(std::size_t point) const noexcept { return active[point]; }

private:
    using Vector = core::math::Vector3DType<double>;

    // The active point farthest by distance(point); the first active point when none is farther
    // than 0, and points.size() when no point is active.
    template <typename Distance> std::size_t farthestActivePoint(Distance&& distance) const;

    std::vector<Vector> points;
    std::vector<bool> active;
    std::vector<Face> faces;
};
} // namespace bv::audio::model
