#pragma once

#include "bv/gui/base/EmbeddedImage.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace juce
{
class Image;
}

namespace bv::gui::base
{
// How Image::decode reads its bytes.
enum class ImageFileType : std::int32_t
{
    detect = 0,
    png = 1,
    jpeg = 2
};

// A handle to a framework picture. It is empty, holds a framework image without pixel data (a
// picture that could not be decoded), or holds a picture. Copies share the pixels; pixels are never
// copied.
//
// Message thread, except Image::fromFile, which the image view's loader also calls on its worker.
class Image
{
public:
    Image();
    // Copying an empty handle gives an empty handle.
    Image(const Image& other);
    Image& operator=(const Image& other);
    Image(Image&& other) noexcept;
    Image& operator=(Image&& other) noexcept;
    ~Image();

    void assign(const Image& other);

    // The framework image; null when empty.
    juce::Image* native() const { return image.get(); }
    bool holdsImage() const { return image != nullptr; }
    // Holds pixel data of a width above 0 and a height other than 0.
    bool isValid() const;
    // In pixels; 0 when empty or without pixel data.
    int width() const;
    int height() const;

    // Through the framework's image cache under the address of the bytes: a stored picture is
    // decoded once and shared. The result always holds a framework image.
    static Image fromEmbedded(const EmbeddedImage& embedded);
    // Decodes without the cache; an unknown type or a failed decode gives an image without pixels.
    static Image decode(const void* data, std::size_t size, ImageFileType type);
    // Through the image cache under the hash of the path text; a path or address that cannot be
    // opened or decoded gives an empty handle.
    static Image fromFile(const std::string& path);

private:
    explicit Image(const juce::Image& framework);

    std::unique_ptr<juce::Image> image;
};
} // namespace bv::gui::base
