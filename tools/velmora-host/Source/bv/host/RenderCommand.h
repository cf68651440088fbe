#pragma once

#include "bv/host/CommandLine.h"

#include <cstdio>
#include <ostream>

namespace bv::host
{
// "velmora-host render": input (a file or the demo phrase), plug-in, layout, state and parameters,
// the render, the WAV file and the summary.
//
// Message thread.
class RenderCommand
{
public:
    static constexpr double demoSampleRate = 48000.0;
    static constexpr double maximumTailSeconds = 10.0;
    // Silence run through the plug-in before the kept audio whenever the render changed its state or
    // parameters, so that ramps and format cross-fades are over when the input starts.
    static constexpr double preRollSeconds = 0.5;
    static constexpr const char* defaultOutput = "render.wav";
    // Shorter renders get no real-time factor: the first blocks' set-up would be most of their time.
    static constexpr double minimumTimedSeconds = 1.0;

    // The summary goes to out (to the error stream when the file itself goes to the standard
    // output), the progress bar (on a terminal) to progress. Throws HostError; answers the exit
    // code.
    static int run(const RenderOptions& options, std::ostream& out, std::FILE* progress);
};
} // namespace bv::host
