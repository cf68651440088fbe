/*
 * Shifts a group of views by an equal pixel step per tick. The step is derived from the distance
 * in units, the scale and the frame count, so a scale change recomputes it. Frames are moved
 * relative to where they are, while stop rebuilds them from the unscaled layout.
 */
#include "bv/plugin/gui/animations/SlidingAnimation.h"

namespace bv::plugin::gui::animations
{
SlidingAnimation::SlidingAnimation(int direction, double framesPerSecond, double durationSeconds, double distance,
                                   std::vector<bv::gui::base::BaseView*> views, AnimationDelegate* delegate)
    : Animation(framesPerSecond, durationSeconds, std::move(views), delegate), slideDirection(direction),
      distanceUnits(distance), pixelStep(distance * currentScale / static_cast<double>(frames()))
{
}

void SlidingAnimation::timerCallback(bv::gui::time::Timer*)
{
    moveViews(pixelStep);
    finishFrame();
}

void SlidingAnimation::start()
{
    if (isRunning())
        stop();
    startFrames();
}

void SlidingAnimation::stop()
{
    if (!isRunning())
        return;
    stopTimer();
    for (auto* view : animatedViews)
        view->setFrame(view->unscaledFrame() * view->scale());
}

void SlidingAnimation::setScale(double newScale, bool reapply)
{
    if (newScale == currentScale)
        return;
    currentScale = newScale;
    // A distance of 30 over 10 frames is 3 pixels a frame at scale 1 and 6 at scale 2. Reapplying
    // after 4 frames then moves the views 24 pixels, which is right only if they have just been
    // laid out afresh.
    pixelStep = newScale * distanceUnits / static_cast<double>(frames());
    if (reapply)
        moveViews(static_cast<double>(frame()) * pixelStep);
}

void SlidingAnimation::moveViews(double pixels)
{
    for (auto* view : animatedViews)
    {
        auto moved = view->frame();
        switch (slideDirection)
        {
        case up:
            moved.y -= pixels;
            break;
        case down:
            moved.y += pixels;
            break;
        case left:
            moved.x -= pixels;
            break;
        case right:
            moved.x += pixels;
            break;
        default:
            // An unknown direction leaves the whole group where it is.
            return;
        }
        view->setFrame(moved);
    }
}
} // namespace bv::plugin::gui::animations
