/*
 * Converts a vector to spherical angles, scales it to unit length, and stores or restores its
 * components as doubles. The zero vector gets its own branch in both calculations, since it has no
 * direction.
 */
#include "bv/core/math/Vector3DType.h"

#include "bv/core/io/Serialization.h"

#include <cmath>

namespace bv::core::math
{
namespace
{
constexpr double pi = 3.14159265358979323846;
} // namespace

template <typename T> SphericalCoordinates Vector3DType<T>::toSpherical() const
{
    const double dx = static_cast<double>(x);
    const double dy = static_cast<double>(y);
    const double dz = static_cast<double>(z);
    SphericalCoordinates result;
    result.radius = std::sqrt(dx * dx + dy * dy + dz * dz);
    result.elevation = std::atan2(dz, std::sqrt(dx * dx + dy * dy));
    // Without this return the zero vector would get azimuth pi/2, because atan2(0, 0) is 0.
    if (result.radius == 0.0)
        return result;
    // pi/2 - atan2 lies in [-pi/2, 3pi/2]; everything above pi belongs to the negative side.
    double azimuth = pi / 2.0 - std::atan2(dy, dx);
    // For (-1, -1, 0) atan2 gives -3pi/4, so the azimuth is 5pi/4 and wraps to -3pi/4. Straight
    // behind, (0, -1, 0), gives pi and stays.
    if (azimuth > pi)
        azimuth -= 2.0 * pi;
    result.azimuth = azimuth;
    return result;
}

template <typename T> Vector3DType<T> Vector3DType<T>::normalized() const
{
    if (x == 0 && y == 0 && z == 0)
        return {};
    const T length = static_cast<T>(std::sqrt(x * x + y * y + z * z));
    return {x / length, y / length, z / length};
}

template <typename T> void Vector3DType<T>::serialize(const io::SerializationContext&, io::SerializedNode& node) const
{
    io::writeValue(node, static_cast<double>(x), "x");
    io::writeValue(node, static_cast<double>(y), "y");
    io::writeValue(node, static_cast<double>(z), "z");
}

template <typename T> void Vector3DType<T>::deserialize(const io::SerializationContext&, io::SerializedNode& node)
{
    double values[3] = {static_cast<double>(x), static_cast<double>(y), static_cast<double>(z)};
    // The chain stops at the first read that fails; the components after it keep their current
    // values, which were loaded into the array above.
    io::readValue(node, values[0], "x") && io::readValue(node, values[1], "y") && io::readValue(node, values[2], "z");
    x = static_cast<T>(values[0]);
    y = static_cast<T>(values[1]);
    z = static_cast<T>(values[2]);
}

template class Vector3DType<double>;
} // namespace bv::core::math
