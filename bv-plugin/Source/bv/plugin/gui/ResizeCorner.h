#pragma once

#include "bv/core/ui/Point2D.h"
#include "bv/gui/base/View.h"
#include "bv/gui/controls/ImageView.h"

#include <string>

namespace bv::plugin::gui
{
class ResizeDelegate;

// The grip in the editor's lower right corner. Dragging it asks the delegate for the zoom at which
// the editor would reach the pointer, keeping the editor's aspect ratio (the direction that allows
// less growth wins), within the zoom range. The drag is measured on the screen, because the corner
// itself moves while the window follows the drag.
//
// Message thread only.
class ResizeCorner : public bv::gui::base::View
{
public:
    // The editor's size in units.
    ResizeCorner(const std::string& productName, double baseWidth, double baseHeight);
    ~ResizeCorner() override;

    // Not owned; may be null, and then a drag only computes.
    void setDelegate(ResizeDelegate* newDelegate) { delegate = newDelegate; }
    // The largest zoom first.
    void setZoomRange(double maximumZoom, double minimumZoom);
    void setHelpText(const std::string& text);

    void mouseDown(const bv::gui::base::ViewMouseEvent& event) override;
    void mouseDragged(const bv::gui::base::ViewMouseEvent& event) override;
    void applyScale(double factor) override;

    double minimumZoom() const { return minZoom; }
    double maximumZoom() const { return maxZoom; }
    const bv::gui::controls::ImageView& icon() const { return iconView; }

private:
    ResizeDelegate* delegate = nullptr;
    double minZoom = 0.25;
    double maxZoom = 4.0;
    double baseWidth;
    double baseHeight;
    // On the screen, where the last press was.
    core::ui::Point2D dragStart;
    // The editor's size in pixels at the last press.
    core::ui::Point2D startSize;
    double startZoom = 1.0;
    bv::gui::controls::ImageView iconView;
};
} // namespace bv::plugin::gui
