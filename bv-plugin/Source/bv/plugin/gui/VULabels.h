#pragma once

#include "bv/gui/base/TextAttributes.h"
#include "bv/gui/base/View.h"

#include <array>

namespace bv::plugin::gui
{
// The dB scale beside a level meter: "0", "-6", "-18", "-36" and "-60" from top to bottom, each
// centred in a 12-unit row whose top follows the matching tick line. It only draws; the mouse passes
// through it to the meter.
//
// Message thread only.
class VULabels : public bv::gui::base::View
{
public:
    static constexpr std::size_t labelCount = 5;
    // Units.
    static constexpr double fontSize = 8.0;
    static constexpr double rowHeight = 12.0;

    VULabels();
    ~VULabels() override;

    void setUnscaledFrame(const core::ui::Rect2D& newFrame) override;
    void setScale(double newScale) override;
    void draw(bv::gui::base::GraphicsContext& context) override;

    const std::array<bv::gui::base::TextAttributes, labelCount>& labels() const { return labelList; }

private:
    std::array<bv::gui::base::TextAttributes, labelCount> labelList;
};
} // namespace bv::plugin::gui
