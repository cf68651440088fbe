#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <string>

namespace bv::host
{
// Where a command writes a file the user named (--out, a screenshot), as a user expects it:
// - a symbolic link is followed to its target, which is written; the link stays a link;
// - a regular file (or none yet) is written beside itself as an unnamed temporary file (O_TMPFILE)
//   that is flushed and synced, given a short name and renamed over it only when complete, so that
//   a failed or interrupted write leaves the old file as it was, and a process killed outright
//   leaves nothing behind; the temporary's name is short whatever the target's, so any name the
//   folder takes is written. Where the file system has no unnamed files the temporary is made
//   under its short name (".velmora-XXXXXX.part", with O_EXCL). The new file keeps the old one's
//   mode, owner (where the system lets it) and extended attributes, or gets 0666 less the umask;
// - an existing file that its mode says is read-only, or that has more than one hard link (a rename
//   would split the links, an edit in place would lose the file on a failed write), is refused;
// - the process's standard output, and anything that is no regular file (a FIFO, /dev/null, a
//   terminal), is written straight into, never replaced: a log opened for append (>> log) is
//   appended to. A writer that must seek back (to complete a header) writes such a target through a
//   temporary file in the temporary folder that is copied into it when complete.
// Every write, the last flush, the sync and the close are checked; a failure is a HostError and the
// temporary file goes. SIGINT, SIGTERM, SIGHUP and SIGQUIT remove the named temporary files of the
// moment before the process ends by the signal (removeTemporariesOnSignals).
//
// One thread builds, writes and commits an OutputFile; the signal handler only reads the fixed
// table of temporary paths that it keeps.
class OutputFile
{
public:
    // Throws a failure HostError when the target is a folder, read-only, a file of several hard links,
    // when its folder cannot be made, or when it cannot be opened.
    OutputFile(const juce::File& requested, bool writerSeeks);
    ~OutputFile();

    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // The stream to write, once; the caller owns it and must delete it before commit.
    std::unique_ptr<juce::OutputStream> takeStream();

    // Completes the file: flushes, syncs and closes it, then moves the temporary file into place or
    // copies it into a target that is no regular file. Throws a failure HostError (and removes the
    // temporary file) when any of it fails.
    void commit();

    // Why a write into the stream failed (the system's words), if one did.
    std::optional<std::string> writeError() const;

    // The file that is written: the requested one, or the target its links lead to.
    const juce::File& target() const noexcept { return resolved; }
    // Whether the target is written straight into (no regular file, or the standard output).
    bool writesStraightInto() const noexcept { return straight; }
    // Whether the target is the process's standard output (the same file, however it is named).
    bool isStandardOutput() const noexcept { return standardOutput; }

    // Throws the failure HostError that writing the file would throw for what it is now (a folder, a
    // read-only file, one of several hard links, a name too long), so that a command refuses it
    // before it works.
    static void checkWritable(const juce::File& file);
    // Throws a failure HostError for a file that is not there in a folder that is not there either:
    // a render's output is written only into a folder the user has (an editor's pictures go into
    // a folder made for them).
    static void checkFolder(const juce::File& file);

    // The file a chain of symbolic links ends at (the file itself when it is none).
    static juce::File followLinks(const juce::File& file);

    // Installs the handler that removes the temporary files of the moment on the signals above (those
    // the process does not ignore), then ends the process by the same signal. Called once by main.
    static void removeTemporariesOnSignals();

    // A temporary file in a folder, read and written through its descriptor, mode 0600: unnamed
    // (O_TMPFILE) where the file system allows, else ".velmora-XXXXXX.part" made with O_EXCL. It goes
    // when the object goes, unless placed; a named one also when a signal ends the process. Throws a
    // failure HostError when it cannot be made.
    class Scratch
    {
    public:
        explicit Scratch(const juce::File& folder);
        ~Scratch();
        Scratch(const Scratch&) = delete;
        Scratch& operator=(const Scratch&) = delete;

        int descriptor() const noexcept { return handle; }
        // A path that opens the file while the descriptor is open (/proc/self/fd/N for an unnamed one).
        juce::File path() const;
        // Makes the complete file the target, in one step for whoever looks at the target's name:
        // a short name of its own first (an unnamed file is linked there), the descriptor closed,
        // then renamed over the target. The errno of a failure, or 0; on failure the file goes as
        // it would have.
        int placeAs(const juce::File& target);

    private:
        juce::File folder;
        int slot = -1;
        int handle = -1;
        bool named = false;

        void claimSlot();
        int makeName(const juce::File& in);
        void releaseName();
    };

private:
    class Stream;

    struct Status
    {
        int error = 0;
    };

    juce::File requested;
    juce::File resolved;
    bool straight = false;
    // Whether a file of the name was there to replace.
    bool replacing = false;
    bool standardOutput = false;
    std::unique_ptr<Scratch> temporary;
    int targetDescriptor = -1;
    Status status;
    std::unique_ptr<juce::OutputStream> stream;

    [[noreturn]] void fail(const std::string& what, int error) const;
    void syncAndClose(int& descriptor, bool regular);
};
} // namespace bv::host
