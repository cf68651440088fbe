#include "bv/core/files/AppPaths.h"

#if defined(__linux__)
#include <juce_core/juce_core.h>

#include <cstdlib>

namespace bv::core::files
{
std::string AppPaths::userApplicationDataFolder()
{
    // A relative or empty XDG_CONFIG_HOME is to be ignored.
    if (const auto* configHome = std::getenv("XDG_CONFIG_HOME"); configHome != nullptr && configHome[0] == '/')
        return juce::File(juce::String::fromUTF8(configHome)).getFullPathName().toStdString();
    return juce::File("~/.config").getFullPathName().toStdString();
}
} // namespace bv::core::files
#endif
