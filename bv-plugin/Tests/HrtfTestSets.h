/*
 * Turns left and right impulse responses, and a triangulation of their directions, into packed
 * byte arrays. Records pass through setBlob, unit vectors and vertex triples through
 * triangulationBlob, and both append field by field to a Blob without padding. Octahedron runs the
 * two over one small set and keeps the inputs beside the bytes, so a test can compare a lookup
 * with them. Record order ties the parts together, since triangles name their vertices by record
 * index.
 */
#pragma once

// Small impulse-response sets written in the embedded blob format, for the loader and lookup tests.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace hrtf_test
{
constexpr double pi = 3.14159265358979323846;

// Angles are in radians. Azimuth falls towards the left: directionOf turns -pi/2 on the horizon
// into x = -1.
struct Record
{
    double azimuth;
    double elevation;
    std::vector<float> left, right;
};

class Blob
{
public:
    void int64(std::int64_t value) { append(&value, 8); }
    void float64(double value) { append(&value, 8); }
    void float32(float value) { append(&value, 4); }

    // x86-64 is little-endian, the blobs' byte order.
    void append(const void* value, std::size_t size)
    {
        const auto* bytes = static_cast<const unsigned char*>(value);
        data.insert(data.end(), bytes, bytes + size);
    }

    // Replaces eight bytes in place, so later offsets stay as they were; position + 8 must not
    // exceed data.size().
    void overwriteInt64(std::size_t position, std::int64_t value) { std::memcpy(data.data() + position, &value, 8); }

    std::vector<unsigned char> data;
};

// Both responses of a record must hold exactly length samples: the loops write what the vectors
// contain, while the header announces length.
inline Blob setBlob(const std::vector<Record>& records, std::int64_t length)
{
    Blob blob;
    blob.int64(static_cast<std::int64_t>(records.size()));
    // The stride between records: 24 bytes for the index and two angles, then two ears of
    // four-byte samples. A length of 64 gives 536, so six records and the 24-byte header take 3240
    // bytes.
    blob.int64(24 + 8 * length);
    blob.int64(length);
    for (std::size_t i = 0; i < records.size(); ++i)
    {
        blob.int64(static_cast<std::int64_t>(i));
        blob.float64(records[i].azimuth);
        blob.float64(records[i].elevation);
        for (const float sample : records[i].left)
            blob.float32(sample);
        for (const float sample : records[i].right)
            blob.float32(sample);
    }
    return blob;
}

using Direction = std::array<double, 3>;

inline Direction directionOf(double azimuth, double elevation)
{
    return {std::sin(azimuth) * std::cos(elevation), std::cos(azimuth) * std::cos(elevation), std::sin(elevation)};
}

inline Direction cross(const Direction& a, const Direction& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

inline double dot(const Direction& a, const Direction& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The nine doubles of a triangle are the inverse of the matrix with its vertices as columns, so
// their product with a direction gives the vertex coefficients. For zenith, front and left, (-1,
// 1, 1) gives (1, 1, 1).
inline Blob triangulationBlob(const std::vector<Direction>& directions,
                              const std::vector<std::array<std::int64_t, 3>>& triangles)
{
    Blob blob;
    blob.int64(static_cast<std::int64_t>(triangles.size()));
    for (const auto& t : triangles)
        for (const auto vertex : t)
            blob.int64(vertex);
    blob.int64(static_cast<std::int64_t>(triangles.size()));
    for (const auto& t : triangles)
    {
        const auto& a = directions[static_cast<std::size_t>(t[0])];
        const auto& b = directions[static_cast<std::size_t>(t[1])];
        const auto& c = directions[static_cast<std::size_t>(t[2])];
        // Zero when the three directions lie in one plane through the origin, so such a triangle
        // must not be passed.
        const double det = dot(a, cross(b, c));
        // A row times its own vertex gives det, and times the other two gives 0, so the rows must
        // keep the vertex order.
        for (const auto& row : {cross(b, c), cross(c, a), cross(a, b)})
            for (const double value : row)
                blob.float64(value / det);
    }
    return blob;
}

// An octahedron: the nadir, front, left, back and right on the horizon, the zenith, in ascending
// elevation. Record r's left response is a decaying run with sum-of-samples r + 1 and a first sample
// of 1 (its right response the same, negated); record 3 (the back) has a left response that sums to 0.
struct Octahedron
{
    static constexpr std::int64_t length = 64;

    Octahedron()
    {
        const double angles[6][2] = {{0.0, -pi / 2}, {0.0, 0.0},         {-pi / 2, 0.0},
                                     {-pi, 0.0},     {-3 * pi / 2, 0.0}, {0.0, pi / 2}};
        for (std::size_t r = 0; r < 6; ++r)
        {
            Record record{angles[r][0], angles[r][1], std::vector<float>(length), std::vector<float>(length)};
            for (std::int64_t i = 0; i < length; ++i)
            {
                const float decay = static_cast<float>(std::pow(0.9, static_cast<double>(i)));
                // The left run starts at r + 1 and sums to about 9.99 (r + 1), which tells the
                // records apart; the right run does not depend on r.
                record.left[static_cast<std::size_t>(i)] = decay * static_cast<float>(r + 1);
                record.right[static_cast<std::size_t>(i)] = -decay;
            }
            if (r == 3)
                for (std::int64_t i = 0; i < length; ++i)
                    record.left[static_cast<std::size_t>(i)] = i == 0 ? 1.0f : (i == 1 ? -1.0f : 0.0f);
            records.push_back(record);
            directions.push_back(directionOf(angles[r][0], angles[r][1]));
        }
        // Each face wound counter-clockwise seen from outside.
        triangles = {{0, 2, 1}, {0, 3, 2}, {0, 4, 3}, {0, 1, 4}, {5, 1, 2}, {5, 2, 3}, {5, 3, 4}, {5, 4, 1}};
        // The blobs copy the finished vectors, so later changes to records or triangles do not
        // reach them.
        set = setBlob(records, length);
        triangulation = triangulationBlob(directions, triangles);
    }

    std::vector<Record> records;
    std::vector<Direction> directions;
    std::vector<std::array<std::int64_t, 3>> triangles;
    Blob set, triangulation;
};
} // namespace hrtf_test
