/*
 * Gives a view its background fill and measures the height of its stacked subviews. The colour and
 * fill setters store a value and request a repaint; the fill itself happens later, when draw
 * passes its context to drawBackground.
 */
#include "bv/gui/base/View.h"

#include "bv/core/concurrency/Singleton.h"
#include "bv/gui/base/BaseColorManager.h"
#include "bv/gui/base/GraphicsContext.h"
#include "bv/gui/base/ThemePalette.h"

#include <cmath>

namespace bv::gui::base
{
namespace
{
core::ui::Color defaultBackground()
{
    // Decided once per view, at construction: a view built before the colour manager exists keeps
    // opaque black until a colour is set.
    if (core::concurrency::Singleton::get<BaseColorManager>() != nullptr)
        return themeBackgroundColor();
    return core::ui::Color(0.0, 0.0, 0.0, 1.0);
}
} // namespace

View::View() : background(defaultBackground()) {}

View::~View() = default;

double View::contentHeight()
{
    // Summed in single precision, as the layouts that use it were tuned with.
    float bottom = 0.0f;
    for (const auto* subview : subviews())
    {
        if (subview->isHidden())
            continue;
        const auto& subviewFrame = subview->frame();
        // Frames (y 0, height 20), (y 10, height 30) and (y 20, height 5) give 25: the second is
        // skipped because 10 < 20.
        if (subviewFrame.y >= bottom)
            bottom = static_cast<float>(subviewFrame.y + subviewFrame.height);
    }
    return bottom;
}

void View::setInsets(double top, double left, double bottom, double right)
{
    contentInsets = {top, left, bottom, right};
}

void View::setBackgroundColor(const core::ui::Color& color)
{
    background = color;
    repaint();
}

void View::setDrawsBackground(bool draws)
{
    drawsBackgroundFill = draws;
    repaint();
}

void View::setFrame(const core::ui::Rect2D& newFrame)
{
    BaseView::setFrame(newFrame);
}

void View::draw(GraphicsContext& context)
{
    drawBackground(context);
}

void View::repaintTree()
{
    const auto children = subviews();
    for (auto* subview : children)
        subview->repaintTree();
    repaint();
}

void View::drawBackground(GraphicsContext& context)
{
    if (!drawsBackgroundFill)
        return;
    context.setColor(background);
    const auto& viewFrame = frame();
    // An infinite or NaN size fills nothing, though the context's colour has changed by then.
    if (!std::isfinite(viewFrame.width) || !std::isfinite(viewFrame.height))
        return;
    context.fillRect({0.0, 0.0, viewFrame.width, viewFrame.height});
}
} // namespace bv::gui::base
