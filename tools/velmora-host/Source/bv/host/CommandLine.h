#pragma once

#include "bv/host/EditorAction.h"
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
    // What the input's channels are when its file names no speakers (--input-format).
    std::optional<std::string> inputFormat;
    std::optional<std::string> mode;
    std::vector<ParameterSetting> settings;
    std::optional<std::string> preset;
    // Where to write the plug-in's state, once the settings hold, as a preset file (--save-preset).
    std::optional<std::string> savedPreset;
    std::optional<double> seconds;
};

struct EditorOptions
{
    std::optional<std::string> plugin;
    std::optional<std::string> outputFormat;
    std::optional<std::string> mode;
    std::vector<ParameterSetting> settings;
    std::optional<std::string> preset;
    // With --play: the input runs through the plug-in in real time while the editor is open.
    bool play = false;
    // The file --play names; the demo phrase without one.
    std::optional<std::string> playInput;
    // With --play: the rate to play at (the file is resampled to it); the file's own without one.
    std::optional<int> sampleRate;
    // From --actions; empty with --script, whose file the command reads.
    std::vector<EditorAction> actions;
    std::optional<std::string> script;
};

// The tool's command line: "info", "render" or "editor" and their options (or --help, alone or after
// a command, or --version alone), each option as "--name value" or
// "--name=value". Everything is checked here that can be checked without the plug-in: numbers and
// their ranges, format and mode names, NAME=VALUE forms, the editor's actions. Throws a usage HostError.
struct CommandLine
{
    enum class Command
    {
        help,
        version,
        info,
        render,
        editor
    };

    Command command = Command::help;
    // With help: the command whose help was asked for ("velmora-host render --help"); help itself for
    // the overview of every command.
    Command helpTopic = Command::help;
    InfoOptions info;
    RenderOptions render;
    EditorOptions editor;

    // The arguments after the program name.
    static CommandLine parse(const std::vector<std::string>& arguments);
    // The overview of the commands, or one command's help with every option it takes.
    static std::string usage(Command topic = Command::help);
    // "velmora-host 1.0.0", the project's version, and a line break.
    static std::string versionText();
};
} // namespace bv::host
