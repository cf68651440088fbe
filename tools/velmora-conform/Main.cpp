// velmora-conform: loads a VST3 plug-in through the framework's VST3 hosting, as velmora-host does,
// and runs the checks a host's expectations make of it (state, layouts, preparation at every rate
// and block size, parameter texts, automation, the editor, threads, bypass, latency, tail, silence,
// loading) in an order shuffled by a seed it prints. The same seed gives the same order and the
// same random values: a failing run is repeated with --seed.
// Exits 0 when every check passed, 1 when one failed, 2 for a bad command line; with
// --expect-failure CHECK, 0 only when that check failed (a planted fault that must be caught).
#include "bv/conform/ConformanceRun.h"
#include "bv/host/HostError.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <iostream>
#include <random>
#include <set>

namespace
{
using bv::conform::Check;

const char* usage = "usage: velmora-conform --plugin BUNDLE [--seed N] [--only CHECK,...] [--pass-through NAME=VALUE,...]\n"
                    "                       [--automate NAME] [--editor-cycles N] [--load-cycles N]\n"
                    "                       [--expect-failure CHECK] [--list]\n";

// Drops empty parts, so "a,,b," gives a and b, and an empty text gives no parts.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    for (const auto character : text)
        if (character == separator)
        {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        }
        else
            part += character;
    if (!part.empty())
        parts.push_back(part);
    return parts;
}

// Returns the exit code, so that main can report and leave in one statement.
int badUsage(const std::string& message)
{
    std::cerr << "velmora-conform: " << message << "\n" << usage;
    return 2;
}
} // namespace

int main(int argc, char* argv[])
{
    using namespace bv::conform;
    RunOptions options;
    // Two 32-bit random values fill the upper and lower half of a 64-bit seed. It is drawn before
    // the arguments are read, so that --seed can replace it.
    options.seed = std::random_device{}() * 4294967296ull + std::random_device{}();
    std::set<std::string> only;
    std::string expectedFailure;
    bool list = false;
    std::vector<Check> checks;
    for (auto&& part : {stateChecks(), audioChecks(), hostChecks()})
        checks.insert(checks.end(), part.begin(), part.end());

    for (int index = 1; index < argc; ++index)
    {
        const std::string argument = argv[index];
        // Takes the next argument and moves index past it, so the loop does not read a value as an
        // option. At the end of the line it throws, and the handler below turns that into exit
        // code 2, as it does for numbers that std::stoull, std::stoi or std::stof reject.
        const auto value = [&]() -> std::string
        {
            if (index + 1 >= argc)
                throw std::invalid_argument(argument + " wants a value");
            return argv[++index];
        };
        try
        {
            if (argument == "--plugin")
                options.bundle = juce::File::getCurrentWorkingDirectory().getChildFile(value());
            else if (argument == "--seed")
                options.seed = std::stoull(value());
            else if (argument == "--only")
                for (const auto& name : split(value(), ','))
                    only.insert(name);
            else if (argument == "--pass-through")
            {
                options.hasPassThrough = true;
                for (const auto& setting : split(value(), ','))
                {
                    // Splits at the first equals sign: "Gain=0.5" gives the name Gain and the
                    // value 0.5. The check for npos must come first, since npos + 1 wraps to 0 and
                    // the whole text would be read as the number.
                    const auto equals = setting.find('=');
                    if (equals == std::string::npos)
                        throw std::invalid_argument("--pass-through wants NAME=VALUE, not " + setting);
                    options.passThrough.emplace_back(juce::String(setting.substr(0, equals)),
                                                     std::stof(setting.substr(equals + 1)));
                }
            }
            else if (argument == "--automate")
                options.automatedParameter = value();
            else if (argument == "--editor-cycles")
                options.editorCycles = std::stoi(value());
            else if (argument == "--load-cycles")
                options.loadCycles = std::stoi(value());
            else if (argument == "--expect-failure")
                expectedFailure = value();
            else if (argument == "--list")
                list = true;
            else
                return badUsage("unknown argument " + argument);
        }
        catch (const std::exception& error)
        {
            return badUsage(error.what());
        }
    }
    // Comes before the demand for --plugin, so the checks can be listed without a plug-in.
    if (list)
    {
        for (const auto& check : checks)
            std::cout << check.name << ": " << check.summary << "\n";
        return 0;
    }
    if (options.bundle == juce::File())
        return badUsage("--plugin is required");
    // A misspelt name would otherwise filter out every check, and a run of nothing counts as
    // passed.
    for (const auto& name : only)
        if (std::none_of(checks.begin(), checks.end(), [&name](const Check& check) { return check.name == name; }))
            return badUsage("no check " + name);
    // Only the name is tested here. When --only is given too, it must include this check, or the
    // check does not run and counts as not caught.
    if (!expectedFailure.empty() && std::none_of(checks.begin(), checks.end(), [&](const Check& check)
                                                 { return check.name == expectedFailure; }))
        return badUsage("no check " + expectedFailure);

    // Shuffles the full list before --only thins it, so the chosen checks keep the relative order
    // they had in the full run with that seed. If the full order is C, A, B, then --only A,B runs
    // A, B.
    std::mt19937_64 order(options.seed);
    std::shuffle(checks.begin(), checks.end(), order);
    if (!only.empty())
        checks.erase(std::remove_if(checks.begin(), checks.end(),
                                    [&only](const Check& check) { return only.count(check.name) == 0; }),
                     checks.end());

    // This thread becomes the framework's message thread, as VST3 hosting wants.
    juce::ScopedJuceInitialiser_GUI framework;
    // The seed and order go out before the first check, and the flush at the end of the line makes
    // sure they are seen even if the plug-in takes the process down.
    std::cout << "velmora-conform: " << options.bundle.getFullPathName() << "\nseed " << options.seed
              << " (again: --seed " << options.seed << "); order:";
    for (const auto& check : checks)
        std::cout << " " << check.name;
    std::cout << std::endl;

    std::set<std::string> failed;
    for (const auto& check : checks)
    {
        // Each check gets a fresh context, so the failures read below are its own.
        CheckContext context(options, check.name);
        const auto started = juce::Time::getMillisecondCounterHiRes();
        try
        {
            check.run(context);
        }
        catch (const std::exception& error)
        {
            // An exception counts as a failure of this check alone, and the remaining checks still
            // run.
            context.fail(std::string("stopped: ") + error.what());
        }
        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
        if (!context.failures().empty())
            failed.insert(check.name);
        std::cout << (context.failures().empty() ? "ok   " : "FAIL ") << check.name << " ("
                  << juce::String(seconds, 1) << " s)" << std::endl;
    }

    // Here only the expected check decides the exit code; failures of other checks are printed but
    // do not change it.
    if (!expectedFailure.empty())
    {
        const auto caught = failed.count(expectedFailure) != 0;
        std::cout << (caught ? "caught: " : "NOT caught: ") << expectedFailure << std::endl;
        return caught ? 0 : 1;
    }
    std::cout << (failed.empty() ? "all checks passed" : std::to_string(failed.size()) + " check(s) failed")
              << " (seed " << options.seed << ")" << std::endl;
    return failed.empty() ? 0 : 1;
}
