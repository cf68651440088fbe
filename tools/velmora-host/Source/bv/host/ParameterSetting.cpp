/*
 * Turns one NAME=VALUE argument into a trimmed name and value, refusing with a usage error one
 * that lacks an '=' or is blank on either side.
 */
#include "bv/host/ParameterSetting.h"

#include "bv/host/HostError.h"

#include <juce_core/juce_core.h>

namespace bv::host
{
ParameterSetting ParameterSetting::parse(std::string_view text)
{
    const auto equals = text.find('=');
    if (equals == std::string_view::npos)
        throw HostError::usage("--set wants NAME=VALUE, not \"" + std::string(text) + "\"");
    const auto name = juce::String(std::string(text.substr(0, equals))).trim();
    // Any later '=' stays in the value: "A=b=c" gives "A" and "b=c".
    const auto value = juce::String(std::string(text.substr(equals + 1))).trim();
    if (name.isEmpty() || value.isEmpty())
        throw HostError::usage("--set wants NAME=VALUE, not \"" + std::string(text) + "\"");
    return {name.toStdString(), value.toStdString()};
}
} // namespace bv::host
