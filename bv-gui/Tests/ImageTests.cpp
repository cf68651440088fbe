/*
 * Follows picture bytes from their source (built-in tables, memory or files) through decoding to
 * the image a layer holds. The tests encode small pictures themselves, then pass them on whole,
 * cut short or under another format's name. Sharing is checked by comparing the addresses of the
 * pixel data, since equal colours would not show whether a picture had been decoded twice. Two
 * questions are kept apart throughout: whether an image object holds anything, and whether what it
 * holds has pixels.
 */
#include "GuiSnapshot.h"

#include "bv/gui/base/BuiltInPictures.h"
#include "bv/gui/base/Image.h"
#include "bv/gui/base/ImageCache.h"
#include "bv/gui/base/ImageLayer.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using bv::gui::base::EmbeddedImage;
using bv::gui::base::Image;
using bv::gui::base::ImageCache;
using bv::gui::base::ImageFileType;
using bv::gui::base::ImageLayer;
namespace pictures = bv::gui::base::pictures;

namespace
{
// The rvalue reference lets a caller pass a temporary format object. The block returned is a copy,
// so it stays usable after the stream has gone.
juce::MemoryBlock encoded(juce::ImageFileFormat&& format, int width, int height)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    image.clear(image.getBounds(), juce::Colours::red);
    juce::MemoryOutputStream stream;
    format.writeImageToStream(image, stream);
    return stream.getMemoryBlock();
}

// The address identifies the pixel storage: two images with the same address share one decoded
// picture. An image without native data gives nullptr.
const void* pixelsOf(const Image& image)
{
    return image.native() != nullptr ? image.native()->getPixelData() : nullptr;
}
} // namespace

TEST(Image, EveryBuiltInPictureDecodesAtItsSize)
{
    // The toolkit's own 32 pictures (cursors, toggles, chevrons, check mark) and the editor's.
    ASSERT_GE(pictures::pictureCount, 32u);
    for (std::size_t index = 0; index < pictures::pictureCount; ++index)
    {
        const auto& picture = pictures::allPictures[index];
        SCOPED_TRACE(picture.name);
        const auto image = Image::fromEmbedded(picture.image);
        // Stops the test here on a failed decode, because native() is dereferenced below.
        ASSERT_TRUE(image.isValid());
        EXPECT_EQ(image.width(), picture.width);
        EXPECT_EQ(image.height(), picture.height);
        EXPECT_TRUE(image.native()->hasAlphaChannel());
    }
    // The loop compares the pictures with the sizes in their own table; these two sizes are
    // written out here, independently of it.
    EXPECT_EQ(Image::fromEmbedded(pictures::cursorPencil).width(), 44);
    EXPECT_EQ(Image::fromEmbedded(pictures::cursorVerticalArrowsBoxA).height(), 64);
}

TEST(Image, AStoredPictureIsDecodedOnceAndShared)
{
    ImageLayer first, second;
    first.setImage(pictures::toggleOn);
    second.setImage(pictures::toggleOn, 0.25);
    EXPECT_EQ(pixelsOf(first.image), pixelsOf(second.image));
    // Two images without pixels would also compare equal above, so this rules out nullptr on both
    // sides.
    EXPECT_NE(pixelsOf(first.image), nullptr);
    EXPECT_EQ(second.scale, 0.25);
    EXPECT_EQ(first.scale, 0.5);
    EXPECT_EQ(first.frame, bv::core::ui::Rect2D(0.0, 0.0, 20.0, 32.0));
}

TEST(Image, CopiesSharePixels)
{
    const auto original = Image::fromEmbedded(pictures::menuCheckMark);
    const Image copy = original;
    Image assigned;
    assigned = original;
    EXPECT_EQ(pixelsOf(copy), pixelsOf(original));
    EXPECT_EQ(pixelsOf(assigned), pixelsOf(original));
    // Assigning an empty image replaces what the variable held, and it then holds nothing.
    assigned = Image();
    EXPECT_FALSE(assigned.holdsImage());
}

TEST(Image, UndecodableBytesGiveAnImageWithoutPixels)
{
    const unsigned char junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
    const auto fromJunk = Image::fromEmbedded(EmbeddedImage{junk, sizeof(junk)});
    // Bytes that do not decode still leave an object behind, with no pixels and a width of 0. Code
    // that needs pixels has to ask isValid, because holdsImage is true here.
    EXPECT_TRUE(fromJunk.holdsImage());
    EXPECT_FALSE(fromJunk.isValid());
    EXPECT_EQ(fromJunk.width(), 0);
    EXPECT_FALSE(Image::decode(junk, sizeof(junk), ImageFileType::detect).isValid());
    // The cast gives a type that is none of the named formats, and it must be refused like the
    // junk itself.
    EXPECT_FALSE(Image::decode(junk, sizeof(junk), static_cast<ImageFileType>(7)).isValid());
    EXPECT_FALSE(Image().holdsImage());
}

TEST(Image, DamagedPicturesAreRefusedWithoutHarm)
{
    const auto png = encoded(juce::PNGImageFormat(), 16, 16);
    const auto jpeg = encoded(juce::JPEGImageFormat(), 16, 16);
    const auto* pngBytes = static_cast<const unsigned char*>(png.getData());
    const auto* jpegBytes = static_cast<const unsigned char*>(jpeg.getData());
    // A PNG signature is eight bytes long. Keeping it gets the data past a check of the signature,
    // so the failure has to come from what follows; resize fills just the new bytes and leaves the
    // signature alone.
    std::vector<unsigned char> signatureThenJunk(pngBytes, pngBytes + 8);
    signatureThenJunk.resize(64, 0x5a);
    std::vector<unsigned char> jpegMarkerThenJunk{0xff, 0xd8, 0xff, 0xe0};
    jpegMarkerThenJunk.resize(64, 0x5a);
    struct Case
    {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    // The vectors copy their ranges. The fixed cut at 200 bytes relies on the encoded JPEG being
    // longer than that.
    const Case cases[] = {
        {"PNG signature, then junk", signatureThenJunk},
        {"PNG cut short", {pngBytes, pngBytes + png.getSize() / 2}},
        {"JPEG marker, then junk", jpegMarkerThenJunk},
        {"JPEG cut after its header", {jpegBytes, jpegBytes + 200}},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        // Naming the format must not help damaged data through, so each case is tried with
        // detection and with both decoders.
        for (const auto type : {ImageFileType::detect, ImageFileType::png, ImageFileType::jpeg})
            EXPECT_FALSE(Image::decode(test.bytes.data(), test.bytes.size(), type).isValid());
        const auto file = juce::File::createTempFile(".png");
        ASSERT_TRUE(file.replaceWithData(test.bytes.data(), test.bytes.size()));
        // Unlike fromEmbedded with junk, fromFile gives back an image that holds nothing at all.
        EXPECT_FALSE(Image::fromFile(file.getFullPathName().toStdString()).holdsImage());
        file.deleteFile();
    }
}

TEST(Image, DecodeUsesTheNamedFormat)
{
    const auto jpeg = encoded(juce::JPEGImageFormat(), 6, 4);
    EXPECT_TRUE(Image::decode(jpeg.getData(), jpeg.getSize(), ImageFileType::jpeg).isValid());
    EXPECT_TRUE(Image::decode(jpeg.getData(), jpeg.getSize(), ImageFileType::detect).isValid());
    // A named format is binding: there is no fall back to detection, so the bytes accepted above
    // fail as PNG.
    EXPECT_FALSE(Image::decode(jpeg.getData(), jpeg.getSize(), ImageFileType::png).isValid());
}

TEST(Image, ExtensionsChooseTheDecoderExactly)
{
    const auto jpeg = encoded(juce::JPEGImageFormat(), 6, 4);
    struct Case
    {
        const char* extension;
        bool decodes;
    };
    // Only the exact lower-case ".png" forces PNG (which fails on JPEG bytes); ".PNG" detects.
    const Case cases[] = {{".png", false}, {".PNG", true}, {".jpg", true}, {".jpe", true}, {"", true}};
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.extension);
        ImageLayer layer;
        layer.setImageFromMemory(jpeg.getData(), jpeg.getSize(), test.extension);
        EXPECT_EQ(layer.image.isValid(), test.decodes);
        // A failed decode leaves the layer with a width of 0, so code that lays out by width sees
        // an empty picture.
        EXPECT_EQ(layer.width(), test.decodes ? 6.0 : 0.0);
    }
}

TEST(Image, PathKeysAreFnv1aOfThePathBytes)
{
    // Keys are signed, while these three hashes have their top bit set. The casts keep the same 64
    // bits and turn them into negative numbers.
    EXPECT_EQ(ImageCache::keyOfPath(""), static_cast<std::int64_t>(0xcbf29ce484222325ULL));
    EXPECT_EQ(ImageCache::keyOfPath("a"), static_cast<std::int64_t>(0xaf63dc4c8601ec8cULL));
    EXPECT_EQ(ImageCache::keyOfPath("foobar"), static_cast<std::int64_t>(0x85944171f73967e8ULL));
}

TEST(Image, FilesAreReadOnceThroughTheCache)
{
    const auto png = encoded(juce::PNGImageFormat(), 5, 3);
    const auto file = juce::File::createTempFile(".png");
    ASSERT_TRUE(file.replaceWithData(png.getData(), png.getSize()));
    const auto path = file.getFullPathName().toStdString();

    ImageLayer layer;
    EXPECT_TRUE(layer.setImageFromFile(path));
    // The frame is the picture's own size in pixels; the layer's scale is not multiplied in.
    EXPECT_EQ(layer.frame, bv::core::ui::Rect2D(0.0, 0.0, 5.0, 3.0));
    const auto again = Image::fromFile(path);
    // The layer still holds its image, so the address cannot have been freed and reused: equal
    // addresses mean the second call got the same pixels.
    EXPECT_EQ(pixelsOf(again), pixelsOf(layer.image));
    file.deleteFile();

    // A failed load must also drop the picture loaded before it, or the layer would go on showing
    // a file that was not asked for.
    EXPECT_FALSE(layer.setImageFromFile(path + ".missing"));
    EXPECT_FALSE(layer.hasImage());
    EXPECT_EQ(layer.frame, bv::core::ui::Rect2D());
}
