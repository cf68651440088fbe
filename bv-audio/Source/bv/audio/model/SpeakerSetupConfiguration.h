#pragma once

#include "bv/audio/SpeakerPosition.h"
#include "bv/audio/audio_formats/ChannelLayout.h"
#include "bv/audio/model/SpeakerConfiguration.h"
#include "bv/core/io/Serializable.h"

#include <cstdint>
#include <string>
#include <vector>

namespace bv::audio::model
{
// A loudspeaker setup for vector-base amplitude panning: the main speakers that take part in
// panning, the LFE speakers, and what update() derives from the main speakers: virtual speakers
// that close the sphere at an open pole, the triangles of the speakers' convex hull, each
// triangle's inverse basis and how each virtual speaker's share is handed on to the main speakers.
//
// The derived tables are valid after update() (which setChannelLayout and deserialize end with)
// until the main speakers change again; with three main speakers or fewer they are empty. Every
// derived number is finite: a degenerate triangle has an all-zero inverse basis.
//
// Threads: a value. Built on the message thread (it allocates); afterwards it is only read, and
// reading from any thread is safe while nobody writes. Used with double only.
template <typename T> class SpeakerSetupConfiguration : public core::io::Serializable
{
public:
    using Speaker = SpeakerConfiguration<T>;

    SpeakerSetupConfiguration() = default;
    SpeakerSetupConfiguration(const SpeakerSetupConfiguration&) = default;
    SpeakerSetupConfiguration& operator=(const SpeakerSetupConfiguration&) = default;
    SpeakerSetupConfiguration(SpeakerSetupConfiguration&&) noexcept = default;
    SpeakerSetupConfiguration& operator=(SpeakerSetupConfiguration&&) noexcept = default;
    ~SpeakerSetupConfiguration() override = default;

    // Rebuilds the whole setup for a catalogue layout (1-318, 409): its name, its non-LFE channels
    // in the catalogue's own order as main speakers with their long channel names, its LFE channels
    // as LFE speakers, then update(). An ambisonic layout fails with "Unsupported audio format"
    // after the setup has been emptied and named.
    void setChannelLayout(ChannelLayout layout);

    // Appends a main speaker; the tables are not rebuilt until update().
    void addMainSpeaker(const SpeakerPosition& position, const std::string& description);

    void update();

    // Version 2: "description", then the object vectors "main_speakers" and "lfe_speakers". The
    // virtual speakers and the derived tables are recomputed after reading, never stored.
    void serialize(const core::io::SerializationContext& context, core::io::SerializedNode& node) const override;
    // Reads versions 2 and 1 (the earlier "setupDescription", "_mainSpeakers", "_lfeSpeakers" form).
    void deserialize(const core::io::SerializationContext& context, core::io::SerializedNode& node) override;

    const std::string& getDescription() const noexcept { return description; }
    const std::vector<Speaker>& getMainSpeakers() const noexcept { return mainSpeakers; }
    // For callers that add speakers themselves and then call update().
    std::vector<Speaker>& getMainSpeakers() noexcept { return mainSpeakers; }
    const std::vector<Speaker>& getLfeSpeakers() const noexcept { return lfeSpeakers; }
    const std::vector<Speaker>& getVirtualSpeakers() const noexcept { return virtualSpeakers; }

    // Row r holds one weight per main speaker for virtual speaker r (row-major); each row has unit
    // power.
    const std::vector<T>& getVirtualWeights() const noexcept { return virtualWeights; }
    // Nine per triangle, three rows: row k dotted with a direction gives the weight of vertex k.
    const std::vector<T>& getInverseBases() const noexcept { return inverseBases; }
    // Three vertex indices per triangle: below the main speaker count a main speaker, from it on
    // the virtual speakers in their order.
    const std::vector<std::uint64_t>& getTriangles() const noexcept { return triangles; }
    // x, y, z of every main speaker, then of every virtual speaker.
    const std::vector<T>& getDirections() const noexcept { return directions; }
    std::size_t getTriangleCount() const noexcept { return triangles.size() / 3; }

private:
    void clearDerived();
    void addVirtualSpeakers();
    void triangulate();
    void computeVirtualWeights();
    const Speaker& speakerOfVertex(std::uint64_t vertex) const;
    void readVersion1(const core::io::SerializationContext& context, core::io::SerializedNode& node);

    std::string description;
    std::vector<Speaker> mainSpeakers;
    std::vector<Speaker> lfeSpeakers;
    std::vector<Speaker> virtualSpeakers;
    std::vector<T> virtualWeights;
    std::vector<T> inverseBases;
    std::vector<std::uint64_t> triangles;
    std::vector<T> directions;
};

extern template class SpeakerSetupConfiguration<double>;
} // namespace bv::audio::model
