/*
 * Builds the framework's switch from a parameter description and sends value changes through the
 * gesture controller, so that they keep their order with the gesture calls.
 */
#include "bv/plugin/parameter/BoolParameter.h"

#include "bv/plugin/parameter/ParameterInfo.h"

#include <exception>

namespace bv::plugin::parameter
{
namespace
{
constexpr int parameterVersionHint = 1;

const wrapper::ParameterInfo& required(const wrapper::ParameterInfo* info)
{
    if (info == nullptr)
        std::terminate();
    return *info;
}

// The length is passed along because a string_view need not end in a zero byte.
juce::String toJuce(std::string_view text)
{
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}
} // namespace

BoolParameter::BoolParameter(const wrapper::ParameterInfo* info)
    : juce::AudioParameterBool(juce::ParameterID(toJuce(required(info).id), parameterVersionHint), toJuce(info->name),
                               false, juce::AudioParameterBoolAttributes().withLabel({})),
      gestureController(*this), index(static_cast<int32_t>(info->index))
{
}

BoolParameter::~BoolParameter() = default;

// The value is set before the host is notified, so a host that reads it back in response gets the
// new one.
void BoolParameter::setValueAndTellHost(float newValue)
{
    // The framework keeps its own setValue private to this class: reached through the base.
    static_cast<juce::AudioProcessorParameter&>(*this).setValue(newValue);
    gestureController.notifyHostOfValue(newValue);
}

// Needs no matching end call; calling it again during the gesture moves the end further out.
void BoolParameter::beginTimedGesture()
{
    gestureController.beginTimedGesture(timedGestureMilliseconds);
}
} // namespace bv::plugin::parameter
