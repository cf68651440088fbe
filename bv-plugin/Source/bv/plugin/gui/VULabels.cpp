/*
 * Lays out and draws the fixed dB texts of a level meter. The constructor sets what stays
 * constant, setUnscaledFrame places the rows, and draw paints the result. Label boxes are kept
 * already scaled, so setScale must convert them itself.
 */
#include "bv/plugin/gui/VULabels.h"

#include "bv/gui/base/FontType.h"
#include "bv/gui/base/GraphicsContext.h"

#include <cmath>

namespace bv::plugin::gui
{
namespace
{
constexpr const char* labelTexts[VULabels::labelCount] = {"0", "-6", "-18", "-36", "-60"};
} // namespace

VULabels::VULabels()
{
    setDrawsBackground(false);
    setPassesMouseToParent(true);
    for (std::size_t i = 0; i < labelCount; ++i)
    {
        auto& label = labelList[i];
        label.setFont({fontSize, bv::gui::base::MontserratSemiBold});
        label.setColor({0.575, 0.575, 0.6, 0.5});
        label.setHorizontalAlignment(1);
        label.setVerticalAlignment(1);
        label.setText(labelTexts[i]);
    }
}

VULabels::~VULabels() = default;

void VULabels::setUnscaledFrame(const core::ui::Rect2D& newFrame)
{
    BaseView::setUnscaledFrame(newFrame);
    const double s = scale();
    applyScale(s);

    // Row tops are rounded in units, before scaling. A height of 162 leaves 150 free, giving tops
    // 0, 38, 75, 113 and 150.
    const double w = newFrame.width;
    const double free = newFrame.height - rowHeight;
    // std::round takes halves away from zero.
    const double rowTops[labelCount] = {0.0, std::round(free / 4.0), std::round(free / 2.0),
                                        std::round(3.0 * free / 4.0), free};
    for (std::size_t i = 0; i < labelCount; ++i)
        labelList[i].setBox({0.0, rowTops[i] * s, w * s, rowHeight * s});
    repaint();
}

void VULabels::setScale(double newScale)
{
    // Read before BaseView::setScale replaces it, since the boxes grow by new over old: from 1 to
    // 1.5, a 12-pixel row becomes 18.
    const double previous = scale();
    for (auto& label : labelList)
    {
        label.setFontSize(fontSize * newScale);
        // A view that never had a scale cannot be rescaled from it; its next layout places the boxes.
        if (previous > 0.0)
            label.setBox(label.box() * (newScale / previous));
    }
    if (newScale != previous)
        BaseView::setScale(newScale);
    repaint();
}

void VULabels::draw(bv::gui::base::GraphicsContext& context)
{
    if (isHidden())
        return;
    for (const auto& label : labelList)
        label.draw(context);
}
} // namespace bv::plugin::gui
