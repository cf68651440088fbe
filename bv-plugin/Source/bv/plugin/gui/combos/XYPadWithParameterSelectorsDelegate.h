#pragma once

#include <cstdint>
#include <optional>

namespace bv::plugin::gui::combos
{
class XYPadWithParameterSelectors;

// The owner of an XYPadWithParameterSelectors (the product editor) hears of the pad's values and
// drags and of the parameters chosen for the two axes; an empty id means "None". Every call passes
// the view itself. Message thread only.
class XYPadWithParameterSelectorsDelegate
{
public:
    virtual void xyPadValuesChanged(XYPadWithParameterSelectors& pad, double x, double y) = 0;
    virtual void xyPadDragStarted(XYPadWithParameterSelectors& pad) = 0;
    virtual void xyPadDragEnded(XYPadWithParameterSelectors& pad) = 0;
    virtual void xParameterSelected(XYPadWithParameterSelectors& pad, std::optional<std::uint64_t> parameterId) = 0;
    virtual void yParameterSelected(XYPadWithParameterSelectors& pad, std::optional<std::uint64_t> parameterId) = 0;
    virtual ~XYPadWithParameterSelectorsDelegate() = default;
};
} // namespace bv::plugin::gui::combos
