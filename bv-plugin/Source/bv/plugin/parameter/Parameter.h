#pragma once

#include "bv/plugin/parameter/ParameterGestureController.h"
#include "bv/plugin/parameter/ParameterValueConverter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <string_view>

namespace bv::plugin::wrapper
{
struct ParameterInfo;
} // namespace bv::plugin::wrapper

namespace bv::plugin::parameter
{
class ParameterDelegate;
struct ParameterDisplay;
struct ParameterRange;

// An automatable parameter of the framework's float kind whose normalised value lives in one atomic
// cell. A new value is not stored blindly: it goes to the delegate (the processor core), which
// stores it. Texts come from the parameter's converter, and so does the reading of typed text, on
// the parameter's own scale (the framework's linear range is only what the host is told).
//
// Threads: getValue and setValue may be called on any thread, the audio thread included; they take
// no lock and allocate nothing. Texts, gestures and setValueAndTellHost are for the host's and the
// editor's threads.
class Parameter : public juce::AudioParameterFloat
{
public:
    // Ends the process when info, range or delegate is null (and the converter when display is).
    Parameter(const wrapper::ParameterInfo* info, const ParameterRange* range, const ParameterDisplay* display,
              ParameterDelegate* delegate, bool runsInAuvalTool);
    ~Parameter() override;

    float getValue() const override;
    void setValue(float newNormalisedValue) override;
    float getDefaultValue() const override;
    // The host's text and, after one space, the unit; the maximum length is not applied.
    juce::String getText(float normalisedValue, int maximumLength) const override;
    // Typed text on the parameter's own scale ("-6" for a gain is -6 dB); text that names no value
    // leaves the value where it is.
    float getValueForText(const juce::String& text) const override;
    bool isMetaParameter() const override;

    int64_t getIndex() const { return index; }
    std::string_view getDisplayName() const { return displayName; }
    double getNormalisedValue() const { return value.load(); }
    double getRealValue() const;
    double toNormalised(double realValue) const;
    bool isAngle() const;
    const ParameterValueConverter& getConverter() const { return converter; }

    // The value is stored at once, and the host hears of it in order with the gestures: after every
    // gesture call decided before, also one another thread is still telling it.
    void setValueAndTellHost(float newNormalisedValue);
    // The framework's function of this name is not virtual and tells the host past the gesture
    // queue; it is not callable on this class (a framework reference still reaches it, as a host's
    // own code uses it).
    void setValueNotifyingHost(float) = delete;
    // Timed: a gesture that ends 100 ms after the last timed begin.
    void beginGesture(bool timed);
    void endGesture();
    ParameterGestureController& getGestureController() { return gestureController; }

    static constexpr int timedGestureMilliseconds = 100;

private:
    std::atomic<double> value;
    ParameterDelegate* delegate;
    ParameterGestureController gestureController;
    ParameterValueConverter converter;
    int64_t index;
    std::string_view displayName;
    bool meta;
};
} // namespace bv::plugin::parameter
