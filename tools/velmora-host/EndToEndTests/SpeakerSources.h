#pragma once

// Sources at an output format's speaker positions, given by the speakers of other formats that stand
// exactly there: a dry pass pans each input speaker's direction over the output's speakers, so a tone
// on such an input channel must leave on the one output channel of the speaker at its position.

#include "bv/host/FormatCatalogue.h"
#include "bv/plugin/audio/render/RenderFormat.h"
#include "bv/plugin/audio/render/RenderFormatTables.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace bv::host::test
{
// A speaker of a format: its channel in the format's own order, its label and its direction in the
// speaker table (degrees, azimuth negative to the left).
struct PlacedSpeaker
{
    int channel = 0;
    std::string label;
    double azimuth = 0.0;
    double elevation = 0.0;
};

// The format's speakers other than the LFE channels, in the format's own order.
inline std::vector<PlacedSpeaker> placedSpeakersOf(plugin::audio::render::RenderFormat format)
{
    const auto labels = plugin::audio::render::getHostChannelLabels(format);
    const auto positions = plugin::audio::render::getSpeakerPositions(format);
    std::vector<PlacedSpeaker> speakers;
    std::size_t position = 0;
    for (std::size_t channel = 0; channel < labels.size(); ++channel)
        if (labels[channel].rfind("LFE", 0) != 0 && position < positions.size())
        {
            speakers.push_back({static_cast<int>(channel), labels[channel],
                                juce::radiansToDegrees(positions[position].azimuth),
                                juce::radiansToDegrees(positions[position].elevation)});
            ++position;
        }
    return speakers;
}

// The angle between two directions, in degrees.
inline double degreesBetween(double azimuthA, double elevationA, double azimuthB, double elevationB)
{
    const auto toVector = [](double azimuth, double elevation)
    {
        const auto az = juce::degreesToRadians(azimuth), el = juce::degreesToRadians(elevation);
        return std::array<double, 3>{std::cos(el) * std::cos(az), std::cos(el) * std::sin(az), std::sin(el)};
    };
    const auto a = toVector(azimuthA, elevationA), b = toVector(azimuthB, elevationB);
    const auto dot = std::clamp(a[0] * b[0] + a[1] * b[1] + a[2] * b[2], -1.0, 1.0);
    return juce::radiansToDegrees(std::acos(dot));
}

// One input format and which of its channels stand at which output speaker.
struct SpeakerSource
{
    const OutputFormat* input = nullptr;
    struct Pair
    {
        int inputChannel = 0;
        PlacedSpeaker speaker; // the output's
    };
    std::vector<Pair> pairs;
};

// Input formats with speakers (other than the output's own) that between them stand at as many of
// the output's speakers as any do, taken greedily, the one covering most first; `uncovered` counts
// the output's speakers no other format has.
inline std::vector<SpeakerSource> sourcesAtSpeakersOf(plugin::audio::render::RenderFormat output, int& uncovered)
{
    const auto targets = placedSpeakersOf(output);
    std::vector<bool> covered(targets.size(), false);
    std::vector<SpeakerSource> sources;
    for (;;)
    {
        SpeakerSource best;
        for (const auto& input : FormatCatalogue::inputFormats())
        {
            if (!plugin::audio::render::isSpeakerLayout(input.format) || input.format == output)
                continue;
            SpeakerSource candidate{&input, {}};
            std::vector<bool> taken = covered;
            for (const auto& speaker : placedSpeakersOf(input.format))
                for (std::size_t t = 0; t < targets.size(); ++t)
                    if (!taken[t] && degreesBetween(speaker.azimuth, speaker.elevation, targets[t].azimuth,
                                                    targets[t].elevation) < 0.01)
                    {
                        taken[t] = true;
                        candidate.pairs.push_back({speaker.channel, targets[t]});
                        break;
                    }
            if (candidate.pairs.size() > best.pairs.size())
                best = candidate;
        }
        if (best.pairs.empty())
            break;
        for (const auto& pair : best.pairs)
            for (std::size_t t = 0; t < targets.size(); ++t)
                if (targets[t].channel == pair.speaker.channel)
                    covered[t] = true;
        sources.push_back(best);
    }
    uncovered = static_cast<int>(std::count(covered.begin(), covered.end(), false));
    return sources;
}
} // namespace bv::host::test
