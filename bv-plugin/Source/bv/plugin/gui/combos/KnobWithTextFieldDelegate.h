#pragma once

namespace bv::plugin::gui::combos
{
class KnobWithTextField;

// The owner of a KnobWithTextField (the framework editor) hears from it here and maps the reports to
// the parameter: the new normalised value (KnobWithTextField::value) and the host gesture around it.
// Message thread only.
class KnobWithTextFieldDelegate
{
public:
    virtual ~KnobWithTextFieldDelegate();

    virtual void knobWithTextFieldValueChanged(KnobWithTextField& control) = 0;
    virtual void knobWithTextFieldGestureStarted(KnobWithTextField& control) = 0;
    virtual void knobWithTextFieldGestureEnded(KnobWithTextField& control) = 0;
};
} // namespace bv::plugin::gui::combos
