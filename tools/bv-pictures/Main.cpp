// bv-pictures <png folder> <header> <source>
//
// Draws every picture of the picture table, writes each as <png folder>/<name>.png for a look, and
// writes a header and a source that embed the same PNG bytes as bv::gui::base::EmbeddedImage
// constants in namespace bv::gui::base::pictures.

#include "PictureTable.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <exception>
#include <iostream>

namespace
{
// Paints in drawn units of two pixels each way: a 1600 x 1000 picture hands its painter 800 x 500,
// and 331 pixels give 165.5 units. An empty block means that the PNG could not be encoded;
// whatever the painter throws goes on to the caller.
juce::MemoryBlock drawPicture(const bv::pictures::Picture& picture)
{
    // The last argument clears the image, so whatever the painter leaves out stays transparent in
    // the PNG.
    juce::Image image(juce::Image::ARGB, picture.widthPixels, picture.heightPixels, true);
    {
        // The inner block ends the graphics context, so that all drawing is finished before the
        // image is read for encoding.
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(2.0f));
        picture.paint(g, float(picture.widthPixels) / 2.0f, float(picture.heightPixels) / 2.0f);
    }
    juce::MemoryOutputStream png;
    if (!juce::PNGImageFormat().writeImageToStream(image, png))
        return {};
    return png.getMemoryBlock();
}

// Decimal values, 32 to a line, with a comma after the last one too, which a C++ initialiser list
// allows: the bytes 137 and 80 become "137,80,".
juce::String byteList(const juce::MemoryBlock& bytes)
{
    juce::String text;
    const auto* data = static_cast<const unsigned char*>(bytes.getData());
    for (size_t i = 0; i < bytes.getSize(); ++i)
    {
        text << int(data[i]) << ",";
        if (i % 32 == 31)
            text << "\n";
    }
    return text;
}

bool writeText(const juce::File& file, const juce::String& text)
{
    // The folder comes first, as the file cannot be created without it. The text is written as
    // UTF-8 without a byte order mark and with plain line feeds, whatever the platform.
    file.getParentDirectory().createDirectory();
    return file.replaceWithText(text, false, false, "\n");
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc != 4)
    {
        std::cerr << "usage: bv-pictures <png folder> <header> <source>\n";
        return 2;
    }
    const juce::File pngFolder(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));
    const juce::File headerFile(juce::File::getCurrentWorkingDirectory().getChildFile(argv[2]));
    const juce::File sourceFile(juce::File::getCurrentWorkingDirectory().getChildFile(argv[3]));
    pngFolder.createDirectory();

    const juce::String generated = "// Written by bv-pictures from its picture table; edit the table, not this file.\n";
    juce::String header = generated;
    header << "#pragma once\n\n#include \"bv/gui/base/EmbeddedImage.h\"\n\n#include <cstddef>\n\n"
           << "namespace bv::gui::base::pictures\n{\n";
    juce::String source = generated;
    // Only the header's file name is written, so the generated source must find it in its own
    // folder or on the include path.
    source << "#include \"" << headerFile.getFileName() << "\"\n\nnamespace bv::gui::base::pictures\n{\n";
    // The rows of allPictures are gathered apart from the source text, because they take sizeof of
    // the byte arrays and so must follow all of them.
    juce::String namedList;

    for (const auto& picture : bv::pictures::pictureTable())
    {
        juce::MemoryBlock png;
        try
        {
            png = drawPicture(picture);
        }
        catch (const std::exception& failure)
        {
            std::cerr << "bv-pictures: " << picture.name << ": " << failure.what() << "\n";
            return 1;
        }
        // The first failure ends the run before the header and the source are written; the PNG
        // files of earlier pictures stay in the folder.
        if (png.isEmpty() ||
            !pngFolder.getChildFile(juce::String(picture.name) + ".png").replaceWithData(png.getData(), png.getSize()))
        {
            std::cerr << "bv-pictures: cannot write the picture " << picture.name << "\n";
            return 1;
        }
        const juce::String size = juce::String(picture.widthPixels) + " x " + juce::String(picture.heightPixels);
        const juce::String bytesName = juce::String(picture.name) + "Bytes";
        header << "// " << size << " pixels: " << picture.description << "\n"
               << "extern const EmbeddedImage " << picture.name << ";\n";
        // The picture's name serves as C++ identifier and as file name, so it must be valid and
        // unique as both. The constant has external linkage only because the included header
        // declares it extern.
        source << "static const unsigned char " << bytesName << "[] = {\n"
               << byteList(png) << "};\n"
               << "const EmbeddedImage " << picture.name << "{" << bytesName << ", sizeof(" << bytesName << ")};\n\n";
        namedList << "    {\"" << picture.name << "\", " << picture.widthPixels << ", " << picture.heightPixels << ", {"
                  << bytesName << ", sizeof(" << bytesName << ")}},\n";
    }

    header << "\n// Every picture above with its name and pixel size, in table order.\n"
           << "struct NamedPicture\n{\n    const char* name;\n    int width;\n    int height;\n"
           << "    EmbeddedImage image;\n};\n"
           << "extern const NamedPicture allPictures[];\n"
           << "extern const std::size_t pictureCount;\n"
           << "} // namespace bv::gui::base::pictures\n";
    source << "const NamedPicture allPictures[] = {\n"
           << namedList << "};\n"
           << "const std::size_t pictureCount = sizeof(allPictures) / sizeof(allPictures[0]);\n"
           << "} // namespace bv::gui::base::pictures\n";

    if (!writeText(headerFile, header) || !writeText(sourceFile, source))
    {
        std::cerr << "bv-pictures: cannot write " << headerFile.getFullPathName() << " or "
                  << sourceFile.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}
