/*
 * Prepares a plug-in in one constructor, each step working on what the one before left: load,
 * negotiate the buses, hand over the layout, apply the settings.
 */
#include "bv/host/PluginSession.h"

namespace bv::host
{
PluginSession::PluginSession(const Options& options)
    : hosted(HostedPlugin::load(options.bundle, options.sampleRate, options.blockSize))
{
    auto& instance = hosted->getInstance();
    const auto* format = options.settings.outputFormat;
    const auto* input = options.settings.inputFormat;
    negotiated = LayoutNegotiator::negotiate(instance, options.source, format != nullptr ? &format->channels : nullptr,
                                             format != nullptr ? format->name : "of its current layout",
                                             input != nullptr ? &input->channels : nullptr);
    LayoutNegotiator::handToPlugin(instance, options.sampleRate, options.blockSize);
    // Last, because the negotiated input bus decides which input format is written into the state.
    outcome = ProductSettings::apply(instance, negotiated, options.settings);
}
} // namespace bv::host
