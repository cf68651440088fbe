// A moving source changes every speaker's gain by no more than its motion asks for: along the
// horizon, through both poles and across every triangle edge of a layout, the largest change of any
// speaker gain (any ambisonic channel) from one sample to the next stays within a bound that scales
// with the speed. A gain that jumps where the source passes from one triangle to the next, enters
// the area of a virtual vertex or crosses a pole is heard as a tick.
#include "bv/plugin/audio/render/AmbisonicsRenderer.h"
#include "bv/plugin/audio/render/MultichannelRenderer.h"
#include "bv/plugin/audio/render/RenderFormatTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <memory>
#include <vector>

using namespace bv::plugin::audio::render;

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double sampleRate = 48000.0;
constexpr int64_t blockSize = 256;

Vector3D scaled(const Vector3D& v, double factor)
{
    return {v.x * factor, v.y * factor, v.z * factor};
}

Vector3D cross(const Vector3D& a, const Vector3D& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double dot(const Vector3D& a, const Vector3D& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vector3D unit(const Vector3D& v)
{
    return scaled(v, 1.0 / std::sqrt(dot(v, v)));
}

// An arc of the great circle through start towards along (perpendicular unit vectors), from angle
// `from` to `to` (radians) at the given speed, one direction per sample at distance 1.
struct Arc
{
    Vector3D start;
    Vector3D along;
    double from = 0.0;
    double to = 0.0;
};

std::vector<Vector3D> samplesOf(const Arc& arc, double degreesPerSecond)
{
    const double step = degreesPerSecond * pi / 180.0 / sampleRate;
    std::vector<Vector3D> directions;
    for (double angle = arc.from; angle <= arc.to; angle += step)
    {
        const double c = std::cos(angle), s = std::sin(angle);
        directions.push_back(
            {arc.start.x * c + arc.along.x * s, arc.start.y * c + arc.along.y * s, arc.start.z * c + arc.along.z * s});
    }
    return directions;
}

// The largest change of any channel's gain from one sample to the next over the directions, a unit
// source rendered block by block (the renderer's own buffer: every speaker before any fold-down).
double largestStep(RendererInterface& renderer, RenderFormat format, const std::vector<Vector3D>& directions)
{
    const auto channels = static_cast<size_t>(getRenderFormatChannelCount(format, false));
    renderer.prepare(blockSize, static_cast<int64_t>(sampleRate), 1, channels);
    renderer.setFormat(format);
    const std::vector<double> source(blockSize, 1.0);
    std::vector<double> previous;
    double largest = 0.0;
    for (size_t start = 0; start < directions.size(); start += blockSize)
    {
        const size_t length = std::min<size_t>(blockSize, directions.size() - start);
        renderer.render(gsl::span<const double>(source.data(), length),
                        gsl::span<const Vector3D>(directions.data() + start, length), 0);
        const auto& buffer = dynamic_cast<const MultichannelRenderer*>(&renderer) != nullptr
                                 ? dynamic_cast<const MultichannelRenderer&>(renderer).getBuffer()
                                 : dynamic_cast<const AmbisonicsRenderer&>(renderer).getBuffer();
        previous.resize(buffer.getChannelCount(), NAN);
        for (size_t i = 0; i < length; ++i)
            for (size_t c = 0; c < buffer.getChannelCount(); ++c)
            {
                const double gain = buffer.getReadPointer(c)[i];
                if (!std::isnan(previous[c]))
                    largest = std::max(largest, std::abs(gain - previous[c]));
                previous[c] = gain;
            }
    }
    return largest;
}

// The paths of a layout: the whole horizon, the meridian through both poles, and for every edge of
// every triangle an arc of a degree across the edge's midpoint, perpendicular to it.
std::vector<Arc> pathsOver(const MultichannelRenderer::SpeakerSetup* setup)
{
    std::vector<Arc> arcs{{{0.0, 1.0, 0.0}, {1.0, 0.0, 0.0}, 0.0, 2.0 * pi},
                          {{0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}, 0.0, 2.0 * pi}};
    if (setup == nullptr)
        return arcs;
    const auto& points = setup->getDirections();
    const auto& triangles = setup->getTriangles();
    const auto point = [&](uint64_t p) { return unit({points[3 * p], points[3 * p + 1], points[3 * p + 2]}); };
    for (size_t t = 0; t + 3 <= triangles.size(); t += 3)
        for (size_t j = 0; j < 3; ++j)
        {
            const Vector3D a = point(triangles[t + j]);
            const Vector3D b = point(triangles[t + (j + 1) % 3]);
            const Vector3D middle = unit({a.x + b.x, a.y + b.y, a.z + b.z});
            const Vector3D across = unit(cross(middle, cross(a, b)));
            arcs.push_back({middle, across, -pi / 360.0, pi / 360.0});
        }
    return arcs;
}

// The largest step allowed at 45 and at 1000 deg/s. NHK 22.2's three speakers below the front
// span a narrow triangle (its lower edge crosses the front meridian 11 degrees below the centre one),
// across which plain amplitude panning brings the centre speaker in at about 8 per radian: a steep
// gain, not a jump, and the row holds it to that slope.
struct Case
{
    RenderFormat format;
    const char* name;
    double largestAllowedStep[2];
};

const Case cases[] = {
    {RenderFormat::StereoVBAP, "Stereo speaker pair", {1e-4, 2e-3}},
    {RenderFormat::M5_1, "5.1", {1e-4, 2e-3}},
    {RenderFormat::M7_1_4, "7.1.4", {1e-4, 2e-3}},
    {RenderFormat::M11_1, "Auro 11.1", {1e-4, 2e-3}},
    {RenderFormat::M22_2, "NHK 22.2", {1.5e-4, 3.3e-3}},
    {RenderFormat::AmbisonicsThirdOrder, "3rd-order ambisonics", {1e-4, 2e-3}},
};

const double speeds[] = {45.0, 1000.0}; // deg/s
} // namespace

TEST(SpeakerGainContinuity, NoSpeakerGainJumpsAlongTheHorizonThroughThePolesOrAcrossAnyEdge)
{
    for (const auto& c : cases)
    {
        std::unique_ptr<RendererInterface> renderer;
        const MultichannelRenderer::SpeakerSetup* setup = nullptr;
        if (getAmbisonicOrder(c.format) > 0)
            renderer = std::make_unique<AmbisonicsRenderer>();
        else
        {
            auto multichannel = std::make_unique<MultichannelRenderer>();
            setup = multichannel->getSpeakerSetup(c.format);
            renderer = std::move(multichannel);
        }
        double largest[2] = {0.0, 0.0};
        for (const auto& arc : pathsOver(setup))
        {
            double steps[2];
            for (size_t s = 0; s < 2; ++s)
            {
                steps[s] = largestStep(*renderer, c.format, samplesOf(arc, speeds[s]));
                largest[s] = std::max(largest[s], steps[s]);
            }
            SCOPED_TRACE(std::string(c.name) + ", path from (" + std::to_string(arc.start.x) + ", " +
                         std::to_string(arc.start.y) + ", " + std::to_string(arc.start.z) + ") towards (" +
                         std::to_string(arc.along.x) + ", " + std::to_string(arc.along.y) + ", " +
                         std::to_string(arc.along.z) + ")");
            EXPECT_LE(steps[0], c.largestAllowedStep[0]);
            EXPECT_LE(steps[1], c.largestAllowedStep[1]);
            // A gain that moves with the direction changes in proportion to the speed; a jump is as
            // large at any speed.
            EXPECT_GE(steps[1], 0.8 * speeds[1] / speeds[0] * steps[0]);
        }
        std::cout << c.name << ": largest step " << largest[0] << " at " << speeds[0] << " deg/s, " << largest[1]
                  << " at " << speeds[1] << " deg/s\n";
    }
}
