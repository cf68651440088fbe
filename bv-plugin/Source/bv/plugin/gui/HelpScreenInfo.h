#pragma once

#include <optional>
#include <string>

namespace bv::plugin::gui
{
// What the help screen shows of the plug-in and tells a support request about it.
struct HelpScreenInfo
{
    std::string productName;
    // Caption line 1.
    std::string spacedProductName;
    // For example "1.0.0".
    std::string version;
    // "AAX", "AU", "AU3", "VST" or "VST3"; empty for the others.
    std::string formatName;
    // Caption line 2.
    std::string spacedVersionAndFormat;
    std::string hostName;
    std::optional<std::string> extraInfo;
};
} // namespace bv::plugin::gui
