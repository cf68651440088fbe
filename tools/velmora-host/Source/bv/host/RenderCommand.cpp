/*
 * Renders an input through a plug-in to an audio file and reports what was done. run checks the
 * paths, loads the input and then the plug-in at the input's rate, negotiates the buses, and
 * applies the preset, mode, formats and parameters before it works out the length. Each rendered
 * block goes both to the file writer and to the level meter. The helpers above run turn the
 * negotiated layout, the state read back and the measured levels into the names, notes and
 * warnings of the report. Most of that report is printed before rendering starts, the speed and
 * levels after it.
 */
#include "bv/host/RenderCommand.h"

#include "bv/host/AudioFileWriter.h"
#include "bv/host/AudioFiles.h"
#include "bv/host/ChannelLevels.h"
#include "bv/host/CommandSupport.h"
#include "bv/host/ComponentState.h"
#include "bv/host/DemoPhrase.h"
#include "bv/host/FormatCatalogue.h"
#include "bv/host/HostError.h"
#include "bv/host/LayoutNegotiator.h"
#include "bv/host/OfflineRenderer.h"
#include "bv/host/OutputFile.h"
#include "bv/host/ParameterControl.h"
#include "bv/host/PresetFile.h"
#include "bv/host/ProductSettings.h"
#include "bv/host/ProductState.h"
#include "bv/host/ProgressBar.h"
#include "bv/host/TextTable.h"
#include "bv/plugin/audio/render/RenderFormatTables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>

namespace bv::host
{
namespace
{
// Formats into a buffer of its own, so the stream's precision and flags stay as they are; text
// beyond 63 characters is cut.
std::string fixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// The tail the plug-in reports at the source's rate, in samples: none for a negative or no tail,
// maximumTailSeconds for an endless one or a longer one.
std::int64_t tailSamples(const InputAudio& source, juce::AudioPluginInstance& plugin)
{
    // A tail that is not a number has to be caught first, because std::min would pass it on to
    // llround, which has no defined result for it. An infinite tail passes this test and is capped
    // by the minimum. A tail of 2.5 s at 48 kHz gives 120000 samples.
    auto tail = plugin.getTailLengthSeconds();
    if (std::isnan(tail) || tail < 0.0)
        tail = 0.0;
    tail = std::min(tail, RenderCommand::maximumTailSeconds);
    return std::llround(tail * source.sampleRate);
}

// The name of each output channel as the plug-in means it: its speaker on the bus, or, on a carrier,
// the product's label of the channel in the format its state names.
std::vector<std::string> channelNames(const NegotiatedLayout& layout, const ProductSettings::Outcome& state)
{
    using plugin::audio::render::RenderFormat;
    std::vector<std::string> names;
    std::vector<std::string> labels;
    // The format number comes from the plug-in's state, so its range is tested before it is cast
    // and used to look up labels. Off a carrier the labels stay empty, since the bus's own
    // speakers give the names.
    if (layout.outputIsCarrier && state.outputFormat && *state.outputFormat >= 0 &&
        *state.outputFormat < plugin::audio::render::renderFormatCount)
    {
        const auto format = static_cast<RenderFormat>(*state.outputFormat);
        if (plugin::audio::render::isAmbisonic(format))
            for (int channel = 0; channel < layout.output.size(); ++channel)
                labels.push_back("ACN" + std::to_string(channel));
        else
            labels = plugin::audio::render::getHostChannelLabels(format);
    }
    for (int channel = 0; channel < layout.output.size(); ++channel)
    {
        // A carrier can be wider than the format's list of labels. The channels past its end are
        // named by their number from 1, so with six labels the seventh channel is called 7.
        if (layout.outputIsCarrier)
            names.push_back(static_cast<std::size_t>(channel) < labels.size()
                                ? labels[static_cast<std::size_t>(channel)]
                                : std::to_string(channel + 1));
        else
            names.push_back(
                juce::AudioChannelSet::getAbbreviatedChannelTypeName(layout.output.getTypeOfChannel(channel))
                    .toStdString());
        // A channel type without an abbreviation gives an empty name, which would leave its row in
        // the table without a label.
        if (names.back().empty())
            names.back() = std::to_string(channel + 1);
    }
    return names;
}

// Rows follow the file's channel order, while levels and names are both indexed by the layout's
// channel. layoutChannelOf translates from one to the other, so both lists must hold an entry for
// every channel it names. Warnings are collected on the way and printed below the table, where
// they do not break up its rows.
void printLevels(const std::vector<ChannelLevel>& levels, const AudioFiles::WavLayout& file,
                 const std::vector<std::string>& names, bool fileKeepsOvers, std::ostream& out)
{
    TextTable table;
    table.addRow({"channel", "peak dBFS", "RMS dBFS"});
    std::vector<std::string> warnings;
    for (const auto channel : file.layoutChannelOf)
    {
        const auto& level = levels[static_cast<std::size_t>(channel)];
        const auto& name = names[static_cast<std::size_t>(channel)];
        table.addRow({name, ChannelLevels::decibelText(level.peak), ChannelLevels::decibelText(level.rms)});
        if (level.nonFiniteSamples > 0)
            warnings.push_back("warning: channel " + name + " has " + std::to_string(level.nonFiniteSamples) +
                               " samples that are not finite");
        // A peak of exactly 1.0 is full scale and draws no warning. The plus sign can be fixed
        // text because a peak above 1.0 lies above 0 dBFS: 1.5 is about 3.5 dB over.
        if (level.peak > 1.0)
            warnings.push_back("warning: channel " + name + " peaks above 0 dBFS, at +" +
                               ChannelLevels::decibelText(level.peak) + " dBFS, in " + std::to_string(level.overs) +
                               (level.overs == 1 ? " sample" : " samples") + " over full scale, and " +
                               (fileKeepsOvers ? "is kept so in the float file, but a player or a conversion to "
                                                 "integer samples clips it"
                                               : "is clipped in the file"));
    }
    if (std::all_of(levels.begin(), levels.end(), [](const ChannelLevel& level) { return !(level.peak > 0.0); }))
        warnings.push_back("warning: the output is silent: every sample of every channel is 0");
    out << "levels    (in the file's channel order)\n";
    table.print(out, "  ");
    for (const auto& warning : warnings)
        out << warning << "\n";
}
// Lines on how the input's channels were taken and on buses that carry other formats than the
// plug-in renders: the file's speakers against the input format, the buses against the formats.
std::vector<std::string> layoutNotes(const juce::AudioChannelSet& file, const OutputFormat* named,
                                     const NegotiatedLayout& layout, const ProductSettings::Outcome& state)
{
    std::vector<std::string> notes;
    // Without a usable input format in the state there is nothing to compare the file or the buses
    // with, so no note is made at all.
    if (!state.productState || !state.inputFormat || *state.inputFormat < 0 ||
        *state.inputFormat >= plugin::audio::render::renderFormatCount)
        return notes;
    using plugin::audio::render::RenderFormat;
    const auto input = static_cast<RenderFormat>(*state.inputFormat);
    const auto inputName = CommandSupport::formatName(*state.inputFormat);
    const auto inputSet = FormatCatalogue::channelSetOf(input);
    const auto fileNames = !file.isDiscreteLayout();
    std::string speakers;
    // Builds the speaker list for the first note. Mono and stereo files get neither note about the
    // file, since both branches ask for more than two channels.
    for (int channel = 0; channel < file.size(); ++channel)
        speakers += (channel == 0 ? "" : " ") +
                    juce::AudioChannelSet::getAbbreviatedChannelTypeName(file.getTypeOfChannel(channel)).toStdString();
    // A file's speakers are the format's when each finds its own (WAV's back pair is a rear pair).
    if (file.size() > 2 && fileNames && inputSet != file && !LayoutNegotiator::routesBySpeaker(file, inputSet))
        notes.push_back("the input file names its channels " + speakers + "; they are taken as " + inputName +
                        (named != nullptr ? ", as --input-format says" : ", the plug-in's layout of those speakers"));
    else if (file.size() > 2 && !fileNames && named == nullptr)
        notes.push_back("the input file names no speakers; its " + std::to_string(file.size()) +
                        " channels are taken as " + inputName +
                        " in the order this host writes it (--input-format says what they are)");

    // A bus that equals the carrier for its width is left out: its speakers only transport the
    // channels and say nothing about their format.
    if (layout.input.size() > 2 && !layout.input.isDiscreteLayout() &&
        FormatCatalogue::formatOf(layout.input) != std::optional<RenderFormat>(input) &&
        layout.input != LayoutNegotiator::carrierOf(layout.input.size()))
        notes.push_back("the input bus is " + layout.input.getDescription().toStdString() + " but " + inputName +
                        " is the input format");
    // Stays empty for a missing or unknown format number, and both checks of the output below are
    // then skipped.
    const std::optional<RenderFormat> askedOutput =
        state.outputFormat && *state.outputFormat >= 0 && *state.outputFormat < plugin::audio::render::renderFormatCount
            ? std::optional<RenderFormat>(static_cast<RenderFormat>(*state.outputFormat))
            : std::nullopt;
    // On a carrier the bus differs from the format by design, so only a bus that is meant to name
    // its real speakers is compared.
    if (!layout.outputIsCarrier && askedOutput && FormatCatalogue::channelSetOf(*askedOutput) != layout.output)
        notes.push_back("the output bus is " + layout.output.getDescription().toStdString() + " but " +
                        CommandSupport::formatName(*state.outputFormat) + " is the output format");
    // The plug-in renders an ambisonic input to ambisonics only: the largest order the output bus
    // holds, whatever other output was asked for; on a bus too narrow for any, the voices alone.
    if (plugin::audio::render::isAmbisonic(input) && askedOutput && !plugin::audio::render::isAmbisonic(*askedOutput))
    {
        const auto asked = CommandSupport::formatName(*state.outputFormat);
        const auto channels = layout.output.size();
        // The candidates are the ambisonic formats among the catalogue's output formats. An order
        // n takes (n + 1) squared channels, so a 12-channel bus has room for second order with its
        // 9 channels but not for third order with 16.
        std::vector<RenderFormat> orders;
        for (const auto& format : FormatCatalogue::outputFormats())
            if (plugin::audio::render::isAmbisonic(format.format))
                orders.push_back(format.format);
        if (const auto order = plugin::audio::render::findLargestFormatFitting(channels, orders))
            notes.push_back("an ambisonic input renders to ambisonics: the plug-in renders " +
                            plugin::audio::render::getRenderFormatName(*order) + " in the first channels of the " +
                            std::to_string(channels) + "-channel output bus, not " + asked);
        else
            notes.push_back("an ambisonic input renders to ambisonics, and no order fits the " +
                            std::to_string(channels) + "-channel output bus: only the voices are rendered, not the " +
                            "dry input, and not as " + asked);
    }
    return notes;
}
} // namespace

int RenderCommand::run(const RenderOptions& options, std::ostream& standardOut, std::FILE* progress)
{
    const auto outputFile = CommandSupport::outputPath(options.output ? *options.output : defaultOutput);
    // Only an input with a path of its own can be the output file; without --in, or with a
    // standard stream, there is nothing to compare.
    if (options.input && !CommandSupport::isStandardStream(*options.input) &&
        CommandSupport::sameFile(CommandSupport::resolvePath(*options.input), outputFile))
        throw HostError::usage("--in and --out name one file, " + HostError::quoted(outputFile) +
                               "; the render would overwrite its own source: give another --out");
    // The output is checked ahead of the slow steps, so that an unusable --out ends the run before
    // the input is read and the plug-in is loaded.
    OutputFile::checkWritable(outputFile);
    OutputFile::checkFolder(outputFile);
    if (!AudioFileWriter::containerFor(outputFile))
        throw HostError::usage("--out wants " + AudioFileWriter::containerChoices() + ", not '" +
                               outputFile.getFileName().toStdString() + "'");
    // A stream's frames are read once the render's length is known: a few seconds of a long stream
    // are all that is read of it.
    auto source = CommandSupport::loadInput(options.input, options.sampleRate, RenderCommand::demoSampleRate,
                                            options.seconds.has_value());
    // The plug-in is loaded after the input because it needs the input's sample rate. hosted must
    // live until run ends, since plugin and description are references obtained from it.
    const auto hosted = CommandSupport::loadPlugin(options.plugin, source.sampleRate, options.blockSize);
    auto& plugin = hosted->getInstance();
    const auto& description = hosted->getDescription();

    // Without --output-format, a preset's own output format chooses the layout.
    const OutputFormat* outputFormat = nullptr;
    // If the pointer stays null, no output format was chosen: the negotiation gets no wanted
    // output layout, and apply is not asked to set an output format.
    if (options.outputFormat)
        outputFormat = FormatCatalogue::findOutputFormat(*options.outputFormat);
    else if (options.preset)
        outputFormat = ProductSettings::outputFormatOfPreset(CommandSupport::presetFile(*options.preset, description),
                                                             plugin.getName().toStdString());
    // The input format a user names says what the file's channels are, in the order this host
    // writes that format.
    const OutputFormat* inputFormat =
        options.inputFormat ? FormatCatalogue::findInputFormat(*options.inputFormat) : nullptr;
    // The named format describes the input channel by channel, so the counts must agree: a
    // six-channel format for an eight-channel file ends here.
    if (inputFormat != nullptr && inputFormat->channels.size() != source.samples.getNumChannels())
        throw HostError::usage("--input-format " + inputFormat->name + " is " +
                               std::to_string(inputFormat->channels.size()) + " channels; the input has " +
                               std::to_string(source.samples.getNumChannels()));
    // The file's own speakers are kept for layoutNotes, which compares them with the input format
    // even when a named format replaces them for the negotiation.
    const auto fileLayout = source.layout;
    // There are three cases. A named format of more than two channels goes in as discrete
    // channels, so that the file's speaker names play no part in the routing; the format's real
    // speakers are handed over as a separate argument below. A named mono or stereo format goes in
    // with its own speakers. Without a name, the file's layout is used as it is.
    const auto sourceLayout = inputFormat != nullptr && inputFormat->channels.size() > 2
                                  ? juce::AudioChannelSet::discreteChannels(inputFormat->channels.size())
                                  : (inputFormat != nullptr ? inputFormat->channels : source.layout);
    // The buses, the file's channels, the level meter and the channel names are all sized from
    // this one result, so it has to be settled before any of them is made.
    const auto layout =
        LayoutNegotiator::negotiate(plugin, sourceLayout, outputFormat != nullptr ? &outputFormat->channels : nullptr,
                                    outputFormat != nullptr ? outputFormat->name : "of its current layout",
                                    inputFormat != nullptr ? &inputFormat->channels : nullptr);

    // Every --set is checked before the state is touched, so that a typo costs no waiting.
    const auto settings = ProductSettings::resolve(plugin, options.settings);

    LayoutNegotiator::handToPlugin(plugin, source.sampleRate, options.blockSize);
    ProductSettings::Request request;
    if (options.preset)
        request.preset = CommandSupport::presetFile(*options.preset, description);
    // The name must be one modeFromName knows, in any case: for another it gives an empty value,
    // which apply cannot tell from no --mode at all.
    if (options.mode)
        request.mode = ProductState::modeFromName(*options.mode);
    // The format that chose the layout, the preset's own included, is the one to render.
    request.outputFormat = outputFormat;
    request.inputFormat = inputFormat;
    // Only the settings kept in the state go into the request; the parameters among the --set
    // options follow separately, after apply.
    request.stateValues = settings.state;
    const auto state = ProductSettings::apply(plugin, layout, request);

    // Parameters come after the state, because loading a state can replace parameter values and
    // would undo what was set before it.
    ProductSettings::setParameters(plugin, settings.parameters);
    std::optional<juce::File> savedPreset;
    if (options.savedPreset)
    {
        savedPreset = CommandSupport::outputPath(*options.savedPreset);
        // Read once the state and the parameters have both been confirmed, so that the saved
        // preset holds them too. It is written before the render, so it remains on disk if the
        // render fails later.
        const auto chunk = ComponentState::read(plugin);
        if (!chunk)
            throw HostError::failure(plugin.getName().toStdString() + " gives no state to save");
        PresetFile::writeChunk(*savedPreset, plugin.getName().toStdString(), *chunk);
    }

    OfflineRenderer::Request render;
    render.sampleRate = source.sampleRate;
    render.blockSize = options.blockSize;
    // The tail is read once the settings hold: it may follow them (a longer delay rings longer).
    const auto tail = tailSamples(source, plugin);
    // A length given in seconds is taken as it is, with no tail added, and is at least one sample:
    // 0.00001 s at 48 kHz would round to 0. Otherwise the render covers the whole input and then
    // the tail, so 48000 samples with a tail of 12000 give 60000.
    render.lengthSamples = options.seconds
                               ? std::max<std::int64_t>(1, std::llround(*options.seconds * source.sampleRate))
                               : source.samples.getNumSamples() + tail;
    // The pre-roll lets ramps started by the changes run out before the input begins. When neither
    // the state nor a parameter was set, the request keeps its default.
    if (state.stateWritten || !options.settings.empty())
        render.preRollSamples = std::llround(preRollSeconds * source.sampleRate);

    // The latency is rendered on and cut off the front: the input it takes past the render's length.
    CommandSupport::readPending(source, render.lengthSamples + std::max(0, plugin.getLatencySamples()));

    // On a carrier the bus's speakers are not those of the content, so the file gets plain
    // channels instead of a wrong speaker layout. The same wav value later orders the level table,
    // which keeps its rows in step with the file.
    const auto wav = layout.outputIsCarrier ? AudioFiles::plainChannels(layout.output.size())
                                            : AudioFiles::wavLayoutFor(layout.output);
    // The writer gets the full length before the first block, so the report below can already say
    // whether the file is RF64. It is made only after the settings have held, so a setting that is
    // refused ends the run before this point.
    AudioFileWriter writer(outputFile, source.sampleRate, wav, render.lengthSamples);
    ChannelLevels levels(layout.output.size());

    // A file written to the standard output (--out /dev/stdout | sox ...) keeps it to itself.
    auto& out = writer.writesStandardOutput() ? std::cerr : standardOut;

    const auto renderedSeconds = static_cast<double>(render.lengthSamples) / source.sampleRate;
    out << "plug-in   " << description.name << " " << description.version << " ("
        << hosted->getBundle().getFullPathName() << ")\n";
    // This counts the samples read so far. For a long stream rendered with --seconds, that is the
    // part the render needs and not the stream's whole length.
    out << "input     " << source.description << ", " << fixed(source.samples.getNumSamples() / source.sampleRate, 2)
        << " s at " << CommandSupport::rateText(source.sampleRate) << "\n";
    out << "buses     input " << (layout.input.size() > 0 ? LayoutNegotiator::describe(layout.input) : "none")
        << ", output " << LayoutNegotiator::describe(layout.output) << "\n";
    if (layout.outputIsCarrier)
        out << "carrier   " << (outputFormat != nullptr ? outputFormat->name : std::string("the output"))
            << " has no layout of its own that crosses VST3 here; its channels travel on the layout above\n";
    // A question mark stands for a value the state does not hold. A plug-in without the product's
    // state gets the other line, and only if a format was asked for, because the format then
    // affected nothing but the buses.
    if (state.productState)
        out << "formats   " << (state.inputFormat ? CommandSupport::formatName(*state.inputFormat) : "?") << " to "
            << (state.outputFormat ? CommandSupport::formatName(*state.outputFormat) : "?") << ", mode "
            << (state.mode ? CommandSupport::modeName(*state.mode) : "?") << "\n";
    else if (outputFormat != nullptr)
        out << "formats   " << description.name << " keeps no format in its state: " << outputFormat->name
            << " chose the layout only\n";
    // request.preset is filled whenever --preset is given, so it can be read here without a test.
    // The user's default preset is looked up only when no preset was named.
    if (options.preset)
        out << "preset    " << request.preset->getFullPathName() << "\n";
    else if (const auto userDefault = CommandSupport::userDefaultPreset(description))
        out << "preset    " << userDefault->getFullPathName() << " (the user's default preset, which "
            << description.name << " starts from)\n";
    if (savedPreset)
        out << "saved     " << savedPreset->getFullPathName() << " (the state as a preset)\n";
    for (const auto& [name, text] : ProductSettings::describe(settings))
        out << "set       " << name << " = " << text << "\n";
    for (const auto& note : layoutNotes(fileLayout, inputFormat, layout, state))
        out << "note      " << note << "\n";
    for (const auto& note : ProductSettings::notes(state, settings))
        out << "note      " << note << "\n";
    // The latency the render compensates, as the renderer reads it when it starts.
    if (const auto latency = plugin.getLatencySamples(); latency > 0)
        out << "latency   " << latency << " samples, compensated\n";
    out << "output    " << outputFile.getFullPathName() << ": " << fixed(renderedSeconds, 2) << " s, "
        << layout.output.size() << (layout.output.size() == 1 ? " channel" : " channels") << ", "
        << CommandSupport::rateText(source.sampleRate) << ", "
        << (writer.writesRf64() ? AudioFileWriter::rf64Description() : AudioFileWriter::describe(writer.getContainer()))
        << (writer.getContainer() != AudioFileWriter::Container::wav ? ""
            : AudioFileWriter::writesSpeakerMask(wav)                ? " with a speaker mask"
                                                                     : ", no speaker mask")
        << "\n";
    // Shown when the writer's real target differs from the path asked for, so that the user learns
    // which file is replaced.
    if (writer.target() != outputFile)
        out << "          (through the link to " << writer.target().getFullPathName() << ")\n";
    // The sum is explained only when it decided the length; with --seconds the tail plays no part
    // in it.
    if (!options.seconds)
        out << "length    the input's " << source.samples.getNumSamples() << " samples and the plug-in's tail of "
            << tail << " samples (" << fixed(static_cast<double>(tail) / source.sampleRate, 3) << " s)\n";
    // What will be done is shown before it is done: a long render shows more than its bar, a pipe
    // more than nothing until the end.
    out.flush();
    // Enabling it here is not the last word: the bar stays off when progress is null or not a
    // terminal.
    ProgressBar bar(progress, true);
    // The file and the meter receive the same range of each block. The meter sees the float
    // samples as the plug-in gave them, which is why a peak above full scale can be reported even
    // for a file that clips it.
    const auto result = OfflineRenderer::render(
        plugin, layout, source.samples, render,
        [&](const juce::AudioBuffer<float>& block, int start, int count)
        {
            writer.write(block, start, count);
            levels.add(block, start, count);
        },
        [&bar](double done) { bar.update(done); });
    // The bar is wiped before the results are printed, since both may share one terminal line.
    bar.finish();
    // The file is completed before the speed and levels are reported.
    writer.finish();
    out << "speed     ";
    // Short renders are not timed, and a measured time of zero is kept out of the division.
    // Otherwise the figure is audio time over processing time: 60 s rendered in 1.5 s gives 40.0x.
    if (renderedSeconds < minimumTimedSeconds)
        out << "not measured: under " << fixed(minimumTimedSeconds, 0) << " s of audio is too short to time";
    else if (result.processingSeconds > 0.0)
        out << fixed(renderedSeconds / result.processingSeconds, 1) << "x real time";
    else
        out << "too fast to measure";
    out << " (" << fixed(result.processingSeconds, 3) << " s of processing, block " << options.blockSize << ")\n";
    // Levels and names are passed in the layout's channel order; wav brings them into the file's.
    printLevels(levels.levels(), wav, channelNames(layout, state), AudioFileWriter::keepsOvers(writer.getContainer()),
                out);
    return 0;
}
} // namespace bv::host
