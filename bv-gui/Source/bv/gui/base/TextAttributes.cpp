/*
 * Keeps the full text beside a shortened copy, and draws the copy. Setters that affect layout end
 * in fit(), which starts again from the full text, so enlarging the box brings back what was cut.
 * Colour and alignment setters skip it. The elide flags and line spacing are plain fields: after
 * changing one, call fit() or a setter that does.
 */
#include "bv/gui/base/TextAttributes.h"

#include "bv/core/io/Utf8String.h"
#include "bv/gui/base/GraphicsContext.h"

#include <algorithm>
#include <cmath>

namespace bv::gui::base
{
namespace
{
const core::ui::Rect2D measuringBox{0.0, 0.0, 100000.0, 100000.0};

std::int64_t codePointCount(const std::string& text)
{
    return core::io::Utf8String(text).length();
}
} // namespace

void TextAttributes::setText(const std::string& newText)
{
    // fit() returns early for an empty text or an all-zero box, so without this the previous
    // fitted text would still be drawn.
    fittedText.clear();
    fullText = newText;
    fit();
}

void TextAttributes::setFont(const core::ui::Font& newFont)
{
    font = newFont;
    fit();
}

void TextAttributes::setFontSize(double size)
{
    font.setSize(size);
    fit();
}

void TextAttributes::setWrap(bool shouldWrap)
{
    wrap = shouldWrap;
    fit();
}

void TextAttributes::setBox(const core::ui::Rect2D& newBox)
{
    layoutBox = newBox;
    fit();
}

void TextAttributes::setColor(const core::ui::Color& newColor)
{
    color = newColor;
}

void TextAttributes::setHorizontalAlignment(std::int32_t alignment)
{
    horizontalAlignment = alignment;
}

void TextAttributes::setVerticalAlignment(std::int32_t alignment)
{
    verticalAlignment = alignment;
}

core::ui::Rect2D TextAttributes::measure() const
{
    return measure(fullText);
}

core::ui::Rect2D TextAttributes::measure(const std::string& otherText) const
{
    return GraphicsContext::layoutText(otherText, *this, measuringBox).size;
}

std::int32_t TextAttributes::lastVisibleIndex(const std::string& someText, const core::ui::Rect2D& someBox) const
{
    return GraphicsContext::lastVisibleIndex(someText, font, someBox);
}

void TextAttributes::draw(GraphicsContext& context) const
{
    context.drawText(fittedText, *this, layoutBox);
}

void TextAttributes::fit()
{
    const auto& box = layoutBox;
    if (fullText.empty() || (box.x == 0.0 && box.y == 0.0 && box.width == 0.0 && box.height == 0.0))
        return;

    const core::io::Utf8String codePoints(fullText);
    fittedText = fullText;
    // k code points shorter: k + 1 of them replaced by the ellipsis.
    std::int64_t k = 1;
    const auto shorten = [&]
    {
        // Each cut is made from the full text, never from the last result, so ellipses do not pile
        // up.
        fittedText = codePoints.elideMiddle(k);
        return codePointCount(fittedText);
    };

    if (elideToWidth || (elideToBox && !wrap))
    {
        auto measured = measure(fittedText);
        auto remaining = codePoints.length();
        // Stopping at one code point ends the loop even when the box is narrower than the
        // ellipsis.
        while (measured.width > box.width && remaining > 1)
        {
            remaining = shorten();
            measured = measure(fittedText);
            ++k;
        }
    }
    else if (elideToBox && wrap)
    {
        auto layout = GraphicsContext::layoutText(fullText, *this, box);
        auto remaining = codePoints.length();
        if (layout.lines && remaining > 1)
        {
            // Whole lines' worth of code points go first, while the text has lines beyond those
            // that the height holds.
            const auto lineCount = static_cast<double>(layout.lines->size());
            const double linesHeld = std::ceil(box.height / (layout.size.height / lineCount));
            while (layout.lines && static_cast<double>(layout.lines->size()) > linesHeld + 1.0)
            {
                std::int64_t longestLine = 0;
                for (const auto& line : *layout.lines)
                    longestLine = std::max(longestLine, codePointCount(line));
                // Dropping the longest line's count at once saves a layout per code point; with k
                // at 1 and a longest line of 20, k becomes 21.
                k += longestLine;
                remaining = shorten();
                layout = GraphicsContext::layoutText(fittedText, *this, box);
                if (remaining < 2)
                    break;
            }
        }
        // The remaining excess height goes one code point at a time, continuing from the k reached
        // above.
        while (layout.size.height > box.height && remaining > 1)
        {
            ++k;
            remaining = shorten();
            layout = GraphicsContext::layoutText(fittedText, *this, box);
        }
    }
}
} // namespace bv::gui::base
