#pragma once

namespace bv::gui::controls
{
class TextLabel;

// Receives the value steps of a label's vertical and horizontal drags. Message thread.
class TextLabelDelegate
{
public:
    virtual ~TextLabelDelegate();
    // step is a whole number of units (positive to the right and up); command tells whether the
    // command key was held.
    virtual void labelDragged(TextLabel* label, float step, bool command) = 0;
};
} // namespace bv::gui::controls
