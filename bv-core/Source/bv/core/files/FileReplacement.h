#pragma once

#include <string>
#include <string_view>

namespace bv::core::files
{
// Writes the bytes to a fresh file beside the target, flushes them to the disk and puts that file
// in the target's place in one step, so that a failed or interrupted save leaves the previous file
// as it was: the target is either the old file or the new one, whole. A target that is a folder or
// that the user made read-only is left alone (false). Saving through a symbolic link keeps the link.
//
// Threads: any; saves of one target from two threads each leave one whole file.
bool replaceFileContent(const std::string& target, std::string_view bytes);

// Writes what the system still holds of the file to the disk; false when the file cannot be opened
// or the system reports a failure.
bool flushToDisk(const std::string& file);
} // namespace bv::core::files
