#pragma once

#include "bv/core/concurrency/Singleton.h"
#include "bv/core/ui/Point2D.h"
#include "bv/core/ui/Rect2D.h"

#include <string>

namespace bv::gui::base
{
class BaseView;

// The optional per-process tooltip service that views tell about pointer entry and exit. A program
// that shows tooltips registers an implementation under this class's key; without one, views show
// none. Message thread only.
class BaseTooltipManager : public core::concurrency::Singleton
{
public:
    ~BaseTooltipManager() override;

    // An empty text hides the tooltip of the view. The frame and the position are screen coordinates.
    virtual void showTooltip(const std::string& text, const core::ui::Rect2D& viewScreenFrame, BaseView* view,
                             const core::ui::Point2D& screenPosition) = 0;
    // The view is going away; no reference to it may be kept.
    virtual void forgetView(BaseView* view) = 0;
};
} // namespace bv::gui::base
