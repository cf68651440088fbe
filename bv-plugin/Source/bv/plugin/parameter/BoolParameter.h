#pragma once

#include "bv/plugin/parameter/ParameterGestureController.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>

namespace bv::plugin::wrapper
{
struct ParameterInfo;
} // namespace bv::plugin::wrapper

namespace bv::plugin::parameter
{
// The framework's on/off parameter (value, text and parsing are the framework's) with a gesture
// controller; the processor's smooth-bypass switch.
//
// Threads: as the framework's parameter; gestures as ParameterGestureController.
class BoolParameter : public juce::AudioParameterBool
{
public:
    // Ends the process when info is null. Off by default.
    explicit BoolParameter(const wrapper::ParameterInfo* info);
    ~BoolParameter() override;

    int32_t getIndex() const { return index; }
    // As Parameter::setValueAndTellHost: the host hears of the value after the gesture calls
    // decided before it.
    void setValueAndTellHost(float newValue);
    // Not the framework's, which tells the host past the gesture queue (see Parameter).
    void setValueNotifyingHost(float) = delete;
    // A gesture that ends 100 ms after the last timed begin.
    void beginTimedGesture();
    ParameterGestureController& getGestureController() { return gestureController; }

    static constexpr int timedGestureMilliseconds = 100;

private:
    ParameterGestureController gestureController;
    int32_t index;
};
} // namespace bv::plugin::parameter
