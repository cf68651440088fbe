/*
 * Stands between a window and its one content view, passing the window's size and file drags
 * inward and resize requests outward. Drag positions are turned into screen coordinates on the way
 * in. Without content, drags are refused or dropped and the root answers for its own bounds.
 */
#include "bv/gui/windows/WindowView.h"

#include "bv/gui/base/BaseViewPimpl.h"
#include "bv/gui/windows/WindowCore.h"

namespace bv::gui::windows
{
using core::ui::Point2D;
using core::ui::Rect2D;

WindowView::WindowView(WindowCore& owner) : window(owner) {}

WindowView::~WindowView() = default;

base::BaseView* WindowView::content() const
{
    // WindowCore::setContentView clears the subviews before adding one, so the front one is the
    // content.
    return subviews().empty() ? nullptr : subviews().front();
}

Point2D WindowView::toScreen(const Point2D& position) const
{
    // Without a component there is no screen origin to add, and the position goes on unchanged.
    if (pimpl() == nullptr)
        return position;
    // With the root at (100, 200) on the screen, (5, 6) becomes (105, 206).
    const auto origin = pimpl()->getScreenPosition();
    return {position.x + origin.x, position.y + origin.y};
}

void WindowView::setFrame(const Rect2D& newFrame)
{
    base::BaseView* first = content();
    const Rect2D filled{0.0, 0.0, newFrame.width, newFrame.height};
    // The frame alone cannot decide this: content newly put into a window of unchanged size still
    // has its old frame and must be filled. Only when both already match is the work skipped.
    if (newFrame == frame() && (first == nullptr || first->frame() == filled))
        return;
    View::setFrame(newFrame);
    // The content is placed relative to the root, so its origin is zero wherever the root itself
    // lies.
    if (first != nullptr)
        first->setFrame(filled);
}

void WindowView::draw(base::GraphicsContext& context)
{
    View::draw(context);
}

void WindowView::repaintTree()
{
    View::repaintTree();
}

bool WindowView::isInterestedInFileDrag(const base::FileList& files)
{
    base::BaseView* first = content();
    return first != nullptr && first->isInterestedInFileDrag(files);
}

void WindowView::filesDropped(const base::FileList& files, const Point2D& position)
{
    if (base::BaseView* first = content())
        first->filesDropped(files, toScreen(position));
}

void WindowView::fileDragEnter(const base::FileList& files, const Point2D& position)
{
    if (base::BaseView* first = content())
        first->fileDragEnter(files, toScreen(position));
}

void WindowView::fileDragMove(const base::FileList& files, const Point2D& position)
{
    if (base::BaseView* first = content())
        first->fileDragMove(files, toScreen(position));
}

void WindowView::fileDragExit(const base::FileList& files)
{
    if (base::BaseView* first = content())
        first->fileDragExit(files);
}

Rect2D WindowView::contentBounds()
{
    if (base::BaseView* first = content())
        return first->contentBounds();
    return bounds();
}

base::WindowResizeInfo WindowView::windowResizeInfo(base::WindowResizeInfo, std::int64_t, std::int64_t)
{
    // The info and both numbers passed in are not used; the window's answer, or its exception, is
    // the whole result.
    return window.resizeInfo();
}

bool WindowView::requestWindowResize(const base::WindowResizeInfo& info)
{
    window.setResizeInfo(info);
    // Reached only if a derived window overrides setResizeInfo and returns normally, as
    // WindowCore's own version throws.
    return true;
}
} // namespace bv::gui::windows
