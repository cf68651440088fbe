#pragma once

#include "bv/gui/base/View.h"

namespace bv::gui::base
{
// A view that stands in front of another view, its target, and draws the target's look in its place:
// the target keeps its behaviour (state, hover, clicks) while the facade decides what is seen. The
// target is not owned. Message thread only.
class FacadeView : public View
{
public:
    FacadeView();
    ~FacadeView() override;

    // --- Own overridable operations
    // Shows what the target's state asks for.
    virtual void update() = 0;
    // Told when the target changes (null when it is cleared).
    virtual void setTarget(View* view);

    // The view becomes the target; the facade is told and updates.
    void attachTo(View* view);
    // Nothing without a target; otherwise the target is cleared, the facade is told and updates.
    void clearTarget();
    View* target() const { return targetView; }

private:
    View* targetView = nullptr;
};
} // namespace bv::gui::base
