#pragma once

#include "bv/core/io/Serializable.h"

namespace bv::core::math
{
// Radius, then azimuth and elevation in radians. Azimuth 0 points along +y (ahead) and grows towards
// +x (right), in (-pi, pi]; elevation is the angle above the x-y plane, positive towards +z (up).
struct SphericalCoordinates
{
    double radius = 0.0;
    double azimuth = 0.0;
    double elevation = 0.0;
};

// A direction or position in the listener's frame: +y ahead, +x right, +z up. Used with double only.
template <typename T> class Vector3DType : public io::Serializable
{
public:
    Vector3DType() = default;
    Vector3DType(T xValue, T yValue, T zValue) : x(xValue), y(yValue), z(zValue) {}
    Vector3DType(const Vector3DType&) = default;
    Vector3DType& operator=(const Vector3DType&) = default;
    ~Vector3DType() override = default;

    SphericalCoordinates toSpherical() const;
    // The zero vector stays the zero vector.
    Vector3DType normalized() const;

    // Keys "x", "y", "z" as doubles; no version entry.
    void serialize(const io::SerializationContext& context, io::SerializedNode& node) const override;
    void deserialize(const io::SerializationContext& context, io::SerializedNode& node) override;

    T x = 0;
    T y = 0;
    T z = 0;
};

extern template class Vector3DType<double>;
} // namespace bv::core::math
