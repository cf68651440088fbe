/*
 * Redraws one terminal line at most once per whole percent, and wipes it on finish or destruction.
 */
#include "bv/host/ProgressBar.h"

#include <algorithm>
#include <string>
#include <unistd.h>

namespace bv::host
{
namespace
{
constexpr double delaySeconds = 1.0;
constexpr int barWidth = 40;
} // namespace

ProgressBar::ProgressBar(std::FILE* output, bool enabled)
    : stream(output), active(enabled && output != nullptr && isatty(fileno(output)) == 1),
      start(std::chrono::steady_clock::now())
{
}

ProgressBar::~ProgressBar()
{
    finish();
}

void ProgressBar::update(double fractionDone)
{
    if (!active)
        return;
    const auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (elapsed < delaySeconds)
        return;
    const auto fraction = std::clamp(fractionDone, 0.0, 1.0);
    // Cut, not rounded: 0.999 shows 99 %, and 100 % needs a full 1.0.
    const auto percent = static_cast<int>(fraction * 100.0);
    if (percent == lastPercent)
        return;
    lastPercent = percent;
    // Half done gives 20 of the 40 marks.
    const auto filled = static_cast<int>(fraction * barWidth);
    const auto bar = std::string(static_cast<std::size_t>(filled), '#') +
                     std::string(static_cast<std::size_t>(barWidth - filled), '.');
    std::fprintf(stream, "\rrendering [%s] %3d%%  %.1f s", bar.c_str(), percent, elapsed);
    std::fflush(stream);
    drawn = true;
}

void ProgressBar::finish()
{
    if (drawn)
    {
        // Blanks 72 columns: the text before the time takes 59, which leaves 13 for the time.
        // Clearing drawn afterwards makes a second call, such as the destructor's, do nothing.
        std::fprintf(stream, "\r%*s\r", barWidth + 32, "");
        std::fflush(stream);
        drawn = false;
    }
}
} // namespace bv::host
