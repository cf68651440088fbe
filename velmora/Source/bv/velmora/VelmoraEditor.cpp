#include "bv/velmora/VelmoraEditor.h"

#include "bv/gui/base/BaseViewPimpl.h"
#include "bv/plugin/gui/TopBarElement.h"
#include "bv/plugin/update/UpdateAddress.h"
#include "bv/velmora/VelmoraProcessor.h"
#include "bv/velmora/plugin/VelmoraPluginProcessor.h"

namespace bv::velmora
{
namespace
{
using bv::plugin::gui::TopBarElement;

constexpr double minimumZoom = 0.25;
constexpr double maximumZoom = 4.0;
const char* const productVersion = "1.0.0";

// The view tree is built for the product's core; the framework's furniture goes in in its fixed order.
bv::plugin::wrapper::BvPluginProcessor* coreOf(VelmoraProcessor& processor)
{
    return &processor.getPluginProcessor();
}

// The maker's site with the scheme given; empty when the build names no site, so that no link is made.
std::string webSite(const char* scheme)
{
    std::string site(bv::plugin::getConfiguredWebSite());
    if (site.empty())
        return site;
    const auto colon = site.find("://");
    return colon == std::string::npos ? std::string(scheme) + "://" + site : scheme + site.substr(colon);
}
} // namespace

VelmoraEditor::VelmoraEditor(VelmoraProcessor& hostProcessor)
    : juce::AudioProcessorEditor(hostProcessor), processor(&hostProcessor),
      editor(coreOf(hostProcessor), baseWidth, baseHeight, minimumZoom, maximumZoom,
             hostProcessor.getPluginProcessor().getProductName(), productVersion)
{
    editor.createOutputVU();
    editor.createHelpScreen(webSite("https") + "/assets/files/support/velmora_manual-",
                            webSite("http") + "/products/velmora/tutorials");
    editor.createTopBar({{TopBarElement::Bypass, 0.00875},
                         {TopBarElement::Zoom, 0.045},
                         {TopBarElement::Randomize, 0.3025},
                         {TopBarElement::PreviousPreset, 0.35375},
                         {TopBarElement::Presets, 0.3825},
                         {TopBarElement::NextPreset, 0.6175},
                         {TopBarElement::SavePreset, 0.65875},
                         {TopBarElement::InputFormat, 0.77125},
                         {TopBarElement::OutputFormat, 0.88}});
    editor.refresh();
    editor.checkForUpdates();

    content.setVisible(true);
    addAndMakeVisible(content);
    auto* root = editor.pimpl();
    root->setVisible(true);
    content.addAndMakeVisible(root);
    content.setContentView(&editor);

    const double zoom = editor.zoom();
    const int width = static_cast<int>(baseWidth * zoom);
    const int height = static_cast<int>(baseHeight * zoom);
    setBounds(getX(), getY(), width, height);
    content.setBounds(content.getX(), content.getY(), width, height);
}

VelmoraEditor::~VelmoraEditor()
{
    content.setContentView(nullptr);
    removeChildComponent(&content);
}

void VelmoraEditor::resized()
{
    editor.resized(getWidth(), getHeight());
}

int VelmoraEditor::getControlParameterIndex(juce::Component&)
{
    return editor.controlParameterIndex();
}
} // namespace bv::velmora
