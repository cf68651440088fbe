#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <utility>

namespace bv::host
{
// The descriptor of an input that arrives as a stream (the standard input, a FIFO), and whether the
// caller owns it; -1 for a file, which is read as a file. `path` is the text the user gave, `file`
// the file it names. Throws a failure HostError when a stream cannot be opened.
std::pair<int, bool> inputStreamOf(const std::string& path, const juce::File& file);

// Whether the two name the same file on the disk (through links, or two names of one file).
bool isSameFileOnDisk(const juce::File& first, const juce::File& second);
} // namespace bv::host
