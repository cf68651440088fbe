#pragma once

#include "bv/host/HostedPlugin.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace bv::host
{
// What the two commands share: paths given on the command line, the plug-in they name, and the
// names of stored values.
class CommandSupport
{
public:
    // A path as the user gave it, relative to the working folder.
    static juce::File resolvePath(const std::string& path);

    // The plug-in of --plugin, or the default one.
    static std::unique_ptr<HostedPlugin> loadPlugin(const std::optional<std::string>& path, double sampleRate,
                                                    int blockSize);

    // The display name of a stored render format, "format 57" for a value that is none.
    static std::string formatName(std::int64_t format);
    static std::string modeName(std::int64_t mode);
};
} // namespace bv::host
