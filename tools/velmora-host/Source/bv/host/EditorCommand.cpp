#include "bv/host/EditorCommand.h"

#include "bv/host/CommandSupport.h"
#include "bv/host/EditorScript.h"
#include "bv/host/EditorSession.h"
#include "bv/host/FormatCatalogue.h"
#include "bv/host/HostError.h"
#include "bv/host/LayoutNegotiator.h"
#include "bv/host/ParameterControl.h"
#include "bv/host/ProductSettings.h"
#include "bv/host/ProductState.h"
#include "bv/host/RealtimePlayer.h"
#include "bv/host/RenderCommand.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace bv::host
{
namespace
{
// The rate and block size of the audio the editor plays (a file keeps its own rate); without
// --play the layout's hand-over still wants them.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
} // namespace

int EditorCommand::run(const EditorOptions& options, std::ostream& out)
{
    // Everything that can fail without the plug-in fails before it loads.
    const auto actions =
        options.script ? EditorScript::read(CommandSupport::resolvePath(*options.script)) : options.actions;
    if (!options.play &&
        std::any_of(actions.begin(), actions.end(),
                    [](const EditorAction& action) { return action.kind == EditorAction::Kind::stop; }))
        throw HostError::usage("the action stop wants --play, which starts the audio it stops");
    const auto input = options.play ? CommandSupport::loadInput(options.playInput, options.sampleRate, sampleRate)
                                    : InputAudio{{}, sampleRate, juce::AudioChannelSet::mono(), {}, {}};
    XDisplay display;

    const auto hosted = CommandSupport::loadPlugin(options.plugin, input.sampleRate, blockSize);
    auto& plugin = hosted->getInstance();
    const auto& description = hosted->getDescription();

    // The state as a render would set it up: without --output-format, a preset's own output format
    // chooses the layout.
    ProductSettings::Request request;
    if (options.preset)
        request.preset = CommandSupport::presetFile(*options.preset, hosted->getDescription());
    if (options.mode)
        request.mode = ProductState::modeFromName(*options.mode);
    if (options.outputFormat)
        request.outputFormat = FormatCatalogue::findOutputFormat(*options.outputFormat);
    else if (request.preset)
        request.outputFormat = ProductSettings::outputFormatOfPreset(*request.preset, plugin.getName().toStdString());
    const auto* format = request.outputFormat;
    const auto layout =
        LayoutNegotiator::negotiate(plugin, input.layout, format != nullptr ? &format->channels : nullptr,
                                    format != nullptr ? format->name : "of its current layout");

    // Every --set is checked before the state is touched, so that a typo costs no waiting.
    const auto settings = ProductSettings::resolve(plugin, options.settings);
    LayoutNegotiator::handToPlugin(plugin, input.sampleRate, blockSize);
    request.stateValues = settings.state;
    const auto state = ProductSettings::apply(plugin, layout, request);
    ProductSettings::setParameters(plugin, settings.parameters);

    // Printed once the editor is open, so that a failure leaves its one line alone.
    std::ostringstream opened;
    opened << "plug-in   " << description.name << " " << description.version << " ("
           << hosted->getBundle().getFullPathName() << ")\n";
    for (const auto& [name, text] : ProductSettings::describe(settings))
        opened << "set       " << name << " = " << text << "\n";
    for (const auto& note : ProductSettings::notes(state, settings))
        opened << "note      " << note << "\n";

    EditorSession editor(plugin, display);
    const auto area = editor.screenArea();
    out << opened.str() << "editor    " << area.getWidth() << "x" << area.getHeight() << " at (" << area.getX() << ", "
        << area.getY() << ") on display " << display.name() << "\n";

    // Started once the editor shows and stopped before it closes, as a DAW plays a session.
    std::unique_ptr<RealtimePlayer> player;
    if (options.play)
    {
        // The pre-roll of a render, so that the first blocks of the input sound as its render does.
        const auto preRoll = std::llround(RenderCommand::preRollSeconds * input.sampleRate);
        player = std::make_unique<RealtimePlayer>(plugin, layout, input.samples, input.sampleRate, blockSize, preRoll);
        editor.setStopAudio([&player] { player->stopInput(); });
        out << "playing   " << input.description << " at " << CommandSupport::rateText(input.sampleRate)
            << ", looped, in real time (block " << blockSize << "), after " << RenderCommand::preRollSeconds
            << " s of silence\n";
    }
    out.flush();
    for (const auto& action : actions)
        editor.perform(action, out);
    player = nullptr;
    return 0;
}
} // namespace bv::host
