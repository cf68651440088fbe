/*
 * Builds gradients and keeps the two stop arrays and their count in step. The longer constructors
 * delegate to the one that takes only stops, then set either an angle or two points.
 */
#include "bv/gui/base/Gradient.h"

namespace bv::gui::base
{
Gradient::Gradient(const std::vector<GradientStop>& stops)
{
    for (const auto& stop : stops)
        addStop(stop);
}

Gradient::Gradient(const std::vector<GradientStop>& stops, double angleDegrees, double alphaFactor) : Gradient(stops)
{
    angle = angleDegrees;
    alpha = alphaFactor;
}

Gradient::Gradient(const std::vector<GradientStop>& stops, const core::ui::Point2D& startPoint,
                   const core::ui::Point2D& endPoint, double alphaFactor)
    : Gradient(stops)
{
    start = startPoint;
    end = endPoint;
    alpha = alphaFactor;
    radial = true;
}

void Gradient::addStop(const GradientStop& stop)
{
    // The check comes before the index is formed, so an eighth stop never writes past slot 6.
    if (stopCount >= maxStops)
        return;
    const auto index = static_cast<std::size_t>(stopCount);
    stopColors[index] = stop.color;
    stopPositions[index] = stop.position;
    ++stopCount;
}

void Gradient::setPoints(const std::optional<core::ui::Point2D>& startPoint, const core::ui::Point2D& endPoint)
{
    if (!startPoint)
        return;
    start = startPoint;
    end = endPoint;
}

std::optional<std::pair<core::ui::Point2D, core::ui::Point2D>> Gradient::points() const
{
    if (!start)
        return std::nullopt;
    // A start that was set directly, without an end, is paired with a default Point2D.
    return std::make_pair(*start, end.value_or(core::ui::Point2D()));
}
} // namespace bv::gui::base
