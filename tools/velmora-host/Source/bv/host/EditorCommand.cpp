#include "bv/host/EditorCommand.h"

#include "bv/host/CommandSupport.h"
#include "bv/host/EditorScript.h"
#include "bv/host/EditorSession.h"
#include "bv/host/FormatCatalogue.h"
#include "bv/host/LayoutNegotiator.h"
#include "bv/host/ParameterControl.h"
#include "bv/host/ProductSettings.h"
#include "bv/host/ProductState.h"

#include <sstream>

namespace bv::host
{
namespace
{
// The editor processes no audio; the layout's hand-over still wants a rate and a block size.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
} // namespace

int EditorCommand::run(const EditorOptions& options, std::ostream& out)
{
    // Everything that can fail without the plug-in fails before it loads.
    const auto actions =
        options.script ? EditorScript::read(CommandSupport::resolvePath(*options.script)) : options.actions;
    XDisplay display;

    const auto hosted = CommandSupport::loadPlugin(options.plugin, sampleRate, blockSize);
    auto& plugin = hosted->getInstance();
    const auto& description = hosted->getDescription();

    // The state as a render would set it up: without --output-format, a preset's own output format
    // chooses the layout.
    ProductSettings::Request request;
    if (options.preset)
        request.preset = CommandSupport::resolvePath(*options.preset);
    if (options.mode)
        request.mode = ProductState::modeFromName(*options.mode);
    if (options.outputFormat)
        request.outputFormat = FormatCatalogue::findOutputFormat(*options.outputFormat);
    else if (request.preset)
        request.outputFormat = ProductSettings::outputFormatOfPreset(*request.preset, plugin.getName().toStdString());
    const auto* format = request.outputFormat;
    const auto layout = LayoutNegotiator::negotiate(plugin, juce::AudioChannelSet::mono(),
                                                    format != nullptr ? &format->channels : nullptr,
                                                    format != nullptr ? format->name : "of its current layout");
    LayoutNegotiator::handToPlugin(plugin, sampleRate, blockSize);
    ProductSettings::apply(plugin, layout, request);

    // Printed once the editor is open, so that a failure leaves its one line alone.
    std::ostringstream opened;
    opened << "plug-in   " << description.name << " " << description.version << " ("
           << hosted->getBundle().getFullPathName() << ")\n";
    for (const auto& setting : options.settings)
    {
        auto& parameter = ParameterControl::find(plugin, setting.name);
        opened << "set       " << parameter.getName(1024) << " = "
               << ParameterControl::set(parameter, ParameterControl::resolve(parameter, setting.value)) << "\n";
    }

    EditorSession editor(plugin, display);
    const auto area = editor.screenArea();
    out << opened.str() << "editor    " << area.getWidth() << "x" << area.getHeight() << " at (" << area.getX() << ", "
        << area.getY() << ") on display " << display.name() << "\n";
    out.flush();
    for (const auto& action : actions)
        editor.perform(action, out);
    return 0;
}
} // namespace bv::host
