#pragma once

#include "bv/host/AudioFiles.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace bv::host
{
// An input that arrives as a stream (the standard input, a FIFO, a pipe's /dev/fd name): a WAV,
// RF64, AIFF or FLAC stream is read as it comes, its header first, then no more frames than asked
// for, so that a render of a few seconds of a long stream starts at once and holds only those
// seconds; the stream's end ends the input, whatever its header promised (a writer that cannot seek
// back cannot give the length). Any other stream (Ogg Vorbis, the encodings libsndfile reads) is kept
// whole in an unnamed temporary file and read as a file.
//
// One thread.
class StreamedInput
{
public:
    // Reads the header from the open descriptor (owned when `owned`). `what` names the stream in
    // messages. Throws HostError for a stream that is no audio this host reads.
    StreamedInput(int descriptor, bool owned, std::string what);
    ~StreamedInput();
    StreamedInput(const StreamedInput&) = delete;
    StreamedInput& operator=(const StreamedInput&) = delete;

    double fileSampleRate() const;
    const juce::AudioChannelSet& layout() const;

    // The audio from the stream's start: `frames` of it at the stream's own rate (fewer where the
    // stream ends first), or all of it; resampled to the target rate when it differs. Once.
    AudioFiles::Audio read(std::optional<std::int64_t> frames, std::optional<double> targetSampleRate);

    // How many frames of the stream's own rate a render of `renderFrames` at `renderRate` needs,
    // with the resampler's reach past the last one.
    static std::int64_t framesFor(std::int64_t renderFrames, double renderRate, double fileRate);

private:
    class Stream;
    struct Parsed;
    std::unique_ptr<Parsed> parsed;
};
} // namespace bv::host
