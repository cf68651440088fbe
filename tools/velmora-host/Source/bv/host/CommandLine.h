#pragma once

#include "bv/host/ParameterSetting.h"

#include <optional>
#include <string>
#include <vector>

namespace bv::host
{
struct InfoOptions
{
    std::optional<std::string> plugin;
};

struct RenderOptions
{
    static constexpr int defaultBlockSize = 512;
    static constexpr int minimumRate = 8000;
    static constexpr int maximumRate = 384000;
    static constexpr int maximumBlockSize = 16384;
    static constexpr double maximumSeconds = 3600.0;

    std::optional<std::string> plugin;
    std::optional<std::string> input;
    std::optional<std::string> output;
    std::optional<int> sampleRate;
    int blockSize = defaultBlockSize;
    std::optional<std::string> outputFormat;
    std::optional<std::string> mode;
    std::vector<ParameterSetting> settings;
    std::optional<std::string> preset;
    std::optional<double> seconds;
};

// The tool's command line: "info" or "render" and their options, each option as "--name value" or
// "--name=value". Everything is checked here that can be checked without the plug-in: numbers and
// their ranges, format and mode names, NAME=VALUE forms. Throws a usage HostError.
struct CommandLine
{
    enum class Command
    {
        help,
        info,
        render
    };

    Command command = Command::help;
    InfoOptions info;
    RenderOptions render;

    // The arguments after the program name.
    static CommandLine parse(const std::vector<std::string>& arguments);
    static std::string usage();
};
} // namespace bv::host
