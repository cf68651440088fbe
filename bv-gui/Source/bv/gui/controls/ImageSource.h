#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace juce
{
class InputStream;
class MemoryBlock;
} // namespace juce

namespace bv::gui::controls
{
// Where the image view's loader may read a picture from, and how much it accepts. The text comes from
// outside, so it only ever selects between two fixed ways of reading: a bounded GET over https for an
// address, or the picture file at an absolute local path. It is never run, opened as anything else or
// handed to a shell. Any thread.
struct ImageSource
{
    enum class Kind
    {
        // An https address of a ".png", ".jpg" or ".jpeg" picture: read through a web stream.
        webStream,
        // An absolute local path: read as a picture file.
        file,
        // Anything else: another scheme (http, file, ftp ...), an https address of anything but those
        // three pictures, or a relative path, which the framework would take for an address.
        refused
    };

    // Larger web pictures are refused unread.
    static constexpr std::int64_t maxStreamBytes = 524288;
    static constexpr int connectionTimeoutMs = 5000;

    // The extension of the text's last path component, with its dot, lower-cased byte by byte; empty
    // without one.
    static std::string extensionOf(const std::string& pathOrAddress);
    static Kind classify(const std::string& pathOrAddress);

    // All of a stream whose announced total length n is 1 to maxStreamBytes, read in as many pieces as
    // it takes; nothing for any other length, a stream that ends or fails before n bytes, or when
    // shouldStop answers true between two pieces.
    static std::optional<juce::MemoryBlock> readWhole(juce::InputStream& stream,
                                                      const std::function<bool()>& shouldStop);
};
} // namespace bv::gui::controls
