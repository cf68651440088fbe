/*
 * Turns a loudspeaker's azimuth and elevation into a direction vector and moves the whole value to
 * and from a serialized node. The constructors alone run computeDirection, so an angle or radius
 * changed later leaves x, y and z as they were. Loading likewise takes all three from the node.
 */
#include "bv/audio/model/SpeakerConfiguration.h"

#include "bv/core/io/Serialization.h"

#include <cmath>
#include <utility>

namespace bv::audio::model
{
namespace
{
constexpr double halfPi = 1.5707963267948966;
} // namespace

template <typename T> SpeakerConfiguration<T>::SpeakerConfiguration()
{
    computeDirection();
}

template <typename T>
SpeakerConfiguration<T>::SpeakerConfiguration(T newAzimuth, T newElevation, std::string description)
    : azimuth(newAzimuth), elevation(newElevation), channelDescription(std::move(description))
{
    computeDirection();
}

template <typename T>
SpeakerConfiguration<T>::SpeakerConfiguration(const SpeakerPosition& position, std::string description)
    : SpeakerConfiguration(static_cast<T>(position.azimuth), static_cast<T>(position.elevation), std::move(description))
{
}

// Subtracting the azimuth from a quarter turn makes it an angle measured from +x: azimuth pi/2
// gives cos(0) = 1 for x and sin(0) = 0 for y. Straight ahead, y is 1 while x comes out near
// 6e-17, not exactly 0.
template <typename T> void SpeakerConfiguration<T>::computeDirection()
{
    // The order of operations is part of the stored values: keep it.
    const T horizontal = std::cos(elevation) * radius;
    x = std::cos(static_cast<T>(halfPi) - azimuth) * horizontal;
    y = std::sin(static_cast<T>(halfPi) - azimuth) * horizontal;
    z = std::sin(elevation) * radius;
}

template <typename T>
void SpeakerConfiguration<T>::serialize(const core::io::SerializationContext&, core::io::SerializedNode& node) const
{
    node.setVersion(1);
    node.writeString("channelDescription", 0, channelDescription);
    for (const auto& [value, key] :
         {std::pair{lfeAttenuation, "lfeAttenuation"}, std::pair{lfeCutFrequency, "lfeCutFrequency"},
          std::pair{azimuth, "_azimuth"}, std::pair{elevation, "_elevation"}, std::pair{radius, "_radius"},
          std::pair{x, "_x"}, std::pair{y, "_y"}, std::pair{z, "_z"}})
        core::io::writeValue(node, static_cast<double>(value), key);
}

template <typename T>
void SpeakerConfiguration<T>::deserialize(const core::io::SerializationContext&, core::io::SerializedNode& node)
{
    node.readString(channelDescription, "channelDescription", 0);
    if (node.hasError())
        return;

    for (const auto& [field, key] :
         {std::pair{&lfeAttenuation, "lfeAttenuation"}, std::pair{&lfeCutFrequency, "lfeCutFrequency"},
          std::pair{&azimuth, "_azimuth"}, std::pair{&elevation, "_elevation"}, std::pair{&radius, "_radius"},
          std::pair{&x, "_x"}, std::pair{&y, "_y"}, std::pair{&z, "_z"}})
    {
        // A failed read ends the loop at once: fields listed earlier already hold the node's
        // values, later ones keep what they had.
        double value = 0.0;
        if (!core::io::readValue(node, value, key))
            return;
        *field = static_cast<T>(value);
    }
}

// The member definitions live in this source file, so the header's extern template depends on this
// instantiation, and another T would not link.
template class SpeakerConfiguration<double>;
} // namespace bv::audio::model
