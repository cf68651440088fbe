/*
 * Changes the opacity of a group of views linearly over a run. Starting records each view's
 * opacity, and every tick computes the new one from that record and the frame number.
 */
#include "bv/plugin/gui/animations/FadeAnimation.h"

#include <algorithm>

namespace bv::plugin::gui::animations
{
FadeAnimation::FadeAnimation(int direction, double framesPerSecond, double durationSeconds,
                             std::vector<bv::gui::base::BaseView*> views, AnimationDelegate* delegate)
    : Animation(framesPerSecond, durationSeconds, std::move(views), delegate), fadingIn(direction != fadeOut),
      opacityStep((1.0 / static_cast<double>(frames())) * (fadingIn ? 1.0 : -1.0))
{
}

std::unique_ptr<FadeAnimation> FadeAnimation::create(int direction, double framesPerSecond, double durationSeconds,
                                                     std::vector<bv::gui::base::BaseView*> views,
                                                     AnimationDelegate* delegate)
{
    return std::make_unique<FadeAnimation>(direction, framesPerSecond, durationSeconds, std::move(views), delegate);
}

void FadeAnimation::timerCallback(bv::gui::time::Timer*)
{
    // finishFrame counts this frame only afterwards, hence the + 1. With 10 frames, a view
    // starting at 0.5 reaches 1 on the fifth tick and the clamp holds it there.
    const double framesDone = static_cast<double>(frame() + 1);
    for (size_t index = 0; index < animatedViews.size(); ++index)
    {
        const double opacity = startOpacities[index] + framesDone * opacityStep;
        animatedViews[index]->setAlpha(std::clamp(opacity, 0.0, 1.0));
    }
    finishFrame();
}

void FadeAnimation::start()
{
    // Stopping first resets the views, so a restart records the run's proper starting opacity, not
    // a half-faded one.
    if (isRunning())
        stop();
    startOpacities.clear();
    for (const auto* view : animatedViews)
        startOpacities.push_back(view->alpha());
    startFrames();
}

void FadeAnimation::stop()
{
    if (!isRunning())
        return;
    stopTimer();
    for (auto* view : animatedViews)
        view->setAlpha(fadingIn ? 0.0 : 1.0);
}
} // namespace bv::plugin::gui::animations
