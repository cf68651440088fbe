#pragma once

#include "bv/core/math/Vector3DType.h"
#include "bv/plugin/audio/render/binaural/StaticBytes.h"
#include "bv/plugin/audio/render/binaural/TriangleLocator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace bv::plugin::audio::render
{
// The parsed head-related impulse-response set: the measured directions, their triangulation with
// one inverse basis per triangle, and every record's left and right response, read from the set as
// measured and held aligned. Responses are held once per record; a triangle reaches its three
// records through its vertex indices.
//
// Threads: the embedded instance is built once per library under a thread-safe one-time
// initialisation and read without locks afterwards.
struct HrtfTables
{
    using Vector3D = core::math::Vector3DType<double>;

    // About 3000 small triangles: cells of some 6 degrees leave a few dozen per cell.
    static constexpr int locatorCellsPerEdge = 16;

    // Whether a response's sample sum, its gain at 0 Hz, tells its sign and level: it must reach a
    // thousandth (-60 dB) of the response's magnitude (the sum of its absolute samples); for a response
    // whose samples (nearly) cancel it is rounding noise.
    static bool sumTellsZeroHertzGain(double sum, double magnitude) noexcept
    {
        return std::abs(sum) > 1e-3 * magnitude;
    }

    // Per record, the unit vector (sin(az) cos(el), cos(az) cos(el), sin(el)).
    std::vector<Vector3D> directions;
    // Per triangle, the record indices of its vertices.
    std::vector<std::array<std::int64_t, 3>> triangles;
    // Per triangle three rows: row j dotted with a direction gives the weight of vertex j.
    std::vector<std::array<Vector3D, 3>> inverseBases;
    // The triangles worth trying for a direction, so that a lookup need not walk them all.
    TriangleLocator locator;
    std::int64_t responseLength = 0;
    // The set the responses were loaded from, read where it stores them: only lookups of the measured
    // responses read them (getResponse), never a renderer. The embedded set is read in place (4 kB per
    // direction, 2.9 MB for the 710 of the embedded set, whose bytes the library holds anyway); a set
    // from anywhere else is a copy the tables own.
    HeldBytes responseSet;
    // Per record the sums of the samples of its left and right response (after the factor 0.5).
    std::vector<std::array<double, 2>> responseSums;

    // Neighbouring responses reach an ear at slightly different moments; blended as they stand, their
    // high band cancels in part (a comb filter), by as much as the blend's direction lies between
    // them. So every response is also held aligned: as the minimum-phase response of its magnitude,
    // all of them beginning together, with an onset that delays it back to the response's timing.
    // A blend of aligned responses, delayed by the blend of their onsets, moves smoothly from one
    // direction to the next, and has its members' magnitudes from 0 Hz up.
    //
    // Per record the onsets of its left and right response, in samples of the set's rate: where its
    // aligned response, delayed so that its 300-1200 Hz band lies where the response's does, would
    // begin; the two ears part by the record's own low-band interaural delay.
    std::vector<std::array<double, 2>> onsets;
    // The onset the aligned responses stand for as they are: the earliest.
    double alignedOnset = 0.0;
    // The minimum-phase responses, after a short silence; the layout of responses.
    std::vector<double> alignedResponses;
    // Or, when they came with the tables the build made (loadHrtfImpulseResponses with derived
    // tables in StaticBytes), where those hold them, in the same layout; alignedResponses stays empty
    // then. Derived tables from anywhere else are copied into alignedResponses.
    const unsigned char* builtAlignedResponses = nullptr;
    // Per ear the products of three responses (j, k) in the order (0, 0), (1, 1), (2, 2), (0, 1),
    // (1, 2), (0, 2), each weighted per octave as pink noise weights it: a blend with weights w has the
    // power sum over j and k of w_j w_k times product (j, k).
    using BlendProducts = std::array<std::array<double, 6>, 2>;
    // Per triangle the products of its vertices' aligned responses, the ones the renderers blend.
    std::vector<BlendProducts> alignedBlendProducts;

    std::size_t getRecordCount() const noexcept { return directions.size(); }
    // Record record's response for ear (0 left, 1 right): its 32-bit samples in the set times 0.5 in
    // double (a sample that is not finite as 0), responseLength of them.
    std::vector<double> getResponse(std::int64_t record, std::size_t ear) const;
    // The products of the responses as measured of the records members (a triangle's vertices, in
    // its order), made on each call: nothing that renders blends the measured responses, so they are
    // not kept for every triangle. Allocates; each member must be below getRecordCount().
    BlendProducts getMeasuredBlendProducts(const std::array<std::int64_t, 3>& members) const;
    // Record record's aligned response for ear into out (responseLength samples). Where the build's
    // tables hold them, their bytes are copied as they stand: they are bytes, not doubles, to the
    // language, and are only ever read as such.
    void copyAligned(std::int64_t record, std::size_t ear, double* out) const noexcept
    {
        const auto first = static_cast<std::size_t>((2 * record + static_cast<std::int64_t>(ear)) * responseLength);
        const auto count = static_cast<std::size_t>(responseLength);
        if (builtAlignedResponses != nullptr)
            std::memcpy(out, builtAlignedResponses + first * sizeof(double), count * sizeof(double));
        else
            std::copy_n(alignedResponses.data() + first, count, out);
    }

    void clear();

    // The set embedded in the library, loaded on first use. Should the embedded data fail its
    // checks (a broken build), the tables stay empty and every lookup gives silence.
    static const HrtfTables& embedded();
};

enum class HrtfLoadStatus
{
    ok,
    truncated,         // the blob is shorter than its header says
    badHeader,         // a count, stride or length that cannot be
    badRecord,         // a record's index or direction is wrong
    badTriangle,       // a vertex index outside the records, or a basis count that differs
    missingDirections, // the triangulation or the responses were loaded before the directions
};

// The three loaders of the two little-endian blobs, run in this order. Every count comes from the
// blob's header and is checked against the blob's size; the triangle indices are checked against the
// record count. On failure the tables keep what earlier loaders filled in. The first two read their
// blob during the call only; the tables keep reading the responses from set later on, so they hold
// it: in place when it is static (the embedded set), else a copy of their own.
HrtfLoadStatus loadHrtfDirections(HrtfTables& tables, const unsigned char* set, std::size_t setSize);
HrtfLoadStatus loadHrtfTriangulation(HrtfTables& tables, const unsigned char* triangulation,
                                     std::size_t triangulationSize);

// What loadHrtfImpulseResponses makes of the responses (their onsets, the aligned responses and the
// blend products) takes most of a load's time and is the same for the same set, so a build makes it
// once (hrir-convert) and embeds it beside the set: this blob, little-endian, of tables loaded whole.
std::vector<unsigned char> writeHrtfDerivedTables(const HrtfTables& tables);
// With derived, loadHrtfImpulseResponses takes the derived tables from such a blob instead of making
// them. A blob that does not fit the set (another layout, other counts, another size, or made of
// another set or triangulation: the digest of what it was made from, written beside the tables,
// differs) is passed over and they are made as without it. The aligned responses are read where the blob holds them
// when it is static (the embedded data), and copied otherwise.
HrtfLoadStatus loadHrtfImpulseResponses(HrtfTables& tables, HeldBytes set, const HeldBytes& derived = {});

// All three; on failure the tables are cleared. The derived tables are optional (as above).
HrtfLoadStatus loadHrtfTables(HrtfTables& tables, HeldBytes set, const unsigned char* triangulation,
                              std::size_t triangulationSize, const HeldBytes& derived = {});
} // namespace bv::plugin::audio::render
