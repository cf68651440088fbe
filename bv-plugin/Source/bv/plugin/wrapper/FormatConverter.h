#pragma once

#include "bv/audio/buffers/AudioBufferView.h"
#include "bv/plugin/audio/render/RenderFormat.h"

#include <gsl/span>

#include <cstdint>
#include <vector>

namespace bv::plugin::wrapper
{
// The constant gain matrices from the non-LFE channels of one format to those of another: each row
// holds the panning of a source placed at that input speaker, exactly as the renderers pan voices.
// Built once per library on first use and read without locks afterwards.
class FormatConversionTable
{
public:
    struct Matrix
    {
        const double* gains = nullptr; // rows x columns, row after row
        int64_t rows = 0;
        int64_t columns = 0;
        double at(int64_t row, int64_t column) const { return gains[row * columns + column]; }
        bool exists() const { return gains != nullptr; }
    };

    static const FormatConversionTable& instance();

    // The matrix of a pair, with the stereo family read as StereoVBAP on both sides; an empty matrix
    // for pairs without one (ambisonic inputs, Mono outputs, a format to itself).
    Matrix lookup(audio::render::RenderFormat input, audio::render::RenderFormat output) const;
    size_t getMatrixCount() const { return matrixCount; }

private:
    FormatConversionTable();

    static constexpr int formatCount = audio::render::renderFormatCount;
    struct Slot
    {
        int64_t offset = -1;
        int64_t rows = 0;
        int64_t columns = 0;
    };
    std::vector<Slot> slots; // formatCount x formatCount, indexed by input then output
    std::vector<double> gains;
    size_t matrixCount = 0;
};

// Adds a block in one render format into a block in another, scaled by a per-sample gain: channel by
// channel within one family, through the conversion matrix between families. LFE channels never take
// part (copyLfeChannels carries them).
// Threads: prepare on the configuration thread; everything else on its unit's audio thread.
class FormatConverter
{
public:
    enum GainMode : int
    {
        CallerGains = 0,
        Unity = 1
    };

    FormatConverter();

    void prepare(int64_t blockSize, int gainMode);
    void setGainMode(int mode) { gainMode = mode; }
    int getGainMode() const { return gainMode; }
    // Copies up to the block size of gains.
    void setGains(gsl::span<const double> newGains);
    void convert(::bv::audio::buffers::AudioBufferView input, audio::render::RenderFormat inputFormat,
                 ::bv::audio::buffers::AudioBufferView output, audio::render::RenderFormat outputFormat);

private:
    void process();
    void copyChannels(int64_t count);
    void mixWithMatrix(int64_t count);

    int gainMode = Unity;
    int64_t blockSize = 0;
    ::bv::audio::buffers::AudioBuffer* inputBuffer = nullptr;
    int64_t inputStart = 0;
    int64_t inputLength = 0;
    audio::render::RenderFormat inputFormat = audio::render::RenderFormat::StereoVBAP;
    ::bv::audio::buffers::AudioBuffer* outputBuffer = nullptr;
    int64_t outputStart = 0;
    audio::render::RenderFormat outputFormat = audio::render::RenderFormat::StereoVBAP;
    std::vector<double> gains;
    const FormatConversionTable* table;
};

// Carries the LFE channels of a dry block into the output: both NHK 22.2 LFE channels are summed into a
// single LFE; otherwise each destination LFE channel is overwritten with the source LFE of its rank
// (a single source LFE feeds both of NHK 22.2's). Nothing unless both formats have LFE channels.
void copyLfeChannels(::bv::audio::buffers::AudioBufferView source, audio::render::RenderFormat sourceFormat,
                     ::bv::audio::buffers::AudioBufferView destination, audio::render::RenderFormat destinationFormat);
} // namespace bv::plugin::wrapper
