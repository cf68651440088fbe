/*
 * Both methods store the new target before calling setTarget and update, so an override of either
 * already reads it through target().
 */
#include "bv/gui/base/FacadeView.h"

namespace bv::gui::base
{
FacadeView::FacadeView() = default;

FacadeView::~FacadeView() = default;

void FacadeView::setTarget(View*) {}

void FacadeView::attachTo(View* view)
{
    targetView = view;
    setTarget(view);
    update();
}

void FacadeView::clearTarget()
{
    if (targetView == nullptr)
        return;
    targetView = nullptr;
    setTarget(nullptr);
    update();
}
} // namespace bv::gui::base
