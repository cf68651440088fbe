/*
 * Checks that narrowing a direction search with a locator gives the same triangle as scanning the
 * whole mesh. Speaker layouts and the embedded head-related tables are flattened into one common
 * form, which feeds both the locator and a plain linear scan. Probe directions then run through
 * both paths and the differing answers are counted. The last two tests look at the locator alone:
 * how far it cuts the list, and when it returns null so that the caller has to scan everything.
 */
#include "bv/plugin/audio/render/binaural/HrtfTables.h"
#include "bv/plugin/audio/render/MultichannelRenderer.h"
#include "bv/plugin/audio/render/binaural/TriangleLocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace bv::plugin::audio::render;

namespace
{
// Slightly below zero, so a direction on a shared edge is accepted by the triangles on both sides.
// The locator has to be built with the same value, or its lists could lack a triangle that
// accepts() takes.
constexpr double tolerance = -0.01;

struct Sphere
{
    // Row r of triangle t starts at 9 * t + 3 * r, so row 1 of triangle 2 starts at index 21.
    std::vector<double> rows; // nine per triangle
    std::vector<std::array<double, 3>> vertexDirections;
    std::vector<std::array<std::size_t, 3>> triangles;
};

// The products grow with the length of v while the tolerance stays fixed. Measured on a unit
// direction, the limit is -0.1 at length 0.1 but about -0.00033 at length 30, which is why the
// probes vary in distance.
bool accepts(const Sphere& sphere, std::size_t t, const std::array<double, 3>& v)
{
    for (int row = 0; row < 3; ++row)
    {
        const double* r = sphere.rows.data() + 9 * t + 3 * row;
        if (r[0] * v[0] + r[1] * v[1] + r[2] * v[2] < tolerance)
            return false;
    }
    return true;
}

// What the renderers' searches take: the first triangle in stored order that accepts, or -1.
std::int64_t firstOfAll(const Sphere& sphere, const std::array<double, 3>& v)
{
    for (std::size_t t = 0; t < sphere.triangles.size(); ++t)
        if (accepts(sphere, t, v))
            return static_cast<std::int64_t>(t);
    return -1;
}

std::int64_t firstCandidate(const Sphere& sphere, const TriangleLocator& locator, const std::array<double, 3>& v)
{
    std::size_t count = 0;
    const std::uint32_t* candidates = locator.candidates(v[0], v[1], v[2], count);
    // Null means that the locator cannot narrow this direction, and the full scan takes its place
    // as it would for any caller.
    if (candidates == nullptr)
        return firstOfAll(sphere, v);
    for (std::size_t c = 0; c < count; ++c)
    {
        // The first accepting candidate equals the first accepting triangle overall just because
        // the list ascends. The strict comparison also rules out duplicates.
        if (c > 0)
        {
            EXPECT_LT(candidates[c - 1], candidates[c]) << "candidates must keep the stored order";
        }
        if (accepts(sphere, candidates[c], v))
            return candidates[c];
    }
    return -1;
}

Sphere speakerSphere(RenderFormat format)
{
    // Static, so the renderer is constructed once and serves all formats.
    static const MultichannelRenderer renderer;
    const auto* setup = renderer.getSpeakerSetup(format);
    Sphere sphere;
    sphere.rows = setup->getInverseBases();
    const auto& directions = setup->getDirections();
    for (std::size_t i = 0; i + 2 < directions.size(); i += 3)
        sphere.vertexDirections.push_back({directions[i], directions[i + 1], directions[i + 2]});
    const auto& triangles = setup->getTriangles();
    for (std::size_t t = 0; t < setup->getTriangleCount(); ++t)
        sphere.triangles.push_back({triangles[3 * t], triangles[3 * t + 1], triangles[3 * t + 2]});
    return sphere;
}

// Appends x, y and z row by row and basis by basis, which gives the same nine numbers per triangle
// as the speaker layouts.
Sphere hrtfSphere()
{
    const auto& tables = HrtfTables::embedded();
    Sphere sphere;
    for (const auto& basis : tables.inverseBases)
        for (const auto& row : basis)
            sphere.rows.insert(sphere.rows.end(), {row.x, row.y, row.z});
    for (const auto& direction : tables.directions)
        sphere.vertexDirections.push_back({direction.x, direction.y, direction.z});
    for (const auto& triangle : tables.triangles)
        sphere.triangles.push_back({static_cast<std::size_t>(triangle[0]), static_cast<std::size_t>(triangle[1]),
                                    static_cast<std::size_t>(triangle[2])});
    return sphere;
}

// Random directions at many distances, and the places where several triangles accept: vertices,
// edge midpoints and points just outside an edge, where the earliest triangle must win.
std::vector<std::array<double, 3>> probeDirections(const Sphere& sphere, std::size_t randomCount)
{
    std::vector<std::array<double, 3>> probes;
    // A fixed seed, so a failure can be repeated with the same probes.
    std::mt19937 random(5);
    std::normal_distribution<double> normal;
    std::uniform_real_distribution<double> distance(0.1, 4.0);
    for (std::size_t i = 0; i < randomCount; ++i)
    {
        // Three normal components spread the directions evenly over the sphere; the next line
        // replaces their length by the drawn distance.
        std::array<double, 3> v{normal(random), normal(random), normal(random)};
        const double scale = distance(random) / std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        probes.push_back({v[0] * scale, v[1] * scale, v[2] * scale});
    }
    for (const double scale : {0.1, 0.35, 1.0, 1.05, 30.0})
    {
        for (const auto& vertex : sphere.vertexDirections)
            probes.push_back({vertex[0] * scale, vertex[1] * scale, vertex[2] * scale});
        for (const auto& triangle : sphere.triangles)
            for (int j = 0; j < 3; ++j)
            {
                const auto& a = sphere.vertexDirections[triangle[j]];
                const auto& b = sphere.vertexDirections[triangle[(j + 1) % 3]];
                const auto& c = sphere.vertexDirections[triangle[(j + 2) % 3]];
                // Subtracting a part of the opposite vertex moves the point across the edge. At
                // scale 1 the share of c is -0.004, still accepted, or -0.02, rejected; at scale
                // 0.35 the latter becomes -0.007 and is accepted again.
                for (const double outside : {0.0, 0.004, 0.02})
                    probes.push_back({scale * ((a[0] + b[0]) / 2 - outside * c[0]),
                                      scale * ((a[1] + b[1]) / 2 - outside * c[1]),
                                      scale * ((a[2] + b[2]) / 2 - outside * c[2])});
            }
    }
    return probes;
}

void expectSameTriangles(const Sphere& sphere, int cellsPerEdge, std::size_t randomCount)
{
    TriangleLocator locator;
    locator.build(sphere.rows.data(), sphere.triangles.size(), tolerance, cellsPerEdge);
    ASSERT_TRUE(locator.isBuilt());
    // Counted instead of expected one by one, so a broken locator gives one failure and not
    // thousands.
    std::size_t mismatches = 0;
    for (const auto& v : probeDirections(sphere, randomCount))
        if (firstCandidate(sphere, locator, v) != firstOfAll(sphere, v))
            ++mismatches;
    EXPECT_EQ(mismatches, 0u);
}
} // namespace

TEST(TriangleLocator, CandidatesFindTheFirstAcceptingTriangleOfEverySpeakerSphere)
{
    for (const auto format : {RenderFormat::StereoVBAP, RenderFormat::M5_0, RenderFormat::M7_1_4,
                              RenderFormat::M22_2, RenderFormat::M11_1_8})
    {
        SCOPED_TRACE(static_cast<int>(format));
        const Sphere sphere = speakerSphere(format);
        // One cell per edge is the coarsest grid; both sizes must give identical answers, since
        // the grid affects speed alone.
        for (const int cells : {1, 4})
            expectSameTriangles(sphere, cells, 3000);
    }
}

TEST(TriangleLocator, CandidatesFindTheFirstAcceptingTriangleOfTheHeadRelatedSet)
{
    const Sphere sphere = hrtfSphere();
    // A missing or tiny table would let the comparison pass without testing much.
    ASSERT_GT(sphere.triangles.size(), 1000u);
    expectSameTriangles(sphere, HrtfTables::locatorCellsPerEdge, 3000);
}

TEST(TriangleLocator, CellsNarrowTheSearch)
{
    const Sphere sphere = hrtfSphere();
    // Takes the locator stored with the tables, not one built here.
    const auto& locator = HrtfTables::embedded().locator;
    std::size_t count = 0;
    ASSERT_NE(locator.candidates(0.0, 1.0, 0.0, count), nullptr);
    EXPECT_GT(count, 0u);
    EXPECT_LT(count, sphere.triangles.size() / 20);
}

TEST(TriangleLocator, CloseOrNonFiniteDirectionsAreSearchedInFull)
{
    const Sphere sphere = speakerSphere(RenderFormat::M7_1_4);
    TriangleLocator locator;
    // Starts at 1 so that the zero expected below proves the call wrote it.
    std::size_t count = 1;
    EXPECT_EQ(locator.candidates(0.0, 1.0, 0.0, count), nullptr) << "an unbuilt locator narrows nothing";
    EXPECT_EQ(count, 0u);

    locator.build(sphere.rows.data(), sphere.triangles.size(), tolerance, 4);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Two directions shorter than 0.1, two that are not finite, and one that is finite but whose
    // squared length overflows.
    for (const auto& v : std::vector<std::array<double, 3>>{
             {0.0, 0.0, 0.0}, {0.0, 0.099, 0.0}, {nan, 1.0, 0.0}, {0.0, inf, 0.0}, {1e200, 0.0, 0.0}})
        EXPECT_EQ(locator.candidates(v[0], v[1], v[2], count), nullptr) << v[0] << " " << v[1] << " " << v[2];
    // The lower limit itself is still narrowed, whereas 0.099 above is not.
    EXPECT_NE(locator.candidates(0.0, 0.1, 0.0, count), nullptr);

    locator.clear();
    EXPECT_FALSE(locator.isBuilt());
}
