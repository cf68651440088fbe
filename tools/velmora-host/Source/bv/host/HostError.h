#pragma once

#include <juce_core/juce_core.h>

#include <stdexcept>
#include <string>

namespace bv::host
{
// What the tool reports as its one line of failure. A usage error (a bad command line) exits with 2,
// every other failure (a plug-in that will not load, a missing or foreign file, a refused layout)
// with 1.
class HostError : public std::runtime_error
{
public:
    enum class Kind
    {
        usage,
        failure
    };

    HostError(Kind errorKind, const std::string& message) : std::runtime_error(message), kind(errorKind) {}

    static HostError usage(const std::string& message) { return {Kind::usage, message}; }
    static HostError failure(const std::string& message) { return {Kind::failure, message}; }

    // A path as the messages show it: 'path'.
    static std::string quoted(const juce::File& file) { return "'" + file.getFullPathName().toStdString() + "'"; }

    Kind getKind() const noexcept { return kind; }
    int exitCode() const noexcept { return kind == Kind::usage ? 2 : 1; }

private:
    Kind kind;
};
} // namespace bv::host
