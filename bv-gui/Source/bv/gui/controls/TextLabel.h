#pragma once

#include "bv/core/ui/Color.h"
#include "bv/core/ui/Font.h"
#include "bv/core/ui/Point2D.h"
#include "bv/gui/base/FontType.h"
#include "bv/gui/base/View.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace bv::gui::controls
{
class TextLabelDelegate;

// A text in a font and colour, aligned in the frame, on one line or wrapped. It can cut a text that is
// too wide down to its visible start and three dots, turn mouse drags into value steps for a delegate
// (so that a number shown in a label can be dragged), and run an action on a double click. Without a
// delegate the label passes presses, drags and releases on to its parent. Message thread only.
class TextLabel : public base::View
{
public:
    TextLabel();
    ~TextLabel() override;

    // An equal text changes nothing.
    void setText(const std::string& newText);
    const std::string& text() const { return labelText; }
    void setFont(const core::ui::Font& newFont);
    const core::ui::Font& font() const { return labelFont; }
    // The disabled colour follows: the same colour at half opacity. An equal colour changes nothing.
    void setColor(const core::ui::Color& newColor);
    const core::ui::Color& color() const { return textColor; }
    const core::ui::Color& disabledColor() const { return dimmedColor; }
    // 0 left, 1 centred, 2 right.
    void setHorizontalAlignment(std::int32_t alignment);
    std::int32_t horizontalAlignment() const { return horizontal; }
    std::int32_t verticalAlignment() const { return vertical; }
    void centreVertically();

    // The index of the last code point that starts within the width less 4 units.
    void updateVisibleIndex();
    std::int32_t visibleIndex() const { return lastVisible; }
    // The text as drawn: cut to its visible start and "..." when it is truncated and too long.
    std::string displayedText() const;
    // The text's width in the framework's default typeface at the label's font size, for callers that
    // size a label roughly.
    float textWidth() const;
    bool isDragging() const { return dragging; }

    // --- BaseView operations
    void setFrame(const core::ui::Rect2D& newFrame) override;
    void draw(base::GraphicsContext& context) override;
    void mouseDown(const base::ViewMouseEvent& event) override;
    void mouseDoubleClick(const base::ViewMouseEvent& event) override;
    void mouseUp(const base::ViewMouseEvent& event) override;
    void mouseDragged(const base::ViewMouseEvent& event) override;
    // The font size follows the scale.
    void setScale(double newScale) override;

    // Set by the owner directly.
    // Drawn in the colour and draggable; otherwise drawn in the disabled colour.
    bool enabled = true;
    // Mouse downs may start a value drag.
    bool dragEnabled = true;
    bool wrap = false;
    // Cut the text at the visible index; an owner that turns it on calls updateVisibleIndex.
    bool truncatesText = false;
    TextLabelDelegate* dragDelegate = nullptr;
    // Must hold a callable when present.
    std::optional<std::function<void()>> doubleClickAction;

private:
    bool dragging = false;
    core::ui::Point2D lastDragPoint;
    double dragAmount = 0.0;
    std::int32_t lastVisible = 0;
    std::string labelText;
    std::int32_t horizontal = 0;
    std::int32_t vertical = 1;
    core::ui::Font labelFont{12.0, base::RobotoBvMod};
    core::ui::Color textColor{0.0, 0.0, 0.0, 1.0};
    core::ui::Color dimmedColor{0.0, 0.0, 0.0, 1.0};
};
} // namespace bv::gui::controls
