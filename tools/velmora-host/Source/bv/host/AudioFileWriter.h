#pragma once

#include "bv/host/AudioFiles.h"
#include "bv/host/OutputFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bv::host
{
// An audio file written block by block, so that a long render never sits in memory, in the container
// its name asks for: WAV (32-bit float, WAVE_FORMAT_EXTENSIBLE with the layout's speaker mask, or
// none for plain channels), AIFF or FLAC (24-bit, through the framework's writers). The file goes
// where OutputFile puts it: a regular file is replaced only by a complete new one, and a writer
// destroyed unfinished leaves it as it was; a FIFO or a device is written straight into (the WAV
// header is written first, from the length announced, so that a reader of a pipe gets it at once).
//
// One thread.
class AudioFileWriter
{
public:
    enum class Container
    {
        wav,
        aiff,
        flac
    };

    // The container a file's name asks for by its extension (.wav or .wave, .aif or .aiff, .flac;
    // any case), WAV for a name without one; empty for another extension.
    static std::optional<Container> containerFor(const juce::File& file);
    // What a user may write: "a .wav, .aiff or .flac name".
    static std::string containerChoices();
    // "32-bit float WAV", "24-bit AIFF", "24-bit FLAC".
    static std::string describe(Container container);
    // A WAV whose data outgrows 4 GiB: "32-bit float RF64 (WAV beyond 4 GiB)".
    static std::string rf64Description();
    // Whether a WAV of the layout carries its speaker mask (WAVE_FORMAT_EXTENSIBLE): a layout of
    // more than two speakers; mono, stereo and plain channels have the plain float header.
    static bool writesSpeakerMask(const AudioFiles::WavLayout& layout);
    // Whether the container keeps samples beyond full scale (float) rather than clipping them.
    static bool keepsOvers(Container container);

    // Throws a usage HostError for a name of no container here, a failure HostError when the file
    // cannot be opened. totalFrames is the number of frames that will be written.
    AudioFileWriter(const juce::File& file, double sampleRate, AudioFiles::WavLayout layout, std::int64_t totalFrames);
    ~AudioFileWriter();

    // The block's channels are in the layout's order; they go into the file in its own order.
    void write(const juce::AudioBuffer<float>& block, int start, int count);
    // Completes the file and puts it in place. Throws a failure HostError.
    void finish();

    Container getContainer() const noexcept { return container; }
    // Whether the WAV is written as RF64, its data too large for a RIFF header.
    bool writesRf64() const noexcept { return rf64; }
    // The file written: the one named, or the target of the links it names.
    const juce::File& target() const noexcept { return output->target(); }
    // Whether the file is the process's standard output.
    bool writesStandardOutput() const { return output->isStandardOutput(); }

private:
    class FloatWav;

    juce::File file;
    Container container;
    AudioFiles::WavLayout layout;
    std::int64_t totalFrames;
    std::int64_t framesWritten = 0;
    std::unique_ptr<OutputFile> output;
    std::unique_ptr<FloatWav> wav;
    std::unique_ptr<juce::AudioFormatWriter> framework;
    std::vector<const float*> channels;
    bool failed = false;
    bool rf64 = false;
};
} // namespace bv::host
