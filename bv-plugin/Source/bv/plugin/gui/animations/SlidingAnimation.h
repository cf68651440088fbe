#pragma once

#include "bv/plugin/gui/animations/Animation.h"

#include <vector>

namespace bv::plugin::gui::animations
{
// Moves a group of views by a distance (units) in one of four directions, the same number of pixels
// every frame. A run starts from the views' current frames; stop puts every view back at its laid-out
// frame (its unscaled frame times its own scale).
//
// Message thread only.
class SlidingAnimation : public Animation
{
public:
    // Values of the direction argument; any other value moves nothing.
    static constexpr int up = 0;    // y decreases
    static constexpr int down = 1;  // y increases
    static constexpr int left = 2;  // x decreases
    static constexpr int right = 3; // x increases

    SlidingAnimation(int direction, double framesPerSecond, double durationSeconds, double distance,
                     std::vector<bv::gui::base::BaseView*> views, AnimationDelegate* delegate);

    void timerCallback(bv::gui::time::Timer* timer) override;
    void start() override;
    void stop() override;
    // A new zoom changes the pixels per frame. With reapply, the views, just laid out again at the new
    // zoom, are moved on by the frames already done, so that a running slide continues from where it
    // had got to.
    void setScale(double newScale, bool reapply) override;

    int direction() const { return slideDirection; }
    // Pixels per frame.
    double step() const { return pixelStep; }

private:
    void moveViews(double pixels);

    int slideDirection;
    double distanceUnits;
    double pixelStep;
};
} // namespace bv::plugin::gui::animations
