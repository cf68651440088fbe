#pragma once

#include <chrono>
#include <cstdio>

namespace bv::host
{
// A one-line progress bar on a terminal, redrawn in place. It appears only once a render has run
// for a second, so that short renders print nothing, and only when the stream is a terminal.
//
// One thread.
class ProgressBar
{
public:
    // Draws to the stream only when it is a terminal and enabled is true.
    ProgressBar(std::FILE* stream, bool enabled);
    ~ProgressBar();

    void update(double fractionDone);
    // Clears the bar's line, if it was drawn.
    void finish();

private:
    std::FILE* stream;
    bool active;
    bool drawn = false;
    int lastPercent = -1;
    std::chrono::steady_clock::time_point start;
};
} // namespace bv::host
