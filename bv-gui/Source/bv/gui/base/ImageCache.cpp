/*
 * Derives 64-bit keys for pictures and passes lookups and additions to the framework's cache,
 * turning its null image into an empty optional.
 */
#include "bv/gui/base/ImageCache.h"

#include <juce_graphics/juce_graphics.h>

namespace bv::gui::base
{
std::int64_t ImageCache::keyOf(const EmbeddedImage& embedded)
{
    // Stored bytes must keep their address and content while cached.
    return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(embedded.data));
}

std::int64_t ImageCache::keyOfPath(std::string_view path)
{
    constexpr std::uint64_t offsetBasis = 0xcbf29ce484222325ULL;
    constexpr std::uint64_t prime = 0x100000001b3ULL;
    std::uint64_t hash = offsetBasis;
    for (const char byte : path)
    {
        // Without the cast, a negative char would sign-extend and alter the hash's upper bits.
        hash ^= static_cast<unsigned char>(byte);
        hash *= prime;
    }
    return static_cast<std::int64_t>(hash);
}

std::optional<juce::Image> ImageCache::find(std::int64_t key)
{
    auto cached = juce::ImageCache::getFromHashCode(key);
    if (!cached.isValid())
        return std::nullopt;
    return cached;
}

void ImageCache::add(const juce::Image& image, std::int64_t key)
{
    juce::ImageCache::addImageToCache(image, key);
}
} // namespace bv::gui::base
