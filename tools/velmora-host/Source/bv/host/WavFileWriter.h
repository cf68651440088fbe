#pragma once

#include "bv/host/AudioFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

namespace bv::host
{
// A 32-bit float WAV file written block by block, so that a long render never sits in memory. It
// is written to a temporary file beside the target, which it replaces only when finished; a writer
// destroyed unfinished leaves the target as it was.
//
// One thread.
class WavFileWriter
{
public:
    // Throws HostError when the folder cannot be made or the file cannot be opened.
    WavFileWriter(const juce::File& file, double sampleRate, AudioFiles::WavLayout layout);
    ~WavFileWriter();

    // The block's channels are in the layout's order; they go into the file in its own order.
    void write(const juce::AudioBuffer<float>& block, int start, int count);
    // Completes the file and moves it into place. Throws HostError.
    void finish();

private:
    juce::File target;
    AudioFiles::WavLayout layout;
    std::unique_ptr<juce::TemporaryFile> temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    std::vector<const float*> channels;
    bool failed = false;
};
} // namespace bv::host
