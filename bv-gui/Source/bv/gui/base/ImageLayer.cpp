/*
 * Fills a layer from embedded art, another image, memory or a file, then folds its placement into
 * one transform that draw hands to the graphics context. The setters replace the picture first and
 * reset the frame second, because the frame is measured from the new picture.
 */
#include "bv/gui/base/ImageLayer.h"

#include "bv/gui/base/GraphicsContext.h"

#include <juce_graphics/juce_graphics.h>

namespace bv::gui::base
{
ImageFileType imageFileTypeForExtension(const std::string& extension)
{
    if (extension == ".png")
        return ImageFileType::png;
    if (extension == ".jpeg" || extension == ".jpg" || extension == ".jpe")
        return ImageFileType::jpeg;
    return ImageFileType::detect;
}

void ImageLayer::setImage(const EmbeddedImage& embedded, std::optional<double> newScale)
{
    image = Image::fromEmbedded(embedded);
    resetFrame();
    // Without newScale the layer keeps the scale it had, not the default 0.5.
    if (newScale)
        scale = *newScale;
}

void ImageLayer::setImage(const Image& other)
{
    image = other;
    resetFrame();
}

void ImageLayer::setImageFromMemory(const void* data, std::size_t size, const std::string& extension)
{
    image = Image::decode(data, size, imageFileTypeForExtension(extension));
    resetFrame();
}

bool ImageLayer::setImageFromFile(const std::string& path)
{
    image = Image::fromFile(path);
    resetFrame();
    // The old picture is already replaced at this point, so a failed read does not bring it back.
    return image.isValid();
}

void ImageLayer::resetFrame()
{
    frame = {0.0, 0.0, static_cast<double>(image.width()), static_cast<double>(image.height())};
}

void ImageLayer::clear()
{
    image = Image();
    frame = {};
}

AffineTransform ImageLayer::transform() const
{
    const auto w = static_cast<float>(image.width());
    const auto h = static_cast<float>(image.height());
    const auto radians = static_cast<float>(rotation / 180.0 * juce::MathConstants<double>::pi);

    AffineTransform result;
    // For a 200 by 100 picture and anchor (0.5, 0.5) the shift is (-100, -50): the anchor point
    // sits at the origin, where the scale below leaves it.
    result.translate(static_cast<float>(-anchor.x * w), static_cast<float>(-anchor.y * h));
    if (rotateAboutCentre)
        result.rotate(radians, w / 2.0f, h / 2.0f);
    else
        result.rotate(radians);
    result.scale(static_cast<float>(scale));
    result.translate(static_cast<float>(position.x), static_cast<float>(position.y));
    return result;
}

void ImageLayer::draw(GraphicsContext& context) const
{
    if (hidden || opacity == 0.0 || !image.holdsImage())
        return;
    context.setOpacity(static_cast<float>(opacity));
    context.drawImage(image, transform());
    if (opacity != 1.0)
        context.setOpacity(1.0f);
}
} // namespace bv::gui::base
