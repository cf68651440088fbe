#pragma once

#include "bv/core/ui/Color.h"
#include "bv/gui/base/View.h"

namespace bv::plugin::gui
{
// The dB tick marks beside a level meter's bars: five horizontal lines at the top, the quarters and
// the bottom of the view, where the meter's -6, -18 and -36 dB anchors fall. It only draws; the
// mouse passes through it to the meter.
//
// Message thread only.
class VUTicks : public bv::gui::base::View
{
public:
    VUTicks();
    ~VUTicks() override;

    // Keeps the scale the meter gave it: the frame is the unscaled frame times the stored scale.
    void setUnscaledFrame(const core::ui::Rect2D& newFrame) override;
    void draw(bv::gui::base::GraphicsContext& context) override;

    static const core::ui::Color tickColour;
};
} // namespace bv::plugin::gui
