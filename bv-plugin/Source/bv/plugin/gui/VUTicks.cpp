/*
 * Draws the tick lines of a level meter directly from the view's current frame. No positions are
 * stored, so a new size or scale needs nothing recomputed beforehand.
 */
#include "bv/plugin/gui/VUTicks.h"

#include "bv/gui/base/GraphicsContext.h"

#include <cmath>

namespace bv::plugin::gui
{
const core::ui::Color VUTicks::tickColour{0.575, 0.575, 0.6, 0.5};

VUTicks::VUTicks()
{
    setDrawsBackground(false);
    setPassesMouseToParent(true);
}

VUTicks::~VUTicks() = default;

void VUTicks::setUnscaledFrame(const core::ui::Rect2D& newFrame)
{
    BaseView::setUnscaledFrame(newFrame);
    applyScale(scale());
}

void VUTicks::draw(bv::gui::base::GraphicsContext& context)
{
    if (isHidden())
        return;
    // The frame is in pixels here, so rounding happens after scaling. At scale 1 and height 150
    // the lines lie at 0.5, 38, 75, 113 and 149, each one unit thick.
    const double s = scale();
    const double width = frame().width;
    const double height = frame().height;
    // std::round takes halves away from zero, as the tick positions want.
    const double rows[] = {0.5 * s, std::round(0.25 * height), std::round(0.5 * height), std::round(0.75 * height),
                           height - s};
    context.setColor(tickColour);
    for (const double y : rows)
        context.drawAlignedLine(0.0f, static_cast<float>(y), static_cast<float>(width), static_cast<float>(y),
                                static_cast<float>(s));
}
} // namespace bv::plugin::gui
