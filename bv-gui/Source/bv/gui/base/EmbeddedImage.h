#pragma once

#include <cstddef>

namespace bv::gui::base
{
// The bytes of a PNG or JPEG file stored in the program. The bytes live as long as the program, and
// their address is what the image cache knows them by.
struct EmbeddedImage
{
    const unsigned char* data = nullptr;
    std::size_t size = 0;
};
} // namespace bv::gui::base
