#pragma once

#include "bv/plugin/gui/animations/Animation.h"

#include <memory>
#include <vector>

namespace bv::plugin::gui::animations
{
// Fades a group of views in (opacity rising by 1 / frames per frame) or out (falling). A run starts
// from the views' current opacity; stop puts them back at 0 after a fade-in and at 1 after a
// fade-out, the opacity a run of that direction starts from.
//
// Message thread only.
class FadeAnimation : public Animation
{
public:
    // Values of the direction argument: 0 fades out, any other value fades in.
    static constexpr int fadeOut = 0;
    static constexpr int fadeIn = 1;

    FadeAnimation(int direction, double framesPerSecond, double durationSeconds,
                  std::vector<bv::gui::base::BaseView*> views, AnimationDelegate* delegate);

    static std::unique_ptr<FadeAnimation> create(int direction, double framesPerSecond, double durationSeconds,
                                                 std::vector<bv::gui::base::BaseView*> views,
                                                 AnimationDelegate* delegate);

    void timerCallback(bv::gui::time::Timer* timer) override;
    void start() override;
    void stop() override;

    bool fadesIn() const { return fadingIn; }
    // Opacity change per frame: 1 / frames, negative when fading out.
    double step() const { return opacityStep; }

private:
    bool fadingIn;
    double opacityStep;
    // The opacity of each view when the run started. The framework keeps an opacity in steps of
    // 1/255, so adding the step to the read-back value frame after frame would lose up to half a
    // step of 1/255 per frame and end a fade-in short of full opacity; each frame is set from here.
    std::vector<double> startOpacities;
};
} // namespace bv::plugin::gui::animations
