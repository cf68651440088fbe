#include "HrtfTestSets.h"

#include "bv/plugin/audio/render/binaural/EmbeddedHrirData.h"
#include "bv/plugin/audio/render/binaural/HrtfTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace hrtf_tables_tests
{
using namespace bv::plugin::audio::render;
using hrtf_test::Octahedron;

std::int64_t int64At(const unsigned char* data, std::size_t position)
{
    std::int64_t value;
    std::memcpy(&value, data + position, 8);
    return value;
}

TEST(HrtfTables, LoadsASetWithItsOwnCounts)
{
    const Octahedron octahedron;
    HrtfTables tables;
    ASSERT_EQ(loadHrtfTables(tables, octahedron.set.data, octahedron.triangulation.data.data(),
                             octahedron.triangulation.data.size()),
              HrtfLoadStatus::ok);
    ASSERT_EQ(tables.getRecordCount(), 6u);
    ASSERT_EQ(tables.triangles.size(), 8u);
    EXPECT_EQ(tables.responseLength, Octahedron::length);
    // The left of the listener is azimuth -pi/2: the vector (-1, 0, 0).
    EXPECT_NEAR(tables.directions[2].x, -1.0, 1e-15);
    EXPECT_NEAR(tables.directions[2].y, 0.0, 1e-15);
    EXPECT_NEAR(tables.directions[5].z, 1.0, 1e-15);
    // Samples are read from the tables' own copy of a set that is not the library's, times 0.5, with
    // their sums.
    EXPECT_FALSE(tables.responseSet.isStatic());
    EXPECT_NE(tables.responseSet.data(), octahedron.set.data.data());
    EXPECT_EQ(tables.getResponse(4, 0).size(), static_cast<std::size_t>(Octahedron::length));
    EXPECT_EQ(tables.getResponse(4, 0)[0], 0.5 * 5.0);
    EXPECT_EQ(tables.getResponse(4, 1)[1], 0.5 * -0.9f);
    double sum = 0.0;
    for (const double sample : tables.getResponse(1, 0))
        sum += sample;
    EXPECT_DOUBLE_EQ(tables.responseSums[1][0], sum);
    // Row j of a triangle's inverse basis picks vertex j's weight.
    const auto& rows = tables.inverseBases[4]; // (zenith, front, left)
    EXPECT_NEAR(rows[0].z, 1.0, 1e-15);
    EXPECT_NEAR(rows[1].y, 1.0, 1e-15);
    EXPECT_NEAR(rows[2].x, -1.0, 1e-15);
}

// Tables loaded from storage that is freed afterwards read nothing of it: they hold their own copy
// of what they keep reading (the set's samples, the derived tables' aligned responses). Under
// AddressSanitizer a borrowed set or blob would be a use after free here.
TEST(HrtfTables, OutliveTheStorageTheyWereLoadedFrom)
{
    HrtfTables made, taken;
    std::vector<double> response, aligned;
    {
        const auto octahedron = std::make_unique<Octahedron>();
        ASSERT_EQ(loadHrtfTables(made, octahedron->set.data, octahedron->triangulation.data.data(),
                                 octahedron->triangulation.data.size()),
                  HrtfLoadStatus::ok);
        auto derived = std::make_unique<std::vector<unsigned char>>(writeHrtfDerivedTables(made));
        ASSERT_EQ(loadHrtfTables(taken, octahedron->set.data, octahedron->triangulation.data.data(),
                                 octahedron->triangulation.data.size(), *derived),
                  HrtfLoadStatus::ok);
        response = made.getResponse(4, 1);
        aligned.resize(Octahedron::length);
        made.copyAligned(4, 1, aligned.data());
    }
    for (const HrtfTables* tables : {&made, &taken})
    {
        EXPECT_EQ(tables->getResponse(4, 1), response);
        std::vector<double> copied(Octahedron::length);
        tables->copyAligned(4, 1, copied.data());
        EXPECT_EQ(copied, aligned);
    }
    // Copies of the tables hold the same bytes.
    const HrtfTables copy = taken;
    taken.clear();
    EXPECT_EQ(copy.getResponse(4, 1), response);
    std::vector<double> copied(Octahedron::length);
    copy.copyAligned(4, 1, copied.data());
    EXPECT_EQ(copied, aligned);
}

// Only an array of static storage can be borrowed (StaticBytes names it as a template argument); a
// pointer and a size make none, so no loader that keeps reading a blob takes one.
template <typename... Arguments>
using ImpulseResponseLoad =
    decltype(loadHrtfImpulseResponses(std::declval<HrtfTables&>(), std::declval<Arguments>()...));
template <typename... Arguments>
using TablesLoad = decltype(loadHrtfTables(std::declval<HrtfTables&>(), std::declval<Arguments>()...));
template <template <typename...> class Call, typename Void, typename... Arguments> struct IsCallable : std::false_type
{
};
template <template <typename...> class Call, typename... Arguments>
struct IsCallable<Call, std::void_t<Call<Arguments...>>, Arguments...> : std::true_type
{
};
using Pointer = const unsigned char*;
static_assert(!std::is_constructible_v<StaticBytes, Pointer, std::size_t>);
static_assert(!std::is_constructible_v<StaticBytes, const std::vector<unsigned char>&>);
static_assert(!std::is_constructible_v<HeldBytes, Pointer>);
static_assert(!std::is_constructible_v<HeldBytes, Pointer, std::size_t>);
static_assert(!IsCallable<ImpulseResponseLoad, void, Pointer, std::size_t>::value);
static_assert(!IsCallable<ImpulseResponseLoad, void, Pointer, std::size_t, Pointer, std::size_t>::value);
static_assert(!IsCallable<TablesLoad, void, Pointer, std::size_t, Pointer, std::size_t>::value);
static_assert(!IsCallable<TablesLoad, void, Pointer, std::size_t, Pointer, std::size_t, Pointer, std::size_t>::value);
// What they take: a vector (copied or moved in) or static bytes.
static_assert(IsCallable<ImpulseResponseLoad, void, const std::vector<unsigned char>&>::value);
static_assert(IsCallable<TablesLoad, void, StaticBytes, Pointer, std::size_t, StaticBytes>::value);
static_assert(IsCallable<TablesLoad, void, std::vector<unsigned char>, Pointer, std::size_t,
                         const std::vector<unsigned char>&>::value);

struct DamageCase
{
    const char* what;
    bool inSet; // else in the triangulation
    std::size_t position;
    std::int64_t value;
    HrtfLoadStatus expected;
};

class DamagedSet : public testing::TestWithParam<DamageCase>
{
};

TEST_P(DamagedSet, IsRefusedWithItsStatusAndLeavesTheTablesEmpty)
{
    const DamageCase& damage = GetParam();
    Octahedron octahedron;
    (damage.inSet ? octahedron.set : octahedron.triangulation).overwriteInt64(damage.position, damage.value);
    HrtfTables tables;
    EXPECT_EQ(loadHrtfTables(tables, octahedron.set.data, octahedron.triangulation.data.data(),
                             octahedron.triangulation.data.size()),
              damage.expected)
        << damage.what;
    EXPECT_EQ(tables.getRecordCount(), 0u);
    EXPECT_TRUE(tables.triangles.empty());
    EXPECT_EQ(tables.responseSet.size(), 0u);
    EXPECT_TRUE(tables.alignedResponses.empty());
}

constexpr std::size_t stride = 24 + 8 * Octahedron::length;

INSTANTIATE_TEST_SUITE_P(
    Headers, DamagedSet,
    testing::Values(DamageCase{"more records than the blob holds", true, 0, 7, HrtfLoadStatus::truncated},
                    DamageCase{"a huge record count", true, 0, INT64_MAX / 2, HrtfLoadStatus::truncated},
                    DamageCase{"a negative record count", true, 0, -1, HrtfLoadStatus::badHeader},
                    DamageCase{"a stride below a record header", true, 8, 8, HrtfLoadStatus::badHeader},
                    DamageCase{"a length beyond the stride", true, 16, Octahedron::length + 1,
                               HrtfLoadStatus::badHeader},
                    DamageCase{"a record out of place", true, 24 + 2 * stride, 5, HrtfLoadStatus::badRecord},
                    DamageCase{"more triangles than the blob holds", false, 0, 9, HrtfLoadStatus::truncated},
                    DamageCase{"a negative triangle count", false, 0, -3, HrtfLoadStatus::badHeader},
                    DamageCase{"a vertex beyond the records", false, 8 + 24 * 3 + 16, 6, HrtfLoadStatus::badTriangle},
                    DamageCase{"a negative vertex", false, 8, -1, HrtfLoadStatus::badTriangle},
                    DamageCase{"a basis count that differs", false, 8 + 24 * 8, 7, HrtfLoadStatus::badTriangle}));

// A sample that is not finite counts as silence, in the response and in its sum.
TEST(HrtfTables, ASampleThatIsNotFiniteReadsAsZero)
{
    Octahedron octahedron;
    // Record 4's first two left samples, two quiet NaNs.
    octahedron.set.overwriteInt64(24 + 4 * stride + 24, 0x7fc000007fc00000);
    HrtfTables tables;
    ASSERT_EQ(loadHrtfTables(tables, octahedron.set.data, octahedron.triangulation.data.data(),
                             octahedron.triangulation.data.size()),
              HrtfLoadStatus::ok);
    const auto response = tables.getResponse(4, 0);
    EXPECT_EQ(response[0], 0.0);
    EXPECT_EQ(response[1], 0.0);
    double sum = 0.0;
    for (const double sample : response)
    {
        ASSERT_TRUE(std::isfinite(sample));
        sum += sample;
    }
    EXPECT_EQ(tables.responseSums[4][0], sum);
    for (const double sample : tables.alignedResponses)
        ASSERT_TRUE(std::isfinite(sample));
}

TEST(HrtfTables, RefusesCutBlobs)
{
    const Octahedron octahedron;
    for (const std::size_t cut : {std::size_t{0}, std::size_t{20}, octahedron.set.data.size() - 1})
    {
        HrtfTables tables;
        const std::vector<unsigned char> cutSet(octahedron.set.data.begin(), octahedron.set.data.begin() + cut);
        EXPECT_EQ(
            loadHrtfTables(tables, cutSet, octahedron.triangulation.data.data(), octahedron.triangulation.data.size()),
            HrtfLoadStatus::truncated)
            << cut;
    }
    HrtfTables tables;
    EXPECT_EQ(loadHrtfTables(tables, octahedron.set.data, octahedron.triangulation.data.data(),
                             octahedron.triangulation.data.size() - 8),
              HrtfLoadStatus::truncated);
    EXPECT_EQ(loadHrtfTriangulation(tables, octahedron.triangulation.data.data(), octahedron.triangulation.data.size()),
              HrtfLoadStatus::missingDirections);
}

#if defined(_WIN32)
// The largest differences between the rounded numbers of two loads of the same set: onsets in
// samples, aligned responses relative to the largest aligned sample, blend products relative to the
// largest product.
struct TableDifferences
{
    double onsets = 0.0;
    double alignedOnset = 0.0;
    double alignedResponses = 0.0;
    double blendProducts = 0.0;
};

TableDifferences differencesOf(const HrtfTables& a, const HrtfTables& b)
{
    TableDifferences d;
    EXPECT_EQ(a.getRecordCount(), b.getRecordCount());
    EXPECT_EQ(a.responseLength, b.responseLength);
    EXPECT_EQ(a.alignedBlendProducts.size(), b.alignedBlendProducts.size());
    if (a.getRecordCount() != b.getRecordCount() || a.responseLength != b.responseLength ||
        a.alignedBlendProducts.size() != b.alignedBlendProducts.size())
        return d;
    d.alignedOnset = std::abs(a.alignedOnset - b.alignedOnset);
    const auto length = static_cast<std::size_t>(a.responseLength);
    std::vector<double> first(length), second(length);
    double peak = 0.0, largestDifference = 0.0;
    for (std::size_t r = 0; r < a.getRecordCount(); ++r)
        for (std::size_t ear = 0; ear < 2; ++ear)
        {
            d.onsets = std::max(d.onsets, std::abs(a.onsets[r][ear] - b.onsets[r][ear]));
            a.copyAligned(static_cast<std::int64_t>(r), ear, first.data());
            b.copyAligned(static_cast<std::int64_t>(r), ear, second.data());
            for (std::size_t i = 0; i < length; ++i)
            {
                peak = std::max(peak, std::abs(second[i]));
                largestDifference = std::max(largestDifference, std::abs(first[i] - second[i]));
            }
        }
    d.alignedResponses = peak > 0.0 ? largestDifference / peak : largestDifference;
    double largestProduct = 0.0, largestProductDifference = 0.0;
    for (std::size_t t = 0; t < a.alignedBlendProducts.size(); ++t)
        for (std::size_t ear = 0; ear < 2; ++ear)
            for (std::size_t k = 0; k < 6; ++k)
            {
                const double x = a.alignedBlendProducts[t][ear][k], y = b.alignedBlendProducts[t][ear][k];
                largestProduct = std::max(largestProduct, std::abs(y));
                largestProductDifference = std::max(largestProductDifference, std::abs(x - y));
            }
    d.blendProducts = largestProduct > 0.0 ? largestProductDifference / largestProduct : largestProductDifference;
    return d;
}
#endif

// The tables the build embeds beside the set are those a load makes of it, to the bit (on Windows,
// but for rounding: see below), and the embedded tables read their aligned responses where the
// build put them.
TEST(HrtfTables, TheEmbeddedDerivedTablesAreWhatALoadMakes)
{
    HrtfTables made;
    ASSERT_EQ(loadHrtfTables(made, StaticBytes::of<embedded::hrirSet>(embedded::hrirSetSize),
                             embedded::hrirTriangulation, embedded::hrirTriangulationSize),
              HrtfLoadStatus::ok);
    EXPECT_EQ(made.builtAlignedResponses, nullptr);
    const std::vector<unsigned char> derived = writeHrtfDerivedTables(made);
    ASSERT_EQ(derived.size(), embedded::hrirDerivedSize);
    const HrtfTables& built = HrtfTables::embedded();
#if defined(_WIN32)
    // The build's tables are made on the build machine, by glibc's maths; the MinGW runtime's
    // logarithm, exponential, cosine and complex magnitude (hypot) round the last bit of some results
    // otherwise (of 100000 arguments: 58, 91, 149 and 13566), so what a load makes here differs from
    // them by rounding. The plug-in renders with the embedded ones either way; everything but the
    // rounded numbers is the same to the bit.
    const TableDifferences differences = differencesOf(made, built);
    std::cout << "made here against the build's: onsets " << differences.onsets << " samples, aligned onset "
              << differences.alignedOnset << " samples, aligned responses " << differences.alignedResponses
              << " of their peak, blend products " << differences.blendProducts << " of their largest\n";
    // Under Wine: 1.4e-14 and 3.6e-15 samples, 6.5e-15 and 2.1e-15 relative.
    EXPECT_LE(differences.onsets, 1e-12);
    EXPECT_LE(differences.alignedOnset, 1e-12);
    EXPECT_LE(differences.alignedResponses, 1e-12);
    EXPECT_LE(differences.blendProducts, 1e-12);
    EXPECT_EQ(made.locator.getCellsPerEdge(), built.locator.getCellsPerEdge());
    EXPECT_EQ(made.locator.getCellStarts(), built.locator.getCellStarts());
    EXPECT_EQ(made.locator.getCellTriangles(), built.locator.getCellTriangles());
#else
    EXPECT_TRUE(std::equal(derived.begin(), derived.end(), embedded::hrirDerived));
#endif

    EXPECT_NE(built.builtAlignedResponses, nullptr);
    EXPECT_TRUE(built.alignedResponses.empty());
    // The set too is read where the library holds it: the tables keep no copy of it.
    EXPECT_TRUE(built.responseSet.isStatic());
    EXPECT_EQ(built.responseSet.data(), embedded::hrirSet);
    const std::vector<unsigned char> rewritten = writeHrtfDerivedTables(built);
    ASSERT_EQ(rewritten.size(), embedded::hrirDerivedSize);
    EXPECT_TRUE(std::equal(rewritten.begin(), rewritten.end(), embedded::hrirDerived));
}

// Static storage for derived tables a test makes, as the library holds the embedded ones.
alignas(8) unsigned char staticDerived[1 << 16];

// Derived tables that fit the set are taken as they stand (a changed aligned onset stays changed):
// read in place from static storage, copied from anywhere else; those that do not fit, the
// triangle locator's included, and those made of another set or triangulation with the same counts
// are made again as without them.
TEST(HrtfTables, DerivedTablesAreTakenWhenTheyFitTheSet)
{
    const Octahedron octahedron;
    const auto load = [&](HrtfTables& tables, const HeldBytes& derived)
    {
        return loadHrtfTables(tables, octahedron.set.data, octahedron.triangulation.data.data(),
                              octahedron.triangulation.data.size(), derived);
    };
    HrtfTables made;
    ASSERT_EQ(load(made, {}), HrtfLoadStatus::ok);
    const std::vector<unsigned char> derived = writeHrtfDerivedTables(made);

    std::vector<unsigned char> changed = derived;
    const double otherOnset = made.alignedOnset + 0.25;
    std::memcpy(changed.data() + 32, &otherOnset, 8);
    ASSERT_LE(changed.size(), sizeof staticDerived);
    std::copy(changed.begin(), changed.end(), staticDerived);
    for (const bool inStaticStorage : {true, false})
    {
        HrtfTables taken;
        ASSERT_EQ(load(taken, inStaticStorage ? HeldBytes(StaticBytes::of<staticDerived>(changed.size()))
                                              : HeldBytes(changed)),
                  HrtfLoadStatus::ok)
            << inStaticStorage;
        EXPECT_EQ(taken.alignedOnset, otherOnset) << inStaticStorage;
        EXPECT_EQ(taken.builtAlignedResponses != nullptr, inStaticStorage) << inStaticStorage;
        EXPECT_EQ(taken.alignedResponses.empty(), inStaticStorage) << inStaticStorage;
        EXPECT_EQ(writeHrtfDerivedTables(taken), changed) << inStaticStorage;
    }

    // Stale tables: those of the set with two other samples, and of the triangulation with its first
    // two triangles in the other order (the counts and sizes of all three are the same).
    const auto derivedOf = [](const Octahedron& source)
    {
        HrtfTables tables;
        EXPECT_EQ(
            loadHrtfTables(tables, source.set.data, source.triangulation.data.data(), source.triangulation.data.size()),
            HrtfLoadStatus::ok);
        return writeHrtfDerivedTables(tables);
    };
    Octahedron otherSamples, otherOrder;
    otherSamples.set.overwriteInt64(24 + 4 * stride + 24, 0x3f0000003e800000);
    auto& triangulation = otherOrder.triangulation.data;
    std::swap_ranges(triangulation.begin() + 8, triangulation.begin() + 8 + 24, triangulation.begin() + 8 + 24);
    const auto bases = triangulation.begin() + 8 + 24 * 8 + 8;
    std::swap_ranges(bases, bases + 72, bases + 72);
    const std::vector<unsigned char> ofOtherSamples = derivedOf(otherSamples);
    const std::vector<unsigned char> ofOtherOrder = derivedOf(otherOrder);
    ASSERT_EQ(ofOtherSamples.size(), derived.size());
    ASSERT_EQ(ofOtherOrder.size(), derived.size());

    struct Misfit
    {
        const char* what;
        const std::vector<unsigned char>& blob;
        std::size_t position; // of the int64 overwritten, or past the end for none
        std::int64_t value;
        std::size_t cut; // bytes left off the end
    };
    const Misfit misfits[] = {
        {"the layout before the digest", derived, 0, 1, 0},
        {"another record count", derived, 8, 5, 0},
        {"another triangle count", derived, 16, 9, 0},
        {"another response length", derived, 24, Octahedron::length - 1, 0},
        {"a value short", derived, derived.size(), 0, 8},
        {"nothing but a header", derived, derived.size(), 0, derived.size() - 72},
        {"a locator entry beyond the triangles", derived, derived.size() - 8, 8, 0},
        {"the tables of the set with other samples", ofOtherSamples, derived.size(), 0, 0},
        {"the tables of the triangles in another order", ofOtherOrder, derived.size(), 0, 0},
    };
    for (const Misfit& misfit : misfits)
    {
        std::vector<unsigned char> damaged = misfit.blob;
        if (misfit.position < damaged.size())
            std::memcpy(damaged.data() + misfit.position, &misfit.value, 8);
        HrtfTables remade;
        damaged.resize(damaged.size() - misfit.cut);
        ASSERT_EQ(load(remade, damaged), HrtfLoadStatus::ok) << misfit.what;
        EXPECT_EQ(remade.builtAlignedResponses, nullptr) << misfit.what;
        EXPECT_EQ(writeHrtfDerivedTables(remade), derived) << misfit.what;
        EXPECT_TRUE(remade.locator.isBuilt()) << misfit.what;
    }
}

TEST(HrtfTables, TheEmbeddedSetIsAClosedTriangulationInAscendingElevation)
{
    const HrtfTables& tables = HrtfTables::embedded();
    const std::int64_t records = int64At(embedded::hrirSet, 0);
    ASSERT_GT(records, 3);
    ASSERT_EQ(tables.getRecordCount(), static_cast<std::size_t>(records));
    EXPECT_EQ(tables.triangles.size(), static_cast<std::size_t>(2 * records - 4));
    EXPECT_EQ(tables.responseLength, 512);

    const std::int64_t recordStride = int64At(embedded::hrirSet, 8);
    double previousElevation = -10.0;
    for (std::int64_t r = 0; r < records; ++r)
    {
        double azimuth, elevation;
        std::memcpy(&azimuth, embedded::hrirSet + 24 + r * recordStride + 8, 8);
        std::memcpy(&elevation, embedded::hrirSet + 24 + r * recordStride + 16, 8);
        EXPECT_LE(azimuth, 0.0);
        EXPECT_GT(azimuth, -2.0 * hrtf_test::pi);
        EXPECT_GE(elevation, previousElevation);
        previousElevation = elevation;
    }
    EXPECT_DOUBLE_EQ(previousElevation, hrtf_test::pi / 2.0);

    // Every triangle's basis inverts its own vertices.
    for (std::size_t t = 0; t < tables.triangles.size(); ++t)
        for (std::size_t j = 0; j < 3; ++j)
            for (std::size_t k = 0; k < 3; ++k)
            {
                const auto& row = tables.inverseBases[t][j];
                const auto& vertex = tables.directions[static_cast<std::size_t>(tables.triangles[t][k])];
                ASSERT_NEAR(row.x * vertex.x + row.y * vertex.y + row.z * vertex.z, j == k ? 1.0 : 0.0, 1e-9);
            }
}
} // namespace hrtf_tables_tests
