#pragma once

// What Path's platform files share with Path.cpp: the wrapper around the framework's file object
// and the checks each platform makes its own way (PathPlatform.cpp, PathPlatformWindows.cpp).

#include "bv/core/files/Path.h"

#include <juce_core/juce_core.h>

#include <string_view>

namespace bv::core::files
{
class Path::Wrapper
{
public:
    explicit Wrapper(juce::File fileToHold) : file(std::move(fileToHold)) {}

    const juce::File file;
};

namespace detail
{
inline juce::String toJuce(std::string_view text)
{
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

// Whether a name taken from outside (a preset name, a file name) names an entry inside the folder
// it is looked up in: it may hold subfolders, but it may not climb out of the folder, name the
// folder itself, be cut short by a NUL or name anything but a file of the folder.
bool isSafeChildName(std::string_view name);
} // namespace detail
} // namespace bv::core::files
