#pragma once

namespace bv::plugin::audio::render
{
// When a triangle of a triangulated sphere accepts a direction, for the speaker panning
// (FirstTriangleTracker) and for the impulse-response lookup (HrtfUtility, and the TriangleLocator
// lists built for it): when each of its vertex weights (row j of the triangle's inverse basis dotted
// with the direction) is at or above a floor a little below 0. On an edge or a vertex the weights are
// 0 only up to rounding, so with a floor of 0 a direction there could be refused by every triangle
// that meets there; with the floor, the first triangle in stored order whose weights clear it takes
// the direction, and a negative weight of it counts as 0. The two differ in how far below 0:
struct TriangleAcceptance
{
    // Speaker panning: rounding only, times the direction's size |x| + |y| + |z| (the scale of its
    // weights). A triangle accepts hardly beyond its edges, where its neighbours' weights agree with
    // its own, so a speaker's gain rises from 0 as a source crosses into its triangles and the gains
    // are continuous along any path.
    static constexpr double panningRelativeTolerance = 1e-9;
    // Impulse-response lookup: a fixed floor. A direction up to a weight of 0.01 outside a triangle
    // stored before the one that holds it is taken by that earlier triangle, with that weight counted
    // as 0, so where two triangles meet the blend may step by that much. The lookup's blends, and the
    // binaural output that is kept with them, are made with this floor.
    static constexpr double impulseResponseWeightFloor = -0.01;
};
} // namespace bv::plugin::audio::render
