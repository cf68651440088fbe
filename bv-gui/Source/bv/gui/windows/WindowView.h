#pragma once

#include "bv/gui/base/View.h"

namespace bv::gui::windows
{
class WindowCore;

// The root view of a toolkit window. It holds the window's single content view, keeps it the size
// of the window, hands file drags on to it in screen coordinates, and answers resize questions by
// asking its window. Message thread.
class WindowView : public base::View
{
public:
    explicit WindowView(WindowCore& owner);
    ~WindowView() override;

    // The content view (the first subview) is framed to {0, 0, width, height}.
    void setFrame(const core::ui::Rect2D& newFrame) override;
    void draw(base::GraphicsContext& context) override;
    void repaintTree() override;

    bool isInterestedInFileDrag(const base::FileList& files) override;
    // Positions arrive in this view's coordinates and leave on the screen.
    void filesDropped(const base::FileList& files, const core::ui::Point2D& position) override;
    void fileDragEnter(const base::FileList& files, const core::ui::Point2D& position) override;
    void fileDragMove(const base::FileList& files, const core::ui::Point2D& position) override;
    void fileDragExit(const base::FileList& files) override;
    core::ui::Rect2D contentBounds() override;
    // Both end in the window, which supports no resizing.
    base::WindowResizeInfo windowResizeInfo(base::WindowResizeInfo info, std::int64_t first,
                                            std::int64_t second) override;
    bool requestWindowResize(const base::WindowResizeInfo& info) override;

    WindowCore& owningWindow() const { return window; }

private:
    BaseView* content() const;
    core::ui::Point2D toScreen(const core::ui::Point2D& position) const;

    WindowCore& window;
};
} // namespace bv::gui::windows
