#include "bv/host/OutputFile.h"

#include "bv/host/HostError.h"

// What the output checks share on every system: links followed, and the folder a file goes into.
namespace bv::host
{
juce::File OutputFile::followLinks(const juce::File& file)
{
    // As many links as the system itself follows before it gives up on a loop.
    constexpr int maximumLinks = 40;
    auto current = file;
    for (int link = 0; link < maximumLinks && current.isSymbolicLink(); ++link)
        current = current.getLinkedTarget();
    if (current.isSymbolicLink())
        throw HostError::failure("cannot write " + HostError::quoted(file) + ": its links go round in a loop");
    return current;
}

void OutputFile::checkFolder(const juce::File& file)
{
    // A link to a file not there yet is written where it leads, in that folder.
    const auto folder = followLinks(file).getParentDirectory();
    if (!file.exists() && !folder.isDirectory())
        throw HostError::failure("cannot write " + HostError::quoted(file) + ": there is no folder " +
                                 HostError::quoted(folder) + " (create it first)");
}
} // namespace bv::host
