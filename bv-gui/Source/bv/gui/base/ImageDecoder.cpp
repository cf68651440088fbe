/*
 * Turns encoded bytes into premultiplied framework images. The signature selects the reader; the
 * PNG and JPEG readers check the header's dimensions before allocating, decode to tightly packed
 * 8-bit rows and share one conversion. Library errors become null images: libpng's through return
 * values, libjpeg's through a jump back into readJpeg.
 */
#include "bv/gui/base/ImageDecoder.h"

#include <juce_graphics/juce_graphics.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace bv::gui::base
{
namespace
{
bool sizeIsAcceptable(long long width, long long height)
{
    // Multiplied as long long because 65536 x 65536 would wrap to 0 in 32 bits. 4096 x 4096 is
    // exactly the limit and passes.
    return width > 0 && height > 0 && width * height <= ImageDecoder::maxPixels;
}

// Rows of 8-bit RGBA (or RGB when channels is 3) into a premultiplied framework image.
juce::Image toFrameworkImage(const unsigned char* pixels, int width, int height, int channels)
{
    // Left uncleared, since the loops write every pixel.
    juce::Image image(juce::Image::ARGB, width, height, false);
    const juce::Image::BitmapData destination(image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
    {
        const auto* source = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width * channels);
        auto* line = destination.getLinePointer(y);
        for (int x = 0; x < width; ++x, source += channels)
        {
            auto* pixel = reinterpret_cast<juce::PixelARGB*>(line + x * destination.pixelStride);
            pixel->setARGB(channels == 4 ? source[3] : 255, source[0], source[1], source[2]);
            // Needs the alpha set just before: red 200 at alpha 128 becomes about 100.
            pixel->premultiply();
        }
    }
    return image;
}

struct JpegErrors
{
    // Must stay the first member, as jpegErrorExit casts the manager's pointer to the whole
    // struct.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Replaces libjpeg's default handler, which ends the process. It must not return to the library.
[[noreturn]] void jpegErrorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

void jpegIgnoreMessage(j_common_ptr) {}

// Lives in decodeJpeg's frame, which the jump does not skip, so its buffer is released normally
// after an error halfway through.
struct DecodedRows
{
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};

// Kept free of objects with destructors: a libjpeg error comes back through longjmp.
bool readJpeg(const unsigned char* data, std::size_t size, DecodedRows& rows)
{
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegErrorExit;
    errors.manager.output_message = jpegIgnoreMessage;
    // Set before the decoder is created, so that later errors land here with the value 1.
    if (setjmp(errors.jump) != 0)
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || !sizeIsAcceptable(info.image_width, info.image_height))
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Follows the header read, which sets the default colour space, and precedes the start, which
    // applies it.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    // The buffer and the conversion both count on 3 bytes per pixel.
    if (info.output_components != 3)
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    rows.width = static_cast<int>(info.output_width);
    rows.height = static_cast<int>(info.output_height);
    rows.rgb.resize(static_cast<std::size_t>(rows.width) * static_cast<std::size_t>(rows.height) * 3);
    while (info.output_scanline < info.output_height)
    {
        // libjpeg advances output_scanline with each row read; at width 100, row 2 starts at byte
        // 600.
        JSAMPROW row = rows.rgb.data() + static_cast<std::size_t>(info.output_scanline) * rows.width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

bool hasSignature(const void* data, std::size_t size, const unsigned char* signature, std::size_t length)
{
    return data != nullptr && size >= length && std::memcmp(data, signature, length) == 0;
}
} // namespace

juce::Image ImageDecoder::decodePng(const void* data, std::size_t size)
{
    if (data == nullptr || size == 0)
        return {};
    // The simplified interface keeps libpng's error jumps inside libpng.
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, data, size) == 0)
        return {};
    if (!sizeIsAcceptable(image.width, image.height))
    {
        // A begun read that is not finished must be freed by hand.
        png_image_free(&image);
        return {};
    }
    // Set before the buffer is sized, because PNG_IMAGE_SIZE depends on it: 100 x 50 pixels take
    // 20000 bytes.
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    // The row stride of 0 means rows without padding, as toFrameworkImage expects.
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0)
    {
        png_image_free(&image);
        return {};
    }
    return toFrameworkImage(pixels.data(), static_cast<int>(image.width), static_cast<int>(image.height), 4);
}

juce::Image ImageDecoder::decodeJpeg(const void* data, std::size_t size)
{
    if (data == nullptr || size == 0)
        return {};
    DecodedRows rows;
    if (!readJpeg(static_cast<const unsigned char*>(data), size, rows))
        return {};
    return toFrameworkImage(rows.rgb.data(), rows.width, rows.height, 3);
}

juce::Image ImageDecoder::decodeDetected(const void* data, std::size_t size)
{
    static constexpr unsigned char pngSignature[] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    static constexpr unsigned char jpegSignature[] = {0xff, 0xd8};
    if (hasSignature(data, size, pngSignature, sizeof(pngSignature)))
        return decodePng(data, size);
    if (hasSignature(data, size, jpegSignature, sizeof(jpegSignature)))
        return decodeJpeg(data, size);
    if (data == nullptr || size == 0)
        return {};
    // The false makes the stream read the caller's bytes in place.
    juce::MemoryInputStream stream(data, size, false);
    juce::GIFImageFormat gif;
    if (gif.canUnderstand(stream))
    {
        // The format test has consumed the first bytes, so decoding must start over.
        stream.setPosition(0);
        return gif.decodeImage(stream);
    }
    return {};
}
} // namespace bv::gui::base
