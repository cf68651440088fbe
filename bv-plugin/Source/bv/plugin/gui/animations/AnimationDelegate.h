#pragma once

namespace bv::plugin::gui::animations
{
class Animation;

// Told when a run of an animation has done all its frames; not told when the run is stopped.
// Message thread.
class AnimationDelegate
{
public:
    virtual void animationFinished(Animation& animation) = 0;
    virtual ~AnimationDelegate() = default;
};
} // namespace bv::plugin::gui::animations
