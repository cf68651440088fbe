/*
 * Holds a framework picture by pointer and loads pictures from stored bytes or from a path. Both
 * loaders ask the cache first, decode on a miss and store only a valid result, so a failed picture
 * is tried again on the next call. Copying goes through assign, which makes a new framework handle
 * on the same pixels.
 */
#include "bv/gui/base/Image.h"

#include "bv/gui/base/ImageCache.h"
#include "bv/gui/base/ImageDecoder.h"

#include <juce_graphics/juce_graphics.h>

namespace bv::gui::base
{
Image::Image() = default;

Image::Image(const juce::Image& framework) : image(std::make_unique<juce::Image>(framework)) {}

Image::Image(const Image& other)
{
    assign(other);
}

Image& Image::operator=(const Image& other)
{
    if (this != &other)
        assign(other);
    return *this;
}

Image::Image(Image&& other) noexcept = default;
Image& Image::operator=(Image&& other) noexcept = default;
Image::~Image() = default;

void Image::assign(const Image& other)
{
    // The new handle is made before the old one is released, so assigning an object to itself also
    // works.
    if (other.image == nullptr)
        image.reset();
    else
        image = std::make_unique<juce::Image>(*other.image);
}

bool Image::isValid() const
{
    return image != nullptr && image->isValid() && image->getWidth() > 0 && image->getHeight() != 0;
}

int Image::width() const
{
    return image != nullptr ? image->getWidth() : 0;
}

int Image::height() const
{
    return image != nullptr ? image->getHeight() : 0;
}

Image Image::fromEmbedded(const EmbeddedImage& embedded)
{
    const auto key = ImageCache::keyOf(embedded);
    if (auto cached = ImageCache::find(key))
        return Image(*cached);
    auto decoded = decode(embedded.data, embedded.size, ImageFileType::detect);
    // The validity test also guarantees that native() is not null here.
    if (decoded.isValid())
        ImageCache::add(*decoded.native(), key);
    return decoded;
}

Image Image::decode(const void* data, std::size_t size, ImageFileType type)
{
    switch (type)
    {
    case ImageFileType::png:
        return Image(ImageDecoder::decodePng(data, size));
    case ImageFileType::jpeg:
        return Image(ImageDecoder::decodeJpeg(data, size));
    case ImageFileType::detect:
        return Image(ImageDecoder::decodeDetected(data, size));
    }
    // Reached by a value cast from outside the enum. The result holds an image without pixels, so
    // holdsImage() is true and isValid() false, whereas a failed fromFile gives false for both.
    return Image(juce::Image());
}

Image Image::fromFile(const std::string& path)
{
    const auto key = ImageCache::keyOfPath(path);
    if (auto cached = ImageCache::find(key))
        return Image(*cached);

    // The framework's URL takes a local path for an address without a scheme, which it cannot open;
    // an absolute path is therefore read as the file it names.
    const auto text = juce::String::fromUTF8(path.data(), static_cast<int>(path.size()));
    const auto url = juce::File::isAbsolutePath(text) ? juce::URL(juce::File(text)) : juce::URL(text);
    auto stream = url.createInputStream(juce::URL::InputStreamOptions(juce::URL::ParameterHandling::inAddress));
    if (stream == nullptr)
        return {};

    // Read whole (through a buffer) and then recognised by its signature; a stream longer than
    // any picture we would show is refused rather than held in memory.
    constexpr int readBufferBytes = 16384;
    constexpr std::size_t maxFileBytes = 64 * 1024 * 1024;
    // Refers to the stream without owning it, so it must be declared after the stream and
    // destroyed before it.
    juce::BufferedInputStream buffered(*stream, readBufferBytes);
    juce::MemoryBlock bytes;
    // Asking for one byte above the limit tells a full-sized stream from a longer one: 67108864
    // bytes pass, while 67108865 are refused by the next test.
    buffered.readIntoMemoryBlock(bytes, static_cast<::ssize_t>(maxFileBytes + 1));
    if (bytes.getSize() > maxFileBytes)
        return {};
    auto decoded = ImageDecoder::decodeDetected(bytes.getData(), bytes.getSize());
    if (!decoded.isValid())
        return {};
    // The key comes from the path text alone, so while this entry lives, a file changed on disk
    // still yields the earlier picture.
    ImageCache::add(decoded, key);
    return Image(decoded);
}
} // namespace bv::gui::base
