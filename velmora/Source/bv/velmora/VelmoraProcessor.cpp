#include "bv/velmora/VelmoraProcessor.h"

// First: the parameter table's header declares a bv::plugin::gui that would hide bv::gui from the
// processor headers.
#include "bv/velmora/plugin/VelmoraPluginProcessor.h"

#include "bv/velmora/VelmoraEditor.h"

#include "bv/plugin/wrapper/Architecture.h"
#include "bv/plugin/wrapper/Host.h"
#include "bv/velmora/plugin/ParameterTable.h"

#include <exception>
#include <memory>

namespace bv::velmora
{
VelmoraProcessor::VelmoraProcessor()
{
    auto core = std::make_unique<plugin::VelmoraPluginProcessor>(
        getName().toStdString(), bv::plugin::detectArchitecture(wrapperType), bv::plugin::detectHost(),
        &plugin::supportedRenderFormats(), &plugin::parameterInfoCollections());
    plugin::VelmoraPluginProcessor& created = *core;
    setProcessor(std::move(core));

    // In table order, then the bypass: host index k is parameter k, the bypass is 34.
    for (auto& parameter : created.takeParameters())
        addParameter(parameter.release());

    // Last: no timer fires into an instance still being built.
    created.constructionFinished();
    created.startAnnouncementTimer();
}

VelmoraProcessor::~VelmoraProcessor() = default;

juce::AudioProcessorEditor* VelmoraProcessor::createEditor()
{
    return new VelmoraEditor(*this);
}

bool VelmoraProcessor::hasEditor() const
{
    return true;
}

plugin::VelmoraPluginProcessor& VelmoraProcessor::getPluginProcessor() const
{
    auto* core = dynamic_cast<plugin::VelmoraPluginProcessor*>(getProcessor());
    if (core == nullptr)
        std::terminate();
    return *core;
}
} // namespace bv::velmora

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new bv::velmora::VelmoraProcessor();
}
