#pragma once

#include "bv/core/ui/Point2D.h"
#include "bv/core/ui/Rect2D.h"
#include "bv/gui/base/AffineTransform.h"
#include "bv/gui/base/EmbeddedImage.h"
#include "bv/gui/base/Image.h"

#include <cstddef>
#include <optional>
#include <string>

namespace bv::gui::base
{
class GraphicsContext;

// One picture placed in a view: its anchor point lands on position, and it is rotated, scaled and
// faded there. Pictures are stored at twice the size they are drawn at, hence the scale of 0.5.
// The owning view keeps the layer; the view's layer list only points at it.
//
// Message thread.
struct ImageLayer
{
    void setImage(const EmbeddedImage& embedded, std::optional<double> newScale = std::nullopt);
    // Shares the other's pixels.
    void setImage(const Image& other);
    // The extension (".png", ".jpg", ...) chooses the decoder, compared exactly; others detect.
    void setImageFromMemory(const void* data, std::size_t size, const std::string& extension);
    // True when a picture was read.
    bool setImageFromFile(const std::string& path);
    // frame = (0, 0, picture width, picture height), zeros without a picture.
    void resetFrame();
    // Releases the picture and zeroes the frame.
    void clear();

    void setHidden(bool shouldHide) { hidden = shouldHide; }
    bool isHidden() const { return hidden; }
    void setPosition(double x, double y) { position = {x, y}; }
    void setAnchor(double x, double y) { anchor = {x, y}; }
    void setOpacity(double newOpacity) { opacity = newOpacity; }
    void setScale(double newScale) { scale = newScale; }

    double width() const { return frame.width; }
    double height() const { return frame.height; }
    double scaledWidth() const { return frame.width * scale; }
    double scaledHeight() const { return frame.height * scale; }
    core::ui::Rect2D scaledBounds() const { return {0.0, 0.0, scaledWidth(), scaledHeight()}; }
    bool hasImage() const { return image.holdsImage(); }

    // Anchor shift, rotation, scale, then the move to position.
    AffineTransform transform() const;
    // Nothing when hidden, at opacity 0 or without an image; leaves the context at opacity 1.
    void draw(GraphicsContext& context) const;

    Image image;
    bool hidden = false;
    // In pixels: (0, 0, picture width, picture height) after every change of picture.
    core::ui::Rect2D frame;
    // In the view's coordinates.
    core::ui::Point2D position;
    // As fractions of the picture's width and height.
    core::ui::Point2D anchor;
    double opacity = 1.0;
    double scale = 0.5;
    // Degrees, clockwise on screen.
    double rotation = 0.0;
    // About the middle of the anchor-shifted picture instead of the anchor point.
    bool rotateAboutCentre = false;
};

// The decoder an extension asks for: ".png" PNG; ".jpeg", ".jpg" and ".jpe" JPEG; else detect.
ImageFileType imageFileTypeForExtension(const std::string& extension);
} // namespace bv::gui::base
