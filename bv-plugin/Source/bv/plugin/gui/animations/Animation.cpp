#include "bv/plugin/gui/animations/Animation.h"

#include "bv/plugin/gui/animations/AnimationDelegate.h"

#include <algorithm>
#include <cmath>

namespace bv::plugin::gui::animations
{
namespace
{
// round(duration / (1 / rate)), at least one frame: a run of no frames would never reach its end.
std::int64_t countFrames(double framesPerSecond, double durationSeconds)
{
    const double frames = std::round(durationSeconds / (1.0 / framesPerSecond));
    if (!std::isfinite(frames) || frames < 1.0)
        return 1;
    return static_cast<std::int64_t>(std::min(frames, 1.0e9));
}

// 1 / rate in single precision, as the frame interval is truncated to whole milliseconds from it
// (45 frames per second tick every 22 ms). Kept within what a timer can run: a period that truncates
// to 0 ms would never tick.
float frameInterval(double framesPerSecond)
{
    const float seconds = static_cast<float>(1.0 / framesPerSecond);
    if (!std::isfinite(seconds) || seconds < 0.001f)
        return 0.001f;
    return std::min(seconds, 3600.0f);
}
} // namespace

Animation::Animation(double framesPerSecond, double durationSeconds, std::vector<bv::gui::base::BaseView*> views,
                     AnimationDelegate* finishedDelegate)
    : animatedViews(std::move(views)), frameTimer(this), rate(framesPerSecond),
      frameCount(countFrames(framesPerSecond, durationSeconds)), delegate(finishedDelegate)
{
    animatedViews.erase(std::remove(animatedViews.begin(), animatedViews.end(), nullptr), animatedViews.end());
}

Animation::~Animation() = default;

void Animation::setScale(double newScale, bool)
{
    currentScale = newScale;
}

void Animation::startFrames()
{
    frameIndex = 0;
    frameTimer.startRepeating(frameInterval(rate));
}

void Animation::finishFrame()
{
    ++frameIndex;
    if (frameIndex < frameCount)
        return;
    frameTimer.stop();
    if (delegate != nullptr)
        delegate->animationFinished(*this);
}
} // namespace bv::plugin::gui::animations
