#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace bv::host
{
// Where a command writes a file the user named (--out, a screenshot), as a user expects it:
// - a symbolic link is followed to its target, which is written; the link stays a link;
// - a regular file (or none yet) is written beside itself as a temporary file that replaces it only
//   when complete, so that a failed write leaves the old file as it was;
// - anything else (a FIFO, /dev/null, a terminal) is written straight into, never replaced. A writer
//   that must seek back (to complete a header) writes such a target through a temporary file in
//   the temporary folder that is copied into it when complete.
//
// One thread.
class OutputFile
{
public:
    // Throws a failure HostError when the target is a folder, its folder cannot be made, or it
    // cannot be opened.
    OutputFile(const juce::File& requested, bool writerSeeks);
    ~OutputFile();

    // The stream to write, once; the caller owns it and must delete it before commit.
    std::unique_ptr<juce::OutputStream> takeStream();

    // Moves the temporary file into place, or copies it into a target that is no regular file.
    // Throws a failure HostError.
    void commit();

    // The file that is written: the requested one, or the target its links lead to.
    const juce::File& target() const noexcept { return resolved; }
    // Whether the target is written straight into (no regular file).
    bool writesStraightInto() const noexcept { return straight; }
    // Whether the target is the process's standard output (the same file, however it is named).
    bool isStandardOutput() const;

    // The file a chain of symbolic links ends at (the file itself when it is none).
    static juce::File followLinks(const juce::File& file);

private:
    juce::File requested;
    juce::File resolved;
    bool straight = false;
    std::unique_ptr<juce::TemporaryFile> temporary;
    std::unique_ptr<juce::OutputStream> stream;
};
} // namespace bv::host
