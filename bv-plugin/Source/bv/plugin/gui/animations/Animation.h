#pragma once

#include "bv/gui/base/BaseView.h"
#include "bv/gui/time/Timer.h"
#include "bv/gui/time/TimerDelegate.h"

#include <cstdint>
#include <vector>

namespace bv::plugin::gui::animations
{
class AnimationDelegate;

// Steps a group of views one frame per tick of its own timer, a fixed number of frames per run. The
// views are not owned: whoever animates them keeps them alive while the animation exists. A run ends
// by itself after its frames (the views stay where the last frame left them, and the delegate is
// told) or through stop, which puts the views back where a run starts from and tells nobody.
//
// Message thread only: every operation, and the timer's ticks.
class Animation : public bv::gui::time::TimerDelegate
{
public:
    ~Animation() override;

    Animation(const Animation&) = delete;
    Animation& operator=(const Animation&) = delete;

    // --- Overridable operations, in their fixed order
    // One frame.
    void timerCallback(bv::gui::time::Timer* timer) override = 0;
    // Restarts a running animation after stop has put its views back.
    virtual void start() = 0;
    // Nothing while idle.
    virtual void stop() = 0;
    // Stores the zoom of the animated views; reapply asks to redo the part of a run already done.
    virtual void setScale(double newScale, bool reapply);

    bool isRunning() const { return frameTimer.isRunning(); }
    double scale() const { return currentScale; }
    std::int64_t frames() const { return frameCount; }
    // Frames done in the current run.
    std::int64_t frame() const { return frameIndex; }
    const bv::gui::time::Timer& timer() const { return frameTimer; }
    const std::vector<bv::gui::base::BaseView*>& views() const { return animatedViews; }

protected:
    Animation(double framesPerSecond, double durationSeconds, std::vector<bv::gui::base::BaseView*> views,
              AnimationDelegate* finishedDelegate);

    // frame = 0 and the timer repeating at the frame interval.
    void startFrames();
    // Counts a frame done; after the last one the timer stops and the delegate is told. Call it last
    // in a tick: the delegate may start the animation again or end it.
    void finishFrame();
    void stopTimer() { frameTimer.stop(); }

    std::vector<bv::gui::base::BaseView*> animatedViews;
    double currentScale = 1.0;

private:
    bv::gui::time::Timer frameTimer;
    double rate;
    std::int64_t frameCount;
    std::int64_t frameIndex = 0;
    AnimationDelegate* delegate;
};
} // namespace bv::plugin::gui::animations
