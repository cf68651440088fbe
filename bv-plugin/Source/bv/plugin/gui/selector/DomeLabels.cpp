/*
 * Places the speakers of a render format around a dome seen from above and paints them as lines,
 * dots and labels. The layout step does the trigonometry and stores pixel positions; drawing reads
 * them back up to laidOutSpeakers. A changed format or a new scale runs the layout again, which
 * ends in a repaint. Formats that cannot be shown leave the count at 0, so nothing is painted.
 */
#include "bv/plugin/gui/selector/DomeLabels.h"

#include "bv/gui/base/GraphicsContext.h"
#include "bv/plugin/audio/render/RenderFormatTables.h"

#include <algorithm>
#include <cmath>

namespace bv::plugin::gui::selector
{
namespace
{
using audio::render::RenderFormat;

constexpr double degree = 3.14159265358979323846 / 180.0;

// The two-channel formats all play over the +/-30 degree pair, so that is what they show.
RenderFormat shownFormatFor(RenderFormat format)
{
    const auto value = static_cast<int>(format);
    // Relies on the enumerators from Stereo to Binaural standing together: a format inserted
    // between them would be shown as StereoVBAP too.
    if (value >= static_cast<int>(RenderFormat::Stereo) && value <= static_cast<int>(RenderFormat::Binaural))
        return RenderFormat::StereoVBAP;
    return format;
}
} // namespace

DomeLabels::DomeLabels(RenderFormat format, double radius, Options options)
    : layers(options), domeRadius(radius), shownFormat(shownFormatFor(format)),
      lineColour(options.showLines ? core::ui::Color(0.5, 0.5, 0.5, 0.15) : core::ui::Color(0.0, 0.0, 0.0, 1.0)),
      dotColour(options.showSpeakers ? core::ui::Color(0.8, 0.8, 212.0 / 255.0, 0.5)
                                     : core::ui::Color(0.0, 0.0, 0.0, 1.0))
{
    // Vectors are sized only for the chosen layers, and layout and draw index them under the same
    // flags, so the layers must stay as constructed.
    if (layers.showLabels)
        labelList.resize(maximumSpeakers);
    if (layers.showSpeakers)
    {
        points.resize(maximumSpeakers);
        speakerAlphas.assign(maximumSpeakers, 0.5);
    }
    if (layers.showLines)
        lineVectors.resize(maximumSpeakers);
    setDrawsBackground(false);
    setPassesMouseToParent(true);
    layout();
}

DomeLabels::~DomeLabels() = default;

void DomeLabels::setFormat(RenderFormat newFormat)
{
    // Compared after the mapping, so a switch between two two-channel formats costs no layout.
    const auto format = shownFormatFor(newFormat);
    if (format == shownFormat)
        return;
    shownFormat = format;
    layout();
}

void DomeLabels::setDotSize(double size)
{
    dotSize = size;
}

void DomeLabels::applyScale(double factor)
{
    // The frame comes first because the centre is read from it: 200 units wide at factor 1.5 gives
    // 300 pixels and centreX 150.
    setFrame(unscaledFrame() * factor);
    layoutScale = factor;
    centreX = frame().width / 2.0;
    centreY = frame().height / 2.0;
    layout();
}

void DomeLabels::layout()
{
    // Cleared before the early return, so an ambisonic or invalid format hides the entries left
    // from the previous one.
    laidOutSpeakers = 0;
    if (audio::render::isAmbisonic(shownFormat) || !audio::render::isValidRenderFormat(shownFormat))
    {
        repaint();
        return;
    }

    // The positions leave the LFE channels out and the labels list every channel: the labels are
    // matched to the speakers by skipping the LFE channels, and only as far as both tables reach.
    const auto positions = audio::render::getSpeakerPositions(shownFormat);
    const auto& channelLabels = audio::render::getChannelLabels(shownFormat);
    std::vector<const std::string*> speakerLabels;
    for (std::size_t channel = 0; channel < channelLabels.size(); ++channel)
        if (!audio::render::isLfeChannel(shownFormat, static_cast<std::int64_t>(channel)))
            speakerLabels.push_back(&channelLabels[channel]);
    const std::size_t count = std::min({positions.size(), speakerLabels.size(), maximumSpeakers});

    const double s = layoutScale;
    const double r = domeRadius * s;
    for (std::size_t i = 0; i < count; ++i)
    {
        const double azimuth = positions[i].azimuth;
        const double elevation = positions[i].elevation;
        if (layers.showSpeakers)
        {
            // Speakers on the horizon stand just outside the rim, where the dome leaves them room.
            const double distance = elevation == 0.0 ? (domeRadius + 7.0) * s : r * std::cos(elevation);
            // With radius 100, scale 1 and a horizon speaker at 30 degrees, distance is 107 and
            // the dot lies 53.5 right of the centre and 92.7 above it.
            points[i] = {centreX + distance * std::sin(azimuth), centreY - distance * std::cos(azimuth)};
        }
        // Relative to the centre, unlike the points, and of full radius whatever the elevation;
        // draw adds the centre.
        if (layers.showLines)
            lineVectors[i] = {r * std::sin(azimuth), -r * std::cos(azimuth)};
        if (layers.showLabels)
        {
            auto& label = labelList[i];
            label.setText(*speakerLabels[i]);
            label.setFont({fontSize * s, fontType});
            label.setColor({0.5, 0.5, 0.5, 0.5});
            label.setHorizontalAlignment(1);
            label.setVerticalAlignment(1);
            // The tilt pulls the label inwards from its dot. With r = 100, a horizon label sits at
            // 100 * cos(20) = 94.0, one at 30 degrees elevation at cos(35), 81.9, and one at -30
            // at cos(-42), 74.3.
            const double tilt = elevation == 0.0 ? 20.0 * degree : (elevation > 0.0 ? 5.0 : -12.0) * degree;
            const double distance = r * std::cos(tilt + elevation);
            // Turned 4 degrees further from straight up, so the text stands beside its line: 30
            // becomes 34, -30 becomes -34, and 0 goes to 4.
            const double labelAzimuth = azimuth >= 0.0 ? azimuth + 4.0 * degree : azimuth - 4.0 * degree;
            const double side = 20.0 * s;
            label.setBox({centreX + distance * std::sin(labelAzimuth) - side / 2.0,
                          centreY - distance * std::cos(labelAzimuth) - side / 2.0, side, side});
        }
    }
    laidOutSpeakers = count;
    repaint();
}

void DomeLabels::draw(bv::gui::base::GraphicsContext& context)
{
    const double s = layoutScale;
    // Lines go first, so that dots and then labels are painted over them.
    if (layers.showLines)
    {
        context.setColor(lineColour);
        for (std::size_t i = 0; i < laidOutSpeakers; ++i)
            context.drawLine(float(centreX), float(centreY), float(centreX + lineVectors[i].x),
                             float(centreY + lineVectors[i].y), float(1.5 * s));
    }
    if (layers.showSpeakers)
    {
        const double diameter = dotSize * s;
        for (std::size_t i = 0; i < laidOutSpeakers; ++i)
        {
            context.setColor(dotColour.withAlpha(speakerAlphas[i]));
            context.fillEllipse({points[i].x - diameter / 2.0, points[i].y - diameter / 2.0, diameter, diameter});
        }
    }
    if (layers.showLabels)
        for (std::size_t i = 0; i < laidOutSpeakers; ++i)
            context.drawText(labelList[i].text(), labelList[i], labelList[i].box());
}
} // namespace bv::plugin::gui::selector
