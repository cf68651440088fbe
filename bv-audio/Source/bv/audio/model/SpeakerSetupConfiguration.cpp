/*
 * Keeps a set of speakers and derives from it the tables for panning over triangles: directions,
 * triangles, an inverse matrix per triangle and the weights that spread a virtual pole over real
 * speakers. Speakers come from a channel layout, from single additions or from a serialized node.
 * The update step then rebuilds every table in a fixed order, since each stage reads what the one
 * before it appended. Vertex numbers tie the tables together: main speakers come first, virtual
 * ones after them. LFE speakers are stored but take no part in the geometry.
 */
#include "bv/audio/model/SpeakerSetupConfiguration.h"

#include "bv/audio/audio_formats/AudioFormats.h"
#include "bv/audio/converters/MultichannelSpatializer.h"
#include "bv/audio/model/SpeakerHull.h"
#include "bv/core/io/Serialization.h"
#include "bv/core/math/Vector3DType.h"

#include <algorithm>
#include <cmath>

namespace bv::audio::model
{
namespace
{
// The default constructor leaves the speaker pointing ahead, so all three coordinates are
// overwritten. Setting them directly gives x and y as exact zeros, where a cosine of pi/2 would
// leave a tiny remainder; the angles are then taken from the same vector.
template <typename Speaker> Speaker makePole(double zSign)
{
    Speaker pole;
    pole.x = 0;
    pole.y = 0;
    pole.z = zSign;
    const auto spherical = core::math::Vector3DType<double>(0.0, 0.0, zSign).toSpherical();
    pole.radius = spherical.radius;
    pole.azimuth = spherical.azimuth;
    pole.elevation = spherical.elevation;
    return pole;
}

template <typename Speaker> double distanceBetween(const Speaker& a, const Speaker& b)
{
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    const double dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Speakers of the earlier layout: key + ".count", then one child per speaker under key at its index.
// The count is believed only as far as the node holds children to back it, and reading stops at the
// first speaker that fails, so a damaged or crafted node can neither allocate without bound nor
// append speakers made of nothing.
template <typename Speaker>
void readVersion1Speakers(core::io::SerializedNode& node, const core::io::SerializationContext& context,
                          std::vector<Speaker>& destination, const std::string& key)
{
    if (node.hasError())
        return;
    std::uint64_t count = 0;
    if (!core::io::readValue(node, count, key + ".count"))
        return;

    std::uint64_t childrenPresent = 0;
    for (const auto& entry : node.getEntries())
        if (entry.getName() == key)
            ++childrenPresent;

    // With a stored count of 1000 and three children, three speakers are read and kept, and the
    // check after the loop marks the node as failed.
    const auto speakersToRead = std::min(count, childrenPresent);
    for (std::uint64_t i = 0; i < speakersToRead; ++i)
    {
        const auto child = node.readChild(key, i);
        if (child == nullptr)
        {
            node.setError();
            return;
        }
        Speaker speaker;
        speaker.deserialize(context, *child);
        destination.push_back(std::move(speaker));
        if (child->hasError())
        {
            node.setError();
            return;
        }
    }
    if (count > childrenPresent)
        node.setError();
}
} // namespace

// The later stages append to these vectors, so skipping this before a rebuild would leave old rows
// in front and break the vertex numbering.
template <typename T> void SpeakerSetupConfiguration<T>::clearDerived()
{
    virtualSpeakers.clear();
    virtualWeights.clear();
    inverseBases.clear();
    triangles.clear();
    directions.clear();
}

template <typename T> void SpeakerSetupConfiguration<T>::setChannelLayout(ChannelLayout layout)
{
    clearDerived();
    mainSpeakers.clear();
    lfeSpeakers.clear();
    description = std::string(getLayoutName(layout));

    const bool withLfe = hasLfe(layout);
    // The SMPTE order chosen here must match the one passed to getLfeChannelIndices below, because
    // those indices select from the positions and names built for this format.
    const AudioFormat format{
        layout, MultichannelSettings{MultichannelOrder::Smpte, withLfe ? LfeMode::Discrete : LfeMode::Drop}};
    const converters::MultichannelSpatializer spatializer(format);
    const auto& positions = spatializer.getSpeakerPositions();
    const auto names = getChannelNames(format);

    const auto addSpeakers = [&](const std::vector<std::uint64_t>& channels, std::vector<Speaker>& destination)
    {
        // An index beyond either table is skipped, so the setup may end up with fewer speakers
        // than the index list has entries.
        for (const auto channel : channels)
            if (channel < positions.size() && channel < names.size())
                destination.emplace_back(positions[channel], names[channel].longName);
    };
    addSpeakers(getMainChannelIndices(layout), mainSpeakers);
    if (withLfe)
        addSpeakers(getLfeChannelIndices(layout, MultichannelOrder::Smpte), lfeSpeakers);

    update();
}

// Does not rebuild anything: the derived tables describe the earlier set until update() runs, so
// several speakers can be added before a single call. The vertex numbers of the virtual speakers
// also shift with each addition.
template <typename T>
void SpeakerSetupConfiguration<T>::addMainSpeaker(const SpeakerPosition& position, const std::string& newDescription)
{
    mainSpeakers.emplace_back(position, newDescription);
}

template <typename T> void SpeakerSetupConfiguration<T>::update()
{
    clearDerived();
    // With three main speakers or fewer, all derived tables stay empty, the virtual poles
    // included; the fourth is the first to produce triangles.
    if (mainSpeakers.size() <= 3)
        return;
    addVirtualSpeakers();
    triangulate();
    computeVirtualWeights();
}

// Adds a pole on each side of the horizontal plane that has no main speaker. A ring at elevation 0
// has z = 0 throughout and gets both, without which its points would lie in one plane and enclose
// no volume; adding one raised speaker leaves only the lower pole. The upper pole is pushed first,
// so it takes the lower vertex number.
template <typename T> void SpeakerSetupConfiguration<T>::addVirtualSpeakers()
{
    bool anyAbove = false;
    bool anyBelow = false;
    for (const auto& speaker : mainSpeakers)
    {
        anyAbove = anyAbove || speaker.z > 0;
        anyBelow = anyBelow || speaker.z < 0;
    }
    if (!anyAbove)
        virtualSpeakers.push_back(makePole<Speaker>(1.0));
    if (!anyBelow)
        virtualSpeakers.push_back(makePole<Speaker>(-1.0));
}

// With five main speakers, vertex 4 is the last of them and vertex 5 is virtualSpeakers[0]. The
// vertex must be below the sum of both sizes, as no check is made.
template <typename T>
const typename SpeakerSetupConfiguration<T>::Speaker&
SpeakerSetupConfiguration<T>::speakerOfVertex(std::uint64_t vertex) const
{
    return vertex < mainSpeakers.size() ? mainSpeakers[vertex] : virtualSpeakers[vertex - mainSpeakers.size()];
}

template <typename T> void SpeakerSetupConfiguration<T>::triangulate()
{
    std::vector<core::math::Vector3DType<double>> points;
    points.reserve(mainSpeakers.size() + virtualSpeakers.size());
    // Main before virtual is the order speakerOfVertex relies on. Directions and hull points are
    // filled together, so a vertex number from the hull also finds its coordinates at three times
    // that index, even where the hull has left out a duplicate.
    for (const auto* speakers : {&mainSpeakers, &virtualSpeakers})
    {
        for (const auto& speaker : *speakers)
        {
            directions.insert(directions.end(), {speaker.x, speaker.y, speaker.z});
            points.emplace_back(speaker.x, speaker.y, speaker.z);
        }
    }

    SpeakerHull hull(points);
    hull.build();
    for (const auto& face : hull.getFaces())
        triangles.insert(triangles.end(), {face.i1, face.i2, face.i3});

    // Three indices per triangle times three makes nine entries each. The zeros are what a
    // triangle skipped below keeps, so its number still matches its block.
    inverseBases.assign(triangles.size() * 3, T{0});
    for (std::size_t t = 0; t < triangles.size() / 3; ++t)
    {
        const auto* a = &directions[3 * triangles[3 * t]];
        const auto* b = &directions[3 * triangles[3 * t + 1]];
        const auto* c = &directions[3 * triangles[3 * t + 2]];
        const T ax = a[0], ay = a[1], az = a[2];
        const T bx = b[0], by = b[1], bz = b[2];
        const T cx = c[0], cy = c[1], cz = c[2];

        const T det = ax * by * cz + bx * az * cy + bz * ay * cx - by * az * cx - bx * ay * cz - ax * bz * cy;
        // The determinant is 0 when the three directions lie in one plane with the origin; such a
        // basis has no inverse.
        if (det == 0)
            continue;
        const T r = 1 / det;
        // The rows are b x c, c x a and a x b, each divided by the determinant. Multiplying them
        // by a direction gives the factors for a, b and c that add up to it: the direction a
        // itself yields 1, 0, 0. Swapping rows would assign factors to the wrong vertices.
        const T entries[9] = {
            (by * cz - bz * cy) * r, (cx * bz - cz * bx) * r, (cy * bx - by * cx) * r,
            (az * cy - ay * cz) * r, (cz * ax - cx * az) * r, (cx * ay - cy * ax) * r,
            (bz * ay - az * by) * r, (az * bx - bz * ax) * r, (by * ax - ay * bx) * r,
        };
        // A basis too close to singular for its inverse to be finite is treated as singular, so
        // that no infinity or NaN can reach a panning gain.
        if (std::all_of(std::begin(entries), std::end(entries), [](T entry) { return std::isfinite(entry); }))
            std::copy(std::begin(entries), std::end(entries),
                      inverseBases.begin() + static_cast<std::ptrdiff_t>(9 * t));
    }
}

template <typename T> void SpeakerSetupConfiguration<T>::computeVirtualWeights()
{
    const auto mainCount = mainSpeakers.size();
    if (virtualSpeakers.empty())
        return;
    // One row per pole and one column per main speaker: two poles and five speakers give ten
    // values, the second row starting at index 5.
    virtualWeights.assign(virtualSpeakers.size() * mainCount, T{0});

    // Each main speaker sharing a triangle with the pole collects that triangle's area, and the
    // row is then scaled so that its squares sum to 1. If four equal triangles of area A surround
    // the pole, each neighbour collects 2A, the power is 16A², the scale 1/(4A) and each weight
    // 0.5.
    for (std::size_t r = 0; r < virtualSpeakers.size(); ++r)
    {
        const auto& pole = virtualSpeakers[r];
        const auto vertex = static_cast<std::uint64_t>(mainCount + r);
        auto* weights = &virtualWeights[r * mainCount];
        for (std::size_t t = 0; t < triangles.size() / 3; ++t)
        {
            const auto first = triangles[3 * t];
            const auto second = triangles[3 * t + 1];
            const auto third = triangles[3 * t + 2];
            if (first != vertex && second != vertex && third != vertex)
                continue;
            // Picks the two vertices that are not the pole, whichever of the three places the pole
            // holds: second and third, first and third, or first and second.
            const auto w = first == vertex ? second : first;
            const auto c = (first == vertex || second == vertex) ? third : second;

            // The three side lengths feed Heron's formula, with s as half the perimeter. Sides of
            // √2 each give a product of 0.75 and an area of about 0.866.
            const double l = distanceBetween(pole, speakerOfVertex(w));
            const double m = distanceBetween(pole, speakerOfVertex(c));
            const double o = distanceBetween(speakerOfVertex(w), speakerOfVertex(c));
            const double s = (m + l + o) * 0.5;
            // Rounding can take Heron's product of a flat triangle just below zero: its area is 0.
            const double product = (s - l) * s * (s - m) * (s - o);
            const double area = std::isfinite(product) && product > 0.0 ? std::sqrt(product) : 0.0;
            // The other pole can be a neighbour as well, but it has no column; its index would
            // fall outside this row.
            if (w < mainCount)
                weights[w] += static_cast<T>(area);
            if (c < mainCount)
                weights[c] += static_cast<T>(area);
        }

        double power = 0.0;
        for (std::size_t k = 0; k < mainCount; ++k)
            power += static_cast<double>(weights[k]) * static_cast<double>(weights[k]);
        // A pole without any main neighbour of non-zero area keeps a row of zeros.
        if (power > 0.0 && std::isfinite(power))
        {
            const double scale = std::sqrt(1.0 / power);
            for (std::size_t k = 0; k < mainCount; ++k)
                weights[k] = static_cast<T>(weights[k] * scale);
        }
    }
}

// Only the description and the speakers are written; the derived tables are left out because
// loading rebuilds them.
template <typename T>
void SpeakerSetupConfiguration<T>::serialize(const core::io::SerializationContext& context,
                                             core::io::SerializedNode& node) const
{
    node.setVersion(2);
    node.writeString("description", 0, description);
    core::io::writeObjectVector(node, context, mainSpeakers, "main_speakers");
    core::io::writeObjectVector(node, context, lfeSpeakers, "lfe_speakers");
}

template <typename T>
void SpeakerSetupConfiguration<T>::readVersion1(const core::io::SerializationContext& context,
                                                core::io::SerializedNode& node)
{
    node.readString(description, "setupDescription", 0);
    readVersion1Speakers(node, context, mainSpeakers, "_mainSpeakers");
    readVersion1Speakers(node, context, lfeSpeakers, "_lfeSpeakers");
}

template <typename T>
void SpeakerSetupConfiguration<T>::deserialize(const core::io::SerializationContext& context,
                                               core::io::SerializedNode& node)
{
    mainSpeakers.clear();
    lfeSpeakers.clear();
    switch (node.getVersion())
    {
    case 2:
        node.readString(description, "description", 0);
        core::io::readObjectVector(node, context, mainSpeakers, "main_speakers");
        core::io::readObjectVector(node, context, lfeSpeakers, "lfe_speakers");
        break;
    case 1:
        readVersion1(context, node);
        break;
    default:
        // A later layout cannot be read; say so rather than pass an empty setup off as loaded.
        node.setError();
        break;
    }
    // Runs after a failed read too, so the derived tables match whatever speakers were loaded and
    // nothing from the previous setup remains in them.
    update();
}

template class SpeakerSetupConfiguration<double>;
} // namespace bv::audio::model
