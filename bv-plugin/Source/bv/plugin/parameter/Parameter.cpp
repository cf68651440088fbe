/*
 * Connects the framework's float parameter to the plugin's own value handling. The host sees a
 * linear range, while the converter maps between normalised and real values and makes and reads
 * the text. Changes go to the delegate together with the address of the stored value, and then to
 * the host through the gesture controller.
 */
#include "bv/plugin/parameter/Parameter.h"

#include "bv/plugin/parameter/ParameterDelegate.h"
#include "bv/plugin/parameter/ParameterInfo.h"
#include "bv/plugin/parameter/ParameterRange.h"

#include <exception>

namespace bv::plugin::parameter
{
namespace
{
// The framework's range is what the host is told: linear from the minimum to the maximum.
constexpr float frameworkInterval = 0.01f;
// Hosts that order parameters by version (Audio Units) need a non-zero hint.
constexpr int parameterVersionHint = 1;

juce::String toJuce(std::string_view text)
{
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

// Returns the pointer so that the check can stand inside an initialiser list, where a statement
// cannot.
template <typename Pointer> Pointer* required(Pointer* pointer)
{
    if (pointer == nullptr)
        std::terminate();
    return pointer;
}
} // namespace

// The label is empty because getText already includes the unit, and a host that appends the label
// would show it twice. In the auval tool the parameter reports itself as meta whatever its range
// says.
Parameter::Parameter(const wrapper::ParameterInfo* info, const ParameterRange* range, const ParameterDisplay* display,
                     ParameterDelegate* parameterDelegate, bool runsInAuvalTool)
    : juce::AudioParameterFloat(
          juce::ParameterID(toJuce(required(info)->id), parameterVersionHint), toJuce(info->name),
          juce::NormalisableRange<float>(static_cast<float>(required(range)->minimum),
                                         static_cast<float>(range->maximum), frameworkInterval, 1.0f),
          static_cast<float>(range->defaultValue), juce::AudioParameterFloatAttributes().withLabel({})),
      value(range->defaultValue), delegate(required(parameterDelegate)), gestureController(*this),
      converter(range, display), index(info->index), displayName(info->name), meta(range->meta != 0 || runsInAuvalTool)
{
}

Parameter::~Parameter() = default;

float Parameter::getValue() const
{
    return static_cast<float>(value.load());
}

// Stores nothing itself: the delegate receives the address of value along with the requested
// number. The value that the framework's base class keeps is bypassed, so read getValue or
// getRealValue instead.
void Parameter::setValue(float newNormalisedValue)
{
    required(delegate)->parameterValueChanged(this, newNormalisedValue, &value);
}

float Parameter::getDefaultValue() const
{
    return static_cast<float>(converter.getDefaultNormalised());
}

juce::String Parameter::getText(float normalisedValue, int) const
{
    return juce::String::fromUTF8(converter.toTextWithUnit(normalisedValue).c_str());
}

float Parameter::getValueForText(const juce::String& text) const
{
    const auto normalised = converter.fromText(text.toStdString(), value.load());
    // Text that the converter cannot read yields the current value, so a mistyped entry changes
    // nothing.
    return static_cast<float>(normalised.value_or(value.load()));
}

bool Parameter::isMetaParameter() const
{
    return meta;
}

double Parameter::getRealValue() const
{
    return converter.toValue(value.load());
}

double Parameter::toNormalised(double realValue) const
{
    return converter.toNormalised(realValue);
}

bool Parameter::isAngle() const
{
    return converter.isAngle();
}

// The host is told the number requested here, not one read back from value after the delegate's
// call.
void Parameter::setValueAndTellHost(float newNormalisedValue)
{
    setValue(newNormalisedValue);
    gestureController.notifyHostOfValue(newNormalisedValue);
}

// A timed gesture ends by itself; an untimed one needs a matching endGesture.
void Parameter::beginGesture(bool timed)
{
    if (timed)
        gestureController.beginTimedGesture(timedGestureMilliseconds);
    else
        gestureController.beginGesture();
}

void Parameter::endGesture()
{
    gestureController.endGesture();
}
} // namespace bv::plugin::parameter
