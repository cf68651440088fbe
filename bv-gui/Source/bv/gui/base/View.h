#pragma once

#include "bv/core/ui/Color.h"
#include "bv/gui/base/BaseView.h"

#include <array>

namespace bv::gui::base
{
// The base of every concrete view: a BaseView that fills itself with a background colour, keeps
// content insets and measures the height of its stacked content. BaseView is a virtual base, so a
// class that reaches it along several paths has one view node. Message thread only.
class View : public virtual BaseView
{
public:
    View();
    ~View() override;

    // --- Own overridable operations, in their fixed order
    // The bottom edge of the visible subviews stacked from the top: a subview that starts above the
    // bottom reached so far does not count.
    virtual double contentHeight();
    virtual void setInsets(double top, double left, double bottom, double right);
    virtual void setBackgroundColor(const core::ui::Color& color);
    virtual void setDrawsBackground(bool draws);

    // --- BaseView operations
    void setFrame(const core::ui::Rect2D& newFrame) override;
    // Draws the background; subclasses that draw more call drawBackground themselves.
    void draw(GraphicsContext& context) override;
    // Every subview's tree, then this view.
    void repaintTree() override;

    // Fills {0, 0, width, height} with the background colour when the view draws its background.
    void drawBackground(GraphicsContext& context);

    const core::ui::Color& backgroundColor() const { return background; }
    bool drawsBackground() const { return drawsBackgroundFill; }
    // Top, left, bottom, right, as given; nothing in the toolkit reads them.
    const std::array<double, 4>& insets() const { return contentInsets; }

private:
    bool drawsBackgroundFill = true;
    core::ui::Color background;
    std::array<double, 4> contentInsets{};
};
} // namespace bv::gui::base
