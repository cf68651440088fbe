#pragma once

#include "bv/plugin/audio/PitchShiftReader.h"
#include "bv/plugin/audio/VoiceInputHistory.h"
#include "bv/velmora/audio/GrainDelegate.h"

#include <cstdint>
#include <vector>

namespace bv::velmora::audio
{
// What a voice hands a grain when it starts it.
struct GrainStartValues
{
    int64_t inputChannel = 0;
    double gain = 1.0;  // linear
    double pitch = 0.0; // semitones
    int64_t length = 0; // output samples
    int64_t delay = 0;  // samples behind the moment the grain starts
    bool reverse = false;
};

// One short, windowed, pitch-shifted excerpt of one input channel. It fades in over one window,
// sustains, and tells its voice when its fade-out begins, so that the voice's next grain starts
// there and the two cross-fade over one window.
// Threads: audio thread only, inside its voice's processing.
class Grain
{
public:
    // The grain's number is also its slot in the shared pitch reader.
    Grain(GrainDelegate* owner, int64_t number, ::bv::plugin::audio::PitchShiftReader* pitchReader);

    // histories: one per input channel; a grain reads the level of its channel's history that its pitch takes.
    void prepare(int64_t windowLength, const std::vector<double>* fadeInWindow,
                 const std::vector<double>* fadeOutWindow,
                 const std::vector<::bv::plugin::audio::VoiceInputHistory>* histories);

    void start(const GrainStartValues& values);
    // Writes count samples (never more than remain) for the block position blockOffset.
    void render(double* output, int64_t count, int64_t blockOffset);

    int64_t remainingSamples() const { return length - rendered; }
    int64_t getNumber() const { return number; }
    int64_t getLength() const { return length; }
    int64_t getReadOffset() const { return readOffset; }
    bool isReverse() const { return reverse; }
    double getPitch() const { return pitch; }

private:
    void read(double* output, int64_t count, int64_t blockOffset);
    void applyWindows(double* output, int64_t count);

    GrainDelegate* owner;
    int64_t number;
    int64_t inputChannel = 0;
    double gain = 0.0;
    double pitch = 0.0;
    bool reverse = false;
    int64_t length = 0;
    int64_t rendered = 0;
    int64_t windowLength = 0;
    int64_t fadeOutPosition = 0;
    int64_t readOffset = 0;
    const std::vector<double>* fadeInWindow = nullptr;
    const std::vector<double>* fadeOutWindow = nullptr;
    const std::vector<::bv::plugin::audio::VoiceInputHistory>* histories = nullptr;
    // The level of the history the grain reads (-1 the plain history).
    int level = -1;
    ::bv::plugin::audio::PitchShiftReader* pitchReader;

    // The current render.
    int64_t fadeInApplied = 0;
    int64_t remainingInRender = 0;
    int64_t fadeOutApplied = 0;
    int crossState = 0; // 0 fade-out not begun, 1 began in this render, 2 reported
    int64_t crossOffset = 0;
};
} // namespace bv::velmora::audio
