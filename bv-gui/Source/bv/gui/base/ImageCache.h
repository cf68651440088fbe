#pragma once

#include "bv/gui/base/EmbeddedImage.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace juce
{
class Image;
}

namespace bv::gui::base
{
// The keys under which pictures live in the framework's image cache. Stored pictures are known by
// the address of their bytes, pictures read from a path by a hash of the path text; both kinds of
// key share the one cache.
//
// Message thread, apart from the image loader's worker; the framework's cache locks its own lookups.
class ImageCache
{
public:
    static std::int64_t keyOf(const EmbeddedImage& embedded);
    // 64-bit FNV-1a of the path's bytes as given, without any normalisation.
    static std::int64_t keyOfPath(std::string_view path);

    // The cached picture under the key, when there is one.
    static std::optional<juce::Image> find(std::int64_t key);
    static void add(const juce::Image& image, std::int64_t key);
};
} // namespace bv::gui::base
