/*
 * Decides from the text alone how a picture may be read, and loads a web stream into memory within
 * a fixed limit. In classify, a text with a scheme must pass the https and extension checks, while
 * one without a scheme needs a leading slash. readWhole returns the complete block or nothing, so
 * its caller never gets a partial picture.
 */
#include "bv/gui/controls/ImageSource.h"

#include "bv/core/files/Path.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace bv::gui::controls
{
namespace
{
constexpr std::string_view schemeSeparator = "://";

std::string lowerCase(std::string text)
{
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // UTF-8 bytes can be as plain char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char byte) { return static_cast<char>(std::tolower(byte)); });
    return text;
}

// The scheme of an address ("https" of "https://..."), lower-cased; empty for a text that is no
// address. A scheme is a letter followed by letters, digits, "+", "-" or ".".
std::string schemeOf(const std::string& text)
{
    const auto separator = text.find(schemeSeparator);
    if (separator == std::string::npos || separator == 0)
        return {};
    const auto scheme = text.substr(0, separator);
    if (!std::isalpha(static_cast<unsigned char>(scheme.front())))
        return {};
    const bool wellFormed =
        std::all_of(scheme.begin(), scheme.end(),
                    [](unsigned char byte) { return std::isalnum(byte) || byte == '+' || byte == '-' || byte == '.'; });
    return wellFormed ? lowerCase(scheme) : std::string();
}
} // namespace

std::string ImageSource::extensionOf(const std::string& pathOrAddress)
{
    // The text taken as a path, as the framework splits it; an address's host and folders are folders.
    return lowerCase(core::files::Path(pathOrAddress).getExtension());
}

ImageSource::Kind ImageSource::classify(const std::string& pathOrAddress)
{
    if (pathOrAddress.empty() || pathOrAddress.find('\0') != std::string::npos)
        return Kind::refused;

    const auto scheme = schemeOf(pathOrAddress);
    if (!scheme.empty())
    {
        if (scheme != "https")
            return Kind::refused;
        static const std::array<std::string, 3> webPictures{".png", ".jpg", ".jpeg"};
        const auto extension = extensionOf(pathOrAddress);
        const bool picture = std::find(webPictures.begin(), webPictures.end(), extension) != webPictures.end();
        return picture ? Kind::webStream : Kind::refused;
    }
    return pathOrAddress.front() == '/' ? Kind::file : Kind::refused;
}

std::optional<juce::MemoryBlock> ImageSource::readWhole(juce::InputStream& stream,
                                                        const std::function<bool()>& shouldStop)
{
    const auto total = stream.getTotalLength();
    // An unknown length, reported as -1, is refused here too. The upper limit also keeps the later
    // casts to size_t and int lossless.
    if (total <= 0 || total > maxStreamBytes)
        return std::nullopt;

    juce::MemoryBlock bytes(static_cast<std::size_t>(total));
    auto* destination = static_cast<char*>(bytes.getData());
    std::int64_t received = 0;
    while (received < total)
    {
        if (shouldStop && shouldStop())
            return std::nullopt;
        // With a total of 1000 and 600 received, the next read asks for 400 and writes at offset
        // 600.
        const int wanted = static_cast<int>(total - received);
        const int got = stream.read(destination + received, wanted);
        // Zero means the stream ended early; going on would loop forever.
        if (got <= 0)
            return std::nullopt;
        received += got;
    }
    return bytes;
}
} // namespace bv::gui::controls
