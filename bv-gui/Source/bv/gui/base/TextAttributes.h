#pragma once

#include "bv/core/ui/Color.h"
#include "bv/core/ui/Font.h"
#include "bv/core/ui/Rect2D.h"
#include "bv/gui/base/FontType.h"

#include <cstdint>
#include <string>

namespace bv::gui::base
{
class GraphicsContext;

// A text with everything it is drawn with: font, colour, alignment, wrapping and its box, and the
// fitted text, which is the text shortened with an ellipsis in the middle until it fits the box
// when elideToWidth or elideToBox is set. Setting the text, font, wrapping or box fits again.
//
// Message thread.
struct TextAttributes
{
    TextAttributes() = default;

    void setText(const std::string& newText);
    std::string text() const { return fullText; }
    void setFont(const core::ui::Font& newFont);
    void setFontSize(double size);
    void setWrap(bool shouldWrap);
    void setBox(const core::ui::Rect2D& newBox);
    core::ui::Rect2D box() const { return layoutBox; }
    void setColor(const core::ui::Color& newColor);
    // 0 left, 1 centred, 2 right.
    void setHorizontalAlignment(std::int32_t alignment);
    // 0 top, 1 centred, 2 bottom.
    void setVerticalAlignment(std::int32_t alignment);

    // The size of the text, or of another text, laid out in a box of 100000 square.
    core::ui::Rect2D measure() const;
    core::ui::Rect2D measure(const std::string& otherText) const;
    std::int32_t lastVisibleIndex(const std::string& someText, const core::ui::Rect2D& someBox) const;
    // The fitted text in the box.
    void draw(GraphicsContext& context) const;

    // Recomputes fittedText. Nothing changes while the text is empty or the box is all zeros. The
    // shortening counts code points, so that it ends with one code point whatever its byte length.
    void fit();

    core::ui::Font font{13.0, RobotoBvMod};
    core::ui::Color color{1.0, 1.0, 1.0, 1.0};
    bool wrap = false;
    std::int32_t horizontalAlignment = 0;
    std::int32_t verticalAlignment = 1;
    // Extra space between two wrapped lines, added to the font height.
    float lineSpacing = 1.2f;
    bool elideToWidth = false;
    // By lines and height when wrapping, by width otherwise.
    bool elideToBox = false;
    std::string fittedText;

private:
    std::string fullText;
    core::ui::Rect2D layoutBox;
};
} // namespace bv::gui::base
