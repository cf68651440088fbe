/*
 * Loads the plug-in once and prints what it finds as a series of text tables: identity, buses,
 * formats, parameters and the settings kept in the state. The plug-in's saved state is read once,
 * before the tables, and serves both the summary line near the top and the settings table at the
 * end. Acceptance of a layout is asked through LayoutNegotiator::accepts and never set from here.
 * Each table is gathered in full before it is printed, below a heading of its own.
 */
#include "bv/host/InfoCommand.h"

#include "bv/host/CommandSupport.h"
#include "bv/host/FormatCatalogue.h"
#include "bv/host/LayoutNegotiator.h"
#include "bv/host/ParameterControl.h"
#include "bv/host/ProductSettings.h"
#include "bv/host/ProductState.h"
#include "bv/host/StateSetting.h"
#include "bv/host/TextTable.h"

#include <algorithm>
#include <cstdio>

namespace bv::host
{
namespace
{
// The plug-in is created at this rate and block size, so the latency and tail printed are those it
// reports under these settings.
constexpr double probeSampleRate = 48000.0;
constexpr int probeBlockSize = 512;

// Two decimals: 0.5 gives "0.50 s", and an endless tail prints as "inf s". The buffer bounds the
// text, so an extremely large number is cut short and does not overrun it.
std::string secondsText(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

void printBuses(juce::AudioPluginInstance& plugin, std::ostream& out)
{
    TextTable table;
    // Inputs come before outputs, and the index starts again at 0 for each direction, so a row is
    // identified by both columns together.
    for (const auto isInput : {true, false})
        for (int index = 0; index < plugin.getBusCount(isInput); ++index)
        {
            const auto* bus = plugin.getBus(isInput, index);
            table.addRow({isInput ? "input" : "output", std::to_string(index), bus->getName().toStdString(),
                          LayoutNegotiator::describe(bus->getCurrentLayout()),
                          std::string(bus->isMain() ? "main" : "aux") + (bus->isEnabled() ? "" : ", disabled")});
        }
    out << "Buses\n";
    table.print(out, "  ");
}

// Acceptance depends on the channel set and not on the format's name, so formats with equal sets
// are gathered into one row and the plug-in is asked once for them all.
void printOutputFormats(juce::AudioPluginInstance& plugin, std::ostream& out)
{
    struct Group
    {
        juce::AudioChannelSet channels;
        std::string names;
    };
    std::vector<Group> groups;
    for (const auto& format : FormatCatalogue::outputFormats())
    {
        // A linear search keeps the groups in menu order, each at the place of its first format,
        // with later names appended to that row.
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const Group& candidate) { return candidate.channels == format.channels; });
        if (group == groups.end())
            groups.push_back({format.channels, format.name});
        else
            group->names += ", " + format.name;
    }

    TextTable table;
    table.addRow({"formats", "channels", "with the same input", "with a mono input", "bus layout"});
    for (const auto& group : groups)
    {
        // The first layout for the format that the plug-in takes: the format's own, else a carrier.
        std::string same = "refused", mono = "refused", carriedOn;
        // A set that crosses VST3 is its own only candidate. For one that does not, the carriers
        // are tried in order; if none is taken, or there are none, both columns keep "refused".
        for (const auto& candidate : LayoutNegotiator::outputCandidates(group.channels))
        {
            const auto takesSame = LayoutNegotiator::accepts(plugin, candidate, candidate);
            const auto takesMono = LayoutNegotiator::accepts(plugin, juce::AudioChannelSet::mono(), candidate);
            if (!takesSame && !takesMono)
                continue;
            // The search stops at the first candidate that takes either input, so both answers in
            // the row belong to the same layout. One that takes mono alone ends it too, with
            // "refused" under the same input.
            same = takesSame ? "accepted" : "refused";
            mono = takesMono ? "accepted" : "refused";
            if (candidate != group.channels)
                carriedOn = "carried as " + candidate.getDescription().toStdString();
            break;
        }
        // The last column names the carrier if one was used, says "its own" if the format's own
        // set was taken, and stays blank when both inputs were refused.
        table.addRow({group.names, std::to_string(group.channels.size()), same, mono,
                      carriedOn.empty() ? (same == "refused" && mono == "refused" ? "" : "its own") : carriedOn});
    }
    out << "Output formats (layouts the plug-in accepts on its main buses; a format whose own layout\n"
           "cannot cross VST3 here is carried on another layout of as many channels)\n";
    table.print(out, "  ");

    // What no render format names but a host may still ask of the buses.
    const auto mono = juce::AudioChannelSet::mono();
    // The two answers give four outcomes, and the text below tests for both first, so that the
    // later branches can each speak of one input alone.
    const auto monoFromMono = LayoutNegotiator::accepts(plugin, mono, mono);
    const auto monoFromStereo = LayoutNegotiator::accepts(plugin, juce::AudioChannelSet::stereo(), mono);
    out << "Mono output   "
        << (monoFromMono && monoFromStereo ? "accepted"
            : monoFromMono   ? "accepted with a mono input (passed through untouched), refused with a stereo input"
            : monoFromStereo ? "accepted with a stereo input, refused with a mono input"
                             : "refused (with a mono and with a stereo input)")
        << "\n";
    out << "Samples       32-bit float"
        << (plugin.supportsDoublePrecisionProcessing() ? " and 64-bit float" : " only (64-bit processing refused)")
        << " at the buses\n";
}

// The formats --input-format names, by width: what a file's channels can be taken as.
void printInputFormats(std::ostream& out)
{
    // One row per channel count, with the names in menu order. Mono, for example, is found under
    // 1, and the speaker pair under 2.
    std::vector<std::pair<int, std::string>> widths;
    for (const auto& format : FormatCatalogue::inputFormats())
    {
        const auto channels = format.channels.size();
        auto width = std::find_if(widths.begin(), widths.end(), [&](const auto& row) { return row.first == channels; });
        if (width == widths.end())
            widths.emplace_back(channels, format.name);
        else
            width->second += ", " + format.name;
    }
    // Rows were made in the order the widths first appeared, which is not ascending. No two rows
    // have the same width, so the sort needs no rule for ties.
    std::sort(widths.begin(), widths.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    TextTable table;
    table.addRow({"channels", "formats"});
    for (const auto& [channels, names] : widths)
        table.addRow({std::to_string(channels), names});
    out << "Input formats (--input-format NAME says which a file that names no speakers holds, in the\n"
           "order this host writes that format; a file's own speakers choose among those of its width)\n";
    table.print(out, "  ");
}

// The settings without a parameter, which --set reaches through the state.
void printStateSettings(const ProductState& state, std::ostream& out)
{
    TextTable table;
    table.addRow({"name", "values", "default", "current", "heard in"});
    // The current value is read from the state that run obtained, not from the plug-in again. A
    // setting that the state does not yield shows "?" in place of a value.
    for (const auto& setting : StateSetting::all())
    {
        const auto current = setting.read(state);
        std::string modes;
        for (const auto mode : setting.heardInModes)
            modes += (modes.empty() ? "" : ", ") + CommandSupport::modeName(mode);
        // Solo is explained by its effect on the other slots. Any other setting of a slot carries
        // the condition that its slot is enabled, save the enablement itself, which would
        // otherwise depend on itself. Slots count from 0 in the code and from 1 in the text, so
        // slot 0 reads "slot 1".
        if (setting.key == ProductState::slotSolosKey)
            modes += " (while any slot is soloed, only soloed slots that are on and no dry input)";
        else if (setting.slot && setting.key != ProductState::slotEnablementsKey)
            modes += " while slot " + std::to_string(*setting.slot + 1) + " is enabled";
        table.addRow({setting.name, setting.valueNames(), setting.valueName(setting.defaultValue),
                      current ? setting.valueName(*current) : "?", modes});
    }
    out << "Settings kept in the state (no parameters: a host stores them in the plug-in's state; --set\n"
           "NAME=VALUE sets them as it sets parameters)\n";
    table.print(out, "  ");
}

// Values are in the framework's normalised range, so the range column is the plug-in's own text
// for 0 and for 1, and the default and current values go through the same conversion.
void printParameters(juce::AudioPluginInstance& plugin, std::ostream& out)
{
    const auto& parameters = plugin.getParameters();
    TextTable table;
    table.addRow({"index", "id", "name", "range", "default", "current", "notes"});
    for (auto* parameter : parameters)
    {
        std::string notes;
        const auto note = [&notes](const std::string& text) { notes += (notes.empty() ? "" : ", ") + text; };
        // A plug-in without a bypass parameter answers null here, which equals no parameter in the
        // list, so no row gets the note.
        if (parameter == plugin.getBypassParameter())
            note("bypass");
        // The framework's default step count stands for a continuous parameter. A smaller count is
        // worth noting even where the parameter does not call itself discrete.
        if (parameter->isDiscrete() || parameter->getNumSteps() < juce::AudioProcessor::getDefaultNumParameterSteps())
            note(std::to_string(parameter->getNumSteps()) + " steps");
        if (parameter->isMetaParameter())
            note("meta");
        if (!parameter->isAutomatable())
            note("not automatable");
        table.addRow(
            {std::to_string(parameter->getParameterIndex()), ParameterControl::identifier(*parameter),
             parameter->getName(1024).toStdString(),
             ParameterControl::displayText(*parameter, 0.0f) + " to " + ParameterControl::displayText(*parameter, 1.0f),
             ParameterControl::displayText(*parameter, parameter->getDefaultValue()),
             ParameterControl::displayText(*parameter, parameter->getValue()), notes});
    }
    out << "Parameters (" << parameters.size() << ")\n";
    table.print(out, "  ");
}
} // namespace

// The result is 0 whenever the report gets to its end; failures leave as exceptions, as when the
// plug-in cannot be loaded.
int InfoCommand::run(const InfoOptions& options, std::ostream& out)
{
    // This owns the plug-in, and the references taken below point into it, so it has to stay alive
    // until the last table is printed.
    const auto hosted = CommandSupport::loadPlugin(options.plugin, probeSampleRate, probeBlockSize);
    auto& plugin = hosted->getInstance();
    const auto& description = hosted->getDescription();

    out << "Plug-in   " << description.name << " " << description.version << " by " << description.manufacturerName
        << " (" << description.pluginFormatName << ", " << description.category << ")\n";
    out << "Bundle    " << hosted->getBundle().getFullPathName() << "\n";
    out << "Latency   " << plugin.getLatencySamples() << " samples; tail " << secondsText(plugin.getTailLengthSeconds())
        << "\n";
    // A plug-in without the product's state skips the summary line. Within it, each part that
    // could not be read is shown as "?" by itself.
    const auto state = ProductSettings::read(plugin);
    if (state.productState)
        out << "State     mode " << (state.mode ? CommandSupport::modeName(*state.mode) : "?") << ", input "
            << (state.inputFormat ? CommandSupport::formatName(*state.inputFormat) : "?") << ", output "
            << (state.outputFormat ? CommandSupport::formatName(*state.outputFormat) : "?") << "\n";
    if (const auto userDefault = CommandSupport::userDefaultPreset(description))
        out << "Preset    " << userDefault->getFullPathName() << " (the user's default preset, which "
            << description.name << " starts from)\n";
    printBuses(plugin, out);
    printOutputFormats(plugin, out);
    printInputFormats(out);
    printParameters(plugin, out);
    // Tested apart from productState, since the settings table needs the state object itself;
    // without one the report ends after the parameters.
    if (state.state)
        printStateSettings(*state.state, out);
    return 0;
}
} // namespace bv::host
