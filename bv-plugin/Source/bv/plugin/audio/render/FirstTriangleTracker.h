#pragma once

#include "bv/core/math/Vector3DType.h"
#include "bv/plugin/audio/render/TriangleAcceptance.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace bv::plugin::audio::render
{
// For each direction of a block, the first triangle of a triangulated sphere, in stored order, that
// accepts it: each of its three vertex weights (a row of the triangle's inverse basis dotted with
// the direction) at or above -TriangleAcceptance::panningRelativeTolerance times the direction's size
// |x| + |y| + |z|, so a direction is accepted by the triangle that contains it
// and, within a hair of an edge or a vertex, by the triangles that meet there.
//
// The winner is the one a full search from the first triangle would find, bit for bit, because of
// this invariant, which holds for a triangulation whose cones cover the sphere without overlapping
// (the hull of speakers around the listener): a direction that another triangle accepts lies within
// 2 tolerances times its size (times the longest vertex) of that triangle's cone, so a
// direction farther than interiorLimit from the border of its triangle's cone (a weight times its
// row's inverse length is that distance) is accepted by that triangle alone. Close to one edge only,
// and as far from the other edges of both triangles that share it, only those two can accept, and the
// one stored first of them wins. Everywhere else (near a vertex, no accepting triangle, a direction
// that is not a number) a full search decides. The weights are computed by the expressions the search
// tests, in its order, and scaled to unit power by one expression, so they are the same bits whichever
// way the winner was found.
//
// Threads: build runs off the audio thread while nothing tracks; track is const, runs on the thread
// of the renderer that uses it (the audio thread) with that renderer's scratch, and never allocates.
class FirstTriangleTracker
{
public:
    using Vector3D = core::math::Vector3DType<double>;

    // A direction whose squared length is at least this lies outside the near field to the last bit:
    // its distance d is above 1 - 2^-31, so (1 - d)^2 is below 2^-62 and the blend 1 - (1 - d)^2
    // rounds to exactly 1. Unit directions built from rotated sines and cosines land a few ulps either
    // side of 1 and count as outside.
    static constexpr double nearFieldSquaredLength = 1.0 - 0x1p-30;

    // Per-sample working memory of track, sized for the longest block.
    struct Scratch
    {
        std::vector<std::int64_t> flags;
        std::array<std::vector<double>, 3> rawWeights;
        void resize(std::size_t samples);
    };

    // inverses: nine values per triangle, its inverse basis row by row; triangles: three point indices
    // per triangle; points: x, y, z of each point.
    void build(const std::vector<double>& inverses, const std::vector<std::uint64_t>& triangles,
               const std::vector<double>& points);

    std::size_t getTriangleCount() const noexcept { return triangleCount; }

    // winners[i] receives the triangle of directions[i], and n0, n1, n2 its three weights clamped to 0
    // and scaled to unit power (weights without power stay 0). Where no
    // triangle accepts a direction (a layout whose triangles leave a gap) the one it lies least far
    // outside of pans it; a direction that is not a number gets the triangle count and weights of 0. count is at most
    // the scratch's size. Returns whether every sample has the same winner, and whether any direction may lie in
    // the near field (a squared length below nearFieldSquaredLength), which the renderer needs to know and which costs
    // little beside the weights.
    struct Tracked
    {
        bool oneTriangle = false;
        bool anyInside = false;
    };
    Tracked track(const Vector3D* directions, std::int64_t count, Scratch& scratch, std::uint32_t* winners, double* n0,
                  double* n1, double* n2) const noexcept;

private:
    std::size_t search(const Vector3D& v, double& g0, double& g1, double& g2) const noexcept;

    std::size_t triangleCount = 0;
    std::vector<double> inverses;
    std::vector<double> inverseRowLengths; // three per triangle; 0 for a triangle that is no basis
    std::vector<char> searchable;          // per triangle: its basis spans the space
    // Per triangle and vertex slot: the triangle across the edge opposite that vertex (the triangle
    // count for none) and the slot of that triangle's vertex opposite the same edge.
    std::vector<std::uint32_t> neighbours;
    std::vector<std::uint8_t> neighbourSlots;
    double interiorLimit = 0.0; // relative to the direction's size
};
} // namespace bv::plugin::audio::render
