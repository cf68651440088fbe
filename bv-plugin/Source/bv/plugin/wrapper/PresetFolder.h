#pragma once

#include <string>
#include <string_view>

namespace bv::core::files
{
class Path;
}

namespace bv::plugin::wrapper
{
// Appends the separator and "Presets" to a product folder's text.
void getPresetsFolder(std::string& folder);

// Appends the separator, "Presets", the separator and the file name made safe for the file system
// (every character that could name another folder or device becomes "-").
void getPresetFile(std::string& folder, const char* fileName);

// The order of preset lists: the path texts lower-cased (A to Z only, whatever the locale) and
// compared byte by byte as unsigned bytes, a prefix first. A strict weak order.
bool compareNamesIgnoringCase(const core::files::Path& a, const core::files::Path& b);

// Copies each "*.bvp" file of the factory preset folder into the user preset folder (created when
// missing) unless a file of that name is there already: a user's edited copy is never overwritten.
// Each copy is written beside its target and linked into place only when complete, so an interrupted
// copy never leaves a half-written preset. Failures are not reported; the other files are still
// copied. Message thread.
void installFactoryPresets();
// The same between two given folders.
void installFactoryPresets(const core::files::Path& factoryFolder, const core::files::Path& userFolder);
} // namespace bv::plugin::wrapper
