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
constexpr double triangleTolerance = TriangleAcceptance::panningRelativeTolerance;
constexpr double infinity = std::numeric_limits<double>::infinity();

// The samples one pass of the tracker weighs ahead. A direction stays in one triangle for many blocks,
// so weighing the rest of the block rarely weighs for nothing.
constexpr std::int64_t passLength = 1024;

// The size a direction's tolerances scale with: its 1-norm. Every test uses this expression.
inline double sizeOf(const Vector3D& v) noexcept
{
    return std::abs(v.x) + std::abs(v.y) + std::abs(v.z);
}

constexpr double nearFieldSquaredLength = FirstTriangleTracker::nearFieldSquaredLength;

inline bool inNearField(const Vector3D& v) noexcept
{
    return v.x * v.x + v.y * v.y + v.z * v.z < nearFieldSquaredLength;
}

inline bool sameDirection(const Vector3D& a, const Vector3D& b) noexcept
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Whether the triangle with this inverse basis accepts v, with its three vertex weights. Every search
// goes through here, so that a triangle's weights are the same bits whichever search finds it.
inline bool accepts(const double* inverse, const Vector3D& v, double floor, double& g0, double& g1, double& g2) noexcept
{
    g0 = inverse[0] * v.x + inverse[1] * v.y + inverse[2] * v.z;
    g1 = inverse[3] * v.x + inverse[4] * v.y + inverse[5] * v.z;
    g2 = inverse[6] * v.x + inverse[7] * v.y + inverse[8] * v.z;
    return g0 >= floor && g1 >= floor && g2 >= floor;
}

// Which weights leave a direction of this size within the interior limit of its triangle's border (or
// are not numbers): bit j for weight j.
inline std::int64_t borderFlags(double g0, double g1, double g2, const double* inverseLengths, double limit,
                                double size) noexcept
{
    const double bound = limit * size;
    return static_cast<std::int64_t>(!(g0 * inverseLengths[0] > bound)) |
           (static_cast<std::int64_t>(!(g1 * inverseLengths[1] > bound)) << 1) |
           (static_cast<std::int64_t>(!(g2 * inverseLengths[2] > bound)) << 2);
}

// Weights clamped to 0 and scaled to unit power; weights without power stay as they are (times 1).
// The choice falls on an operand, so that the loop has no branch.
BV_VECTOR_CLONES
void normalise(const double* __restrict w0, const double* __restrict w1, const double* __restrict w2,
               std::int64_t count, double* __restrict n0, double* __restrict n1, double* __restrict n2) noexcept
{
    for (std::int64_t i = 0; i < count; ++i)
    {
        const double g0 = std::max(w0[i], 0.0);
        const double g1 = std::max(w1[i], 0.0);
        const double g2 = std::max(w2[i], 0.0);
        const double norm = std::sqrt(g0 * g0 + g1 * g1 + g2 * g2);
        const double scale = 1.0 / (norm > 0.0 ? norm : 1.0);
        n0[i] = g0 * scale;
        n1[i] = g1 * scale;
        n2[i] = g2 * scale;
    }
}

// One triangle's weights for each direction, as accepts computes them. Returns whether any direction
// is within the interior limit of the triangle's border (borderFlags not 0).
//
// It also scales each direction's weights to unit power into n0..n2, as normalise does, for the
// directions it proves interior: their weights are above 0 (a weight times its positive inverse length
// is above the bound, which is at least 0), so the clamp to 0 and the guard of a zero norm change no
// bit there and are left out. The other directions' n0..n2 are left for the caller to write.
BV_VECTOR_CLONES
bool weighInterior(const double* __restrict inverse, const double* __restrict inverseLengths, double limit,
                   const Vector3D* __restrict directions, std::int64_t count, double* __restrict w0,
                   double* __restrict w1, double* __restrict w2, double* __restrict n0, double* __restrict n1,
                   double* __restrict n2, bool& inside) noexcept
{
    const double a0 = inverse[0], a1 = inverse[1], a2 = inverse[2];
    const double b0 = inverse[3], b1 = inverse[4], b2 = inverse[5];
    const double c0 = inverse[6], c1 = inverse[7], c2 = inverse[8];
    const double l0 = inverseLengths[0], l1 = inverseLengths[1], l2 = inverseLengths[2];
    std::int64_t near = 0;
    std::int64_t closer = 0;
    for (std::int64_t i = 0; i < count; ++i)
    {
        const Vector3D& v = directions[i];
        closer |= static_cast<std::int64_t>(v.x * v.x + v.y * v.y + v.z * v.z < nearFieldSquaredLength);
        const double g0 = a0 * v.x + a1 * v.y + a2 * v.z;
        const double g1 = b0 * v.x + b1 * v.y + b2 * v.z;
        const double g2 = c0 * v.x + c1 * v.y + c2 * v.z;
        w0[i] = g0;
        w1[i] = g1;
        w2[i] = g2;
        const double scale = 1.0 / std::sqrt(g0 * g0 + g1 * g1 + g2 * g2);
        n0[i] = g0 * scale;
        n1[i] = g1 * scale;
        n2[i] = g2 * scale;
        const double bound = limit * (std::abs(v.x) + std::abs(v.y) + std::abs(v.z));
        near |= static_cast<std::int64_t>(!(g0 * l0 > bound)) | static_cast<std::int64_t>(!(g1 * l1 > bound)) |
                static_cast<std::int64_t>(!(g2 * l2 > bound));
    }
    inside = inside || closer != 0;
    return near != 0;
}

// Two triangles that share an edge, for directions close to that edge: the weights of the second
// (the neighbour) beside the first's, which w0..w2 hold and receive the winner's. flags[i] becomes 1
// where the neighbour wins, 0 where the first does, and 2 where the direction is not far enough from
// every other edge of the two for them to decide alone. open* is +infinity at the slot of the shared
// edge's opposite vertex, whose weight there is no border of the pair, else 0. Returns whether any
// sample needs a search.
struct PairTriangles
{
    const double* neighbourInverse;
    const double* firstLengths;
    const double* neighbourLengths;
    double firstOpen[3];
    double neighbourOpen[3];
    bool neighbourStoredFirst;
};

BV_VECTOR_CLONES
std::int64_t weighPair(const PairTriangles& pair, double limit, const Vector3D* __restrict directions,
                       std::int64_t count, double* __restrict w0, double* __restrict w1, double* __restrict w2,
                       std::int64_t* __restrict flags) noexcept
{
    const double* inverse = pair.neighbourInverse;
    const double a0 = inverse[0], a1 = inverse[1], a2 = inverse[2];
    const double b0 = inverse[3], b1 = inverse[4], b2 = inverse[5];
    const double c0 = inverse[6], c1 = inverse[7], c2 = inverse[8];
    const double l0 = pair.firstLengths[0], l1 = pair.firstLengths[1], l2 = pair.firstLengths[2];
    const double n0 = pair.neighbourLengths[0], n1 = pair.neighbourLengths[1], n2 = pair.neighbourLengths[2];
    const double o0 = pair.firstOpen[0], o1 = pair.firstOpen[1], o2 = pair.firstOpen[2];
    const double p0 = pair.neighbourOpen[0], p1 = pair.neighbourOpen[1], p2 = pair.neighbourOpen[2];
    const std::int64_t neighbourFirst = pair.neighbourStoredFirst ? 1 : 0;
    std::int64_t any = 0;
    for (std::int64_t i = 0; i < count; ++i)
    {
        const Vector3D& v = directions[i];
        const double h0 = a0 * v.x + a1 * v.y + a2 * v.z;
        const double h1 = b0 * v.x + b1 * v.y + b2 * v.z;
        const double h2 = c0 * v.x + c1 * v.y + c2 * v.z;
        const double g0 = w0[i], g1 = w1[i], g2 = w2[i];
        const double size = std::abs(v.x) + std::abs(v.y) + std::abs(v.z);
        const double bound = limit * size;
        const double floor = -triangleTolerance * size;
        const bool inside = (g0 * l0 + o0 > bound) & (g1 * l1 + o1 > bound) & (g2 * l2 + o2 > bound) &
                            (h0 * n0 + p0 > bound) & (h1 * n1 + p1 > bound) & (h2 * n2 + p2 > bound);
        const std::int64_t firstAccepts = (g0 >= floor) & (g1 >= floor) & (g2 >= floor);
        const std::int64_t neighbourAccepts = (h0 >= floor) & (h1 >= floor) & (h2 >= floor);
        const std::int64_t takeNeighbour =
            (neighbourFirst & neighbourAccepts) | ((1 - neighbourFirst) & (1 - firstAccepts));
        const std::int64_t needsSearch = 1 - (static_cast<std::int64_t>(inside) & (firstAccepts | neighbourAccepts));
        w0[i] = takeNeighbour != 0 ? h0 : g0;
        w1[i] = takeNeighbour != 0 ? h1 : g1;
        w2[i] = takeNeighbour != 0 ? h2 : g2;
        flags[i] = needsSearch != 0 ? 2 : takeNeighbour;
        any |= needsSearch;
    }
    return any;
}
} // namespace

void FirstTriangleTracker::Scratch::resize(std::size_t samples)
{
    flags.assign(samples, 0);
    for (auto& weights : rawWeights)
        weights.assign(samples, 0.0);
}

void FirstTriangleTracker::build(const std::vector<double>& inverses_, const std::vector<std::uint64_t>& triangles,
                                 const std::vector<double>& points)
{
    triangleCount = std::min(triangles.size() / 3, inverses_.size() / 9);
    inverses.assign(inverses_.begin(), inverses_.begin() + static_cast<std::ptrdiff_t>(9 * triangleCount));
    inverseRowLengths.assign(3 * triangleCount, 0.0);
    searchable.assign(triangleCount, 0);
    double longestRow = 0.0;
    for (std::size_t t = 0; t < triangleCount; ++t)
    {
        bool spans = true;
        for (std::size_t j = 0; j < 3; ++j)
        {
            const double* row = inverses.data() + 9 * t + 3 * j;
            const double length = std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
            spans = spans && length > 0.0 && std::isfinite(length);
            inverseRowLengths[3 * t + j] = length > 0.0 ? 1.0 / length : 0.0;
            longestRow = std::max(longestRow, std::abs(row[0]) + std::abs(row[1]) + std::abs(row[2]));
        }
        // A singular triangle (no basis) would accept every direction with weights of 0.
        searchable[t] = spans ? 1 : 0;
    }

    double longestVertex = 0.0;
    for (std::size_t p = 0; p + 3 <= points.size(); p += 3)
        longestVertex = std::max(longestVertex, std::sqrt(points[p] * points[p] + points[p + 1] * points[p + 1] +
                                                          points[p + 2] * points[p + 2]));
    // A direction another triangle accepts is within 2 tolerances of its cone (times the longest
    // vertex), each weight rounded by far less than 1e-15 of its row's 1-norm times the size.
    interiorLimit = 2.0 * (triangleTolerance + 1e-15 * longestRow) * std::max(longestVertex, 1.0) + 1e-15;

    neighbours.assign(3 * triangleCount, static_cast<std::uint32_t>(triangleCount));
    neighbourSlots.assign(3 * triangleCount, 0);
    for (std::size_t t = 0; t < triangleCount; ++t)
        for (std::size_t j = 0; j < 3; ++j)
        {
            const auto a = triangles[3 * t + (j + 1) % 3];
            const auto b = triangles[3 * t + (j + 2) % 3];
            std::size_t found = 0;
            for (std::size_t u = 0; u < triangleCount; ++u)
            {
                if (u == t)
                    continue;
                const std::uint64_t* other = triangles.data() + 3 * u;
                for (std::size_t k = 0; k < 3; ++k)
                {
                    const auto c = other[(k + 1) % 3];
                    const auto d = other[(k + 2) % 3];
                    if ((c == a && d == b) || (c == b && d == a))
                    {
                        ++found;
                        neighbours[3 * t + j] = static_cast<std::uint32_t>(u);
                        neighbourSlots[3 * t + j] = static_cast<std::uint8_t>(k);
                    }
                }
            }
            // An edge of more than two triangles has no single neighbour.
            if (found != 1 || searchable[neighbours[3 * t + j] % std::max<std::size_t>(triangleCount, 1)] == 0)
                neighbours[3 * t + j] = static_cast<std::uint32_t>(triangleCount);
        }
}

std::size_t FirstTriangleTracker::search(const Vector3D& v, double& g0, double& g1, double& g2) const noexcept
{
    const double size = sizeOf(v);
    const double floor = -triangleTolerance * size;
    for (std::size_t t = 0; t < triangleCount; ++t)
        if (searchable[t] != 0 && accepts(inverses.data() + 9 * t, v, floor, g0, g1, g2))
            return t;

    // Only a layout whose triangles leave a gap gets here (or a direction that is not a number, which
    // no triangle takes): the triangle the direction is least far outside of.
    std::size_t nearest = triangleCount;
    double best = -infinity;
    for (std::size_t t = 0; t < triangleCount; ++t)
    {
        if (searchable[t] == 0)
            continue;
        double h0, h1, h2;
        accepts(inverses.data() + 9 * t, v, floor, h0, h1, h2);
        const double* lengths = inverseRowLengths.data() + 3 * t;
        const double distance = std::min({h0 * lengths[0], h1 * lengths[1], h2 * lengths[2]});
        if (distance > best)
        {
            best = distance;
            nearest = t;
            g0 = h0;
            g1 = h1;
            g2 = h2;
        }
    }
    return nearest;
}

FirstTriangleTracker::Tracked FirstTriangleTracker::track(const Vector3D* directions, std::int64_t count,
                                                          Scratch& scratch, std::uint32_t* winners, double* n0,
                                                          double* n1, double* n2) const noexcept
{
    std::int64_t* flags = scratch.flags.data();
    // The winners' weights as the search computes them; n0..n2 receive them at unit power.
    double* w0 = scratch.rawWeights[0].data();
    double* w1 = scratch.rawWeights[1].data();
    double* w2 = scratch.rawWeights[2].data();
    std::size_t t = triangleCount; // none yet
    std::int64_t i = 0;
    bool oneWinner = true; // winners[0] is the first search's
    bool inside = false;
    while (i < count)
    {
        if (t < triangleCount)
        {
            const std::int64_t end = std::min(count, i + passLength);
            const double* lengths = inverseRowLengths.data() + 3 * t;
            std::int64_t alone = end - i;
            if (weighInterior(inverses.data() + 9 * t, lengths, interiorLimit, directions + i, end - i, w0 + i, w1 + i,
                              w2 + i, n0 + i, n1 + i, n2 + i, inside))
                for (alone = 0; borderFlags(w0[i + alone], w1[i + alone], w2[i + alone], lengths, interiorLimit,
                                            sizeOf(directions[i + alone])) == 0;)
                    ++alone;
            std::fill(winners + i, winners + i + alone, static_cast<std::uint32_t>(t));
            oneWinner = oneWinner && (alone == 0 || winners[0] == t);
            i += alone;
            if (i == end)
                continue;

            // Close to one edge only: that edge's two triangles decide.
            const std::int64_t flag = borderFlags(w0[i], w1[i], w2[i], lengths, interiorLimit, sizeOf(directions[i]));
            const std::size_t slot = flag == 1 ? 0 : flag == 2 ? 1 : flag == 4 ? 2 : 3;
            const std::size_t neighbour = slot < 3 ? neighbours[3 * t + slot] : triangleCount;
            if (neighbour < triangleCount)
            {
                PairTriangles pair{inverses.data() + 9 * neighbour,
                                   inverseRowLengths.data() + 3 * t,
                                   inverseRowLengths.data() + 3 * neighbour,
                                   {0.0, 0.0, 0.0},
                                   {0.0, 0.0, 0.0},
                                   neighbour < t};
                pair.firstOpen[slot] = infinity;
                pair.neighbourOpen[neighbourSlots[3 * t + slot]] = infinity;
                const std::int64_t searches =
                    weighPair(pair, interiorLimit, directions + i, end - i, w0 + i, w1 + i, w2 + i, flags + i);
                std::int64_t decided = end - i;
                if (searches != 0)
                    for (decided = 0; flags[i + decided] != 2;)
                        ++decided;
                for (std::int64_t k = i; k < i + decided; ++k)
                {
                    inside = inside || inNearField(directions[k]);
                    winners[k] = static_cast<std::uint32_t>(flags[k] != 0 ? neighbour : t);
                    oneWinner = oneWinner && winners[k] == winners[0];
                }
                normalise(w0 + i, w1 + i, w2 + i, decided, n0 + i, n1 + i, n2 + i);
                if (decided > 0)
                {
                    t = winners[i + decided - 1];
                    i += decided;
                    continue;
                }
            }
        }

        double g0 = 0.0;
        double g1 = 0.0;
        double g2 = 0.0;
        t = search(directions[i], g0, g1, g2);
        inside = inside || inNearField(directions[i]);
        const bool found = t < triangleCount;
        winners[i] = static_cast<std::uint32_t>(t);
        oneWinner = oneWinner && winners[i] == winners[0];
        w0[i] = found ? g0 : 0.0;
        w1[i] = found ? g1 : 0.0;
        w2[i] = found ? g2 : 0.0;
        normalise(w0 + i, w1 + i, w2 + i, 1, n0 + i, n1 + i, n2 + i);
        // A direction that stands still keeps its triangle and weights (on a vertex, at the centre, or
        // where no triangle accepts it, every sample would be searched otherwise).
        for (++i; i < count && sameDirection(directions[i], directions[i - 1]); ++i)
        {
            winners[i] = winners[i - 1];
            w0[i] = w0[i - 1];
            w1[i] = w1[i - 1];
            w2[i] = w2[i - 1];
            n0[i] = n0[i - 1];
            n1[i] = n1[i - 1];
            n2[i] = n2[i - 1];
        }
    }
    return {oneWinner, inside};
}
} // namespace bv::plugin::audio::render
