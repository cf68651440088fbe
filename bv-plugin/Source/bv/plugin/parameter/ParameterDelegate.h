#pragma once

#include <atomic>

namespace bv::plugin::parameter
{
class Parameter;

// Receives every new normalised value of a Parameter, which stores nothing itself; the receiver
// (the processor core) stores it into the parameter's value cell. Called on whatever thread the
// host sets the value from, the audio thread included: implementations must neither lock nor
// allocate.
class ParameterDelegate
{
public:
    virtual void parameterValueChanged(Parameter* parameter, float newNormalisedValue,
                                       std::atomic<double>* valueStore) = 0;
    virtual ~ParameterDelegate() = default;
};
} // namespace bv::plugin::parameter
