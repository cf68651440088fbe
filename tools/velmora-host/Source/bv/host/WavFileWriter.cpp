/*
 * Streams float blocks into a temporary WAV file and swaps it over the target at the end. The
 * constructor opens everything or throws; write then only remembers a failure, which finish
 * reports before the target is touched. After finish the writer is gone, so further calls to
 * either do nothing.
 */
#include "bv/host/WavFileWriter.h"

#include "bv/host/HostError.h"

namespace bv::host
{
WavFileWriter::WavFileWriter(const juce::File& file, double sampleRate, AudioFiles::WavLayout wavLayout)
    : target(file), layout(std::move(wavLayout)), channels(layout.layoutChannelOf.size())
{
    if (file.isDirectory())
        throw HostError::failure("cannot write " + HostError::quoted(file) + ": it is a folder");
    const auto folder = file.getParentDirectory();
    if (!folder.isDirectory() && !folder.createDirectory())
        throw HostError::failure("cannot create the folder " + HostError::quoted(folder));
    // write fills one pointer per entry of layoutChannelOf, so the count must match the channels
    // the file is opened with.
    if (static_cast<int>(layout.layoutChannelOf.size()) != layout.fileChannels.size())
        throw HostError::failure("cannot write " + HostError::quoted(file) +
                                 ": the channel layout does not fit the audio");

    temporary = std::make_unique<juce::TemporaryFile>(file);
    auto stream = temporary->getFile().createOutputStream();
    if (stream == nullptr)
        throw HostError::failure("cannot write " + HostError::quoted(file));
    juce::WavAudioFormat wav;
    writer.reset(wav.createWriterFor(stream.get(), sampleRate, layout.fileChannels, 32, {}, 0));
    if (writer == nullptr)
        throw HostError::failure("cannot write " + HostError::quoted(file) + " as a WAV file");
    // Until here the unique_ptr frees the stream if no writer could be made; keeping it longer
    // would delete it twice.
    stream.release(); // the writer owns it now
}

WavFileWriter::~WavFileWriter() = default;

void WavFileWriter::write(const juce::AudioBuffer<float>& block, int start, int count)
{
    if (writer == nullptr || count <= 0)
        return;
    // Indexed by file channel: with layoutChannelOf {1, 0}, the file's first channel comes from
    // the block's second.
    for (std::size_t channel = 0; channel < channels.size(); ++channel)
        channels[channel] = block.getReadPointer(layout.layoutChannelOf[channel], start);
    if (!writer->writeFromFloatArrays(channels.data(), static_cast<int>(channels.size()), count))
        failed = true;
}

void WavFileWriter::finish()
{
    if (writer == nullptr)
        return;
    if (!writer->flush())
        failed = true;
    // This also closes the stream, which has to happen before the temporary file is moved.
    writer.reset(); // writes the final header
    if (failed)
        throw HostError::failure("cannot write " + HostError::quoted(target) + " (disk full?)");
    if (!temporary->overwriteTargetFileWithTemporary())
        throw HostError::failure("cannot replace " + HostError::quoted(target));
}
} // namespace bv::host
