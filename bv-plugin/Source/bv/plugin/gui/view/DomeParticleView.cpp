/*
 * Projects voice positions onto a flat disc and paints them as dots over the dome picture. The
 * geometry is worked out once, when a position is set, and kept as a rectangle in view pixels;
 * drawing only reads it, and a change of scale multiplies it. The setters store their data without
 * asking for a repaint.
 */
#include "bv/plugin/gui/view/DomeParticleView.h"

#include "bv/gui/base/BuiltInPictures.h"
#include "bv/gui/base/GraphicsContext.h"

#include <cmath>

namespace bv::plugin::gui::view
{
namespace
{
constexpr double halfPi = 1.57079632679489661923;
constexpr double pi = 3.14159265358979323846;

// Into [-pi/2, pi/2]: past the zenith a voice comes down the other side.
double foldElevation(double elevation)
{
    if (elevation > halfPi)
        return pi - elevation;
    if (elevation < -halfPi)
        return -pi - elevation;
    return elevation;
}
} // namespace

DomeParticleView::DomeParticleView(std::size_t count, double radius, double baseDotSize)
    : background(bv::gui::base::Image::fromEmbedded(bv::gui::base::pictures::domeBackground)), domeRadius(radius),
      dotSize(baseDotSize), particleList(count)
{
    setDrawsBackground(false);
    setPassesMouseToParent(true);
}

DomeParticleView::~DomeParticleView() = default;

// With scale 1, radius 100 and dot size 10, a voice at distance 1, azimuth pi / 2 and elevation 0
// lands 100 pixels right of the centre, 10 pixels wide. At the zenith it sits on the centre, 11
// wide.
void DomeParticleView::setParticle(std::size_t index, const DomeParticle::Position& position)
{
    if (index >= particleList.size())
        return;
    if (!std::isfinite(position.distance) || !std::isfinite(position.azimuth) || !std::isfinite(position.elevation))
        return;
    auto& particle = particleList[index];
    if (particle.position == position)
        return;
    particle.position = position;

    const double s = scale();
    // Past the zenith the cosine is negative, which carries the dot to the opposite side of the
    // centre.
    const double horizontalRadius = std::cos(position.elevation) * s * domeRadius;
    const double offsetX = position.distance * horizontalRadius * std::sin(position.azimuth);
    const double offsetY = -position.distance * horizontalRadius * std::cos(position.azimuth);
    const double diameter =
        (std::sin(foldElevation(position.elevation)) * position.distance * dotElevationGain + dotSize) * s;
    particle.rect = {frame().width / 2.0 + offsetX - diameter / 2.0, frame().height / 2.0 + offsetY - diameter / 2.0,
                     diameter, diameter};
}

void DomeParticleView::setParticleColour(std::size_t index, const core::ui::Color& colour)
{
    if (index < particleList.size())
        particleList[index].colour = colour;
}

void DomeParticleView::setParticleVisible(std::size_t index, bool visible)
{
    if (index < particleList.size())
        particleList[index].visible = visible;
}

void DomeParticleView::draw(bv::gui::base::GraphicsContext& context)
{
    const core::ui::Rect2D whole{0.0, 0.0, frame().width, frame().height};
    context.drawImage(background, whole, {0.0, 0.0, double(background.width()), double(background.height())});
    for (const auto& particle : particleList)
    {
        // A hidden dot still gets its position and colour, so it can be shown again without being
        // placed anew.
        if (!particle.visible)
            continue;
        // Below the horizon a dot is always drawn at three-quarter opacity.
        context.setColor(particle.position.elevation >= 0.0 ? particle.colour : particle.colour.withAlpha(0.75));
        context.fillEllipse(particle.rect);
    }
}

void DomeParticleView::setScale(double newScale)
{
    // Read before the base stores the new scale, since the factor is the ratio of the two: from 1
    // to 1.5 it is 1.5. A previous scale of 0 gives no ratio, and the rectangles stay as they are.
    const double previous = scale();
    if (previous != 0.0)
    {
        const double factor = newScale / previous;
        for (auto& particle : particleList)
            particle.rect = particle.rect * factor;
    }
    View::setScale(newScale);
}
} // namespace bv::plugin::gui::view
