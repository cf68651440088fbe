#pragma once

#include "bv/core/ui/Color.h"
#include "bv/core/ui/Point2D.h"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace bv::gui::base
{
// One colour of a gradient and the proportion 0..1 along it at which the colour is reached.
struct GradientStop
{
    core::ui::Color color;
    float position = 0.0f;
};

// A fill of up to seven colour stops. With an angle it is laid across each shape's bounding box as
// the shape is drawn; with two points it stays where the points are, whatever the shape.
struct Gradient
{
    static constexpr std::int64_t maxStops = 7;

    // The stops only; the caller sets the other fields.
    Gradient() = default;
    explicit Gradient(const std::vector<GradientStop>& stops);
    // A linear gradient at an angle in degrees.
    Gradient(const std::vector<GradientStop>& stops, double angleDegrees, double alphaFactor);
    // A radial gradient centred on start whose radius reaches end.
    Gradient(const std::vector<GradientStop>& stops, const core::ui::Point2D& startPoint,
             const core::ui::Point2D& endPoint, double alphaFactor);

    // A stop added to a full gradient is ignored.
    void addStop(const GradientStop& stop);
    // Nothing unless start is given; else both points are stored.
    void setPoints(const std::optional<core::ui::Point2D>& startPoint, const core::ui::Point2D& endPoint);
    std::optional<std::pair<core::ui::Point2D, core::ui::Point2D>> points() const;

    std::int64_t stopCount = 0;
    std::array<core::ui::Color, maxStops> stopColors;
    std::array<float, maxStops> stopPositions{};
    std::optional<double> angle;
    std::optional<core::ui::Point2D> start;
    std::optional<core::ui::Point2D> end;
    bool dimByTheme = false;
    // Applied to every stop's alpha, 0..1.
    double alpha = 1.0;
    bool radial = false;
};
} // namespace bv::gui::base
