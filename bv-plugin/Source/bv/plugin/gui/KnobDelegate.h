#pragma once

namespace bv::plugin::gui
{
class Knob;

// The owner of a Knob hears from it here. The knob passes itself; the owner reads the new position
// with Knob::value. Every gesture is bracketed by exactly one start and one end. Message thread only.
class KnobDelegate
{
public:
    virtual ~KnobDelegate();

    virtual void knobValueChanged(Knob& knob) = 0;
    virtual void knobDoubleClicked(Knob& knob) = 0;
    virtual void knobAltClicked(Knob& knob) = 0;
    virtual void knobGestureStarted(Knob& knob) = 0;
    virtual void knobGestureEnded(Knob& knob) = 0;
};
} // namespace bv::plugin::gui
