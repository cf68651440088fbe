#pragma once

#include "bv/core/ui/Color.h"
#include "bv/core/ui/Font.h"
#include "bv/core/ui/Point2D.h"
#include "bv/core/ui/Rect2D.h"
#include "bv/gui/base/Gradient.h"
#include "bv/gui/base/GraphicsStroke.h"
#include "bv/gui/base/TextLayout.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace bv::gui::base
{
class AffineTransform;
class GraphicsPath;
class Image;
struct TextAttributes;

// The drawing interface that every view's draw operation receives: one context per paint call
// around the framework's graphics object. The fill is a colour or a gradient; a gradient is fitted
// to each shape as the shape is drawn. A colour stays set between operations, and text operations
// leave their text colour in force, so a view sets its colour before it draws.
//
// Message thread only. The text measuring operations are static and need no graphics object.
class GraphicsContext
{
public:
    GraphicsContext();
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;
    ~GraphicsContext();

    // Every drawing operation does nothing until a graphics object is set.
    void setGraphics(juce::Graphics& graphics);

    // Runs one paint's drawing on a new context around the graphics object. An exception thrown by
    // the drawing ends it but never leaves the paint call, which the framework cannot survive.
    static void paint(juce::Graphics& graphics, const std::function<void(GraphicsContext&)>& draw) noexcept;

    // --- Fill and state
    // Sent to the framework at once; a gradient fill is dropped.
    void setColor(const core::ui::Color& color);
    // Sent to the framework only when a shape is drawn.
    void setGradient(const Gradient& gradient);
    void applyGradient(const core::ui::Rect2D& box, const Gradient& gradient);
    void applyGradientIfActive(const core::ui::Rect2D& box);
    // Over the clip area, without changing the fill; a colour of alpha byte 0 draws nothing.
    void fillAll(const core::ui::Color& color);
    void setOpacity(float opacity);
    void saveState();
    void restoreState();
    void clipToImageAlpha(const Image& image, const AffineTransform& transform);

    // The framework gradient for a box: an angle is laid across the box from its top-left corner
    // (end points relative to the box, so any box works, an empty one included); two points stay
    // where they are. Stops are packed with the gradient's alpha applied.
    static juce::ColourGradient frameworkGradient(const core::ui::Rect2D& box, const Gradient& gradient);

    // The framework font of a Font; fonts share their typeface. Throws the unreachable-code failure
    // "Unsupported font type" for a type outside 0..15.
    static juce::Font makeFont(const core::ui::Font& font);

    // --- Shapes. Each fits an active gradient to its box first.
    void drawLine(float x1, float y1, float x2, float y2, float thickness);
    void drawLine(const core::ui::Point2D& a, const core::ui::Point2D& b, float thickness);
    // A horizontal or vertical line filled as a pixel-aligned rectangle; other lines as drawLine.
    void drawAlignedLine(float x1, float y1, float x2, float y2, float thickness);
    // The outline inside the rectangle.
    void drawRect(const core::ui::Rect2D& rect, float thickness);
    void drawRect(const core::ui::Rect2D& rect);
    void fillRect(const core::ui::Rect2D& rect);
    void fillFiniteRect(const core::ui::Rect2D& rect);
    void fillEllipse(const core::ui::Rect2D& rect);
    // Corner mask: bit 0 top-left, bit 1 top-right, bit 2 bottom-left, bit 3 bottom-right.
    void fillRoundedRect(const core::ui::Rect2D& rect, double radius, unsigned cornerMask);
    void fillRoundedRect(const core::ui::Rect2D& rect, float radius);
    void strokeRoundedRect(const core::ui::Rect2D& rect, double radius, double thickness, unsigned cornerMask);
    // A closed polygon; nothing at all when a coordinate is not finite.
    void fillPolygon(const core::ui::Point2D* points, std::size_t count);
    void strokePath(const GraphicsPath& path, const GraphicsStroke& stroke);
    void fillPath(const GraphicsPath& path, const AffineTransform& transform);

    // --- Pictures (not filled with the current colour)
    // The source part of the image scaled into the destination; coordinates truncated to integers.
    void drawImage(const Image& image, const core::ui::Rect2D& destination, const core::ui::Rect2D& source);
    void drawImage(const Image& image, const AffineTransform& transform);

    // --- Text
    // In the attributes' font, colour and alignment; the colour stays in force. A text whose font
    // type is unsupported is skipped.
    void drawText(const std::string& text, const TextAttributes& attributes, const core::ui::Rect2D& box);
    // The text's size, and its lines when it wraps in the box.
    static TextLayout layoutText(const std::string& text, const TextAttributes& attributes,
                                 const core::ui::Rect2D& box);
    // The lines of the text in the box's width.
    static std::vector<std::string> split(const std::string& text, const TextAttributes& attributes,
                                          const core::ui::Rect2D& box, const core::ui::Font& font);
    // The code-point index of the last glyph whose left edge lies at most 4 units before the box's
    // right edge; -1 for an empty text or when none does.
    static std::int32_t lastVisibleIndex(const std::string& text, const core::ui::Font& font,
                                         const core::ui::Rect2D& box);

private:
    juce::Graphics* graphics = nullptr;
    std::variant<core::ui::Color, Gradient> fill;
};
} // namespace bv::gui::base
