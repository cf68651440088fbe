/*
 * Builds and runs the plugin's editor window, keeping its controls in step with the processor. The
 * create methods add the subviews, and a repeating timer then polls the processor for parameter
 * values, formats, meter levels, bypass and preset name and updates the views that differ. Input
 * goes the other way: view callbacks arrive here and are passed on to the processor or its effect.
 * Layout is done in unscaled units and one zoom factor is applied to the subviews. Zoom requests
 * and update results are posted to the message thread, guarded by a token that dies with the
 * editor.
 */
#include "bv/plugin/wrapper/BvPluginEditor.h"

#include "bv/core/concurrency/Singleton.h"
#include "bv/gui/base/BaseViewPimpl.h"
#include "bv/gui/base/MouseManager.h"
#include "bv/gui/base/ViewMouseEvent.h"
#include "bv/plugin/gui/HelpScreen.h"
#include "bv/plugin/gui/HelpScreenInfo.h"
#include "bv/plugin/gui/InfoBar.h"
#include "bv/plugin/gui/Knob.h"
#include "bv/plugin/gui/ResizeCorner.h"
#include "bv/plugin/gui/TextField.h"
#include "bv/plugin/gui/TopBar.h"
#include "bv/plugin/gui/VU.h"
#include "bv/plugin/gui/animations/FadeAnimation.h"
#include "bv/plugin/gui/animations/SlidingAnimation.h"
#include "bv/plugin/gui/combos/KnobWithTextField.h"
#include "bv/plugin/parameter/BoolParameter.h"
#include "bv/plugin/parameter/Parameter.h"
#include "bv/plugin/parameter/ParameterDisplay.h"
#include "bv/plugin/parameter/ParameterInfoCollection.h"
#include "bv/plugin/wrapper/BvPluginProcessor.h"
#include "bv/plugin/wrapper/Host.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <sstream>

namespace bv::plugin::wrapper
{
namespace
{
using audio::render::RenderFormat;
using bv::core::ui::Color;
using bv::core::ui::Rect2D;
using gui::TopBarElement;

// Upper bound on knob slots. createKnobs sizes its vector to this even when there are fewer
// parameters, so a slot can be null.
constexpr std::size_t tableRows = 34;
constexpr int gestureMs = 100;
constexpr double presetGraceSeconds = 0.8;
constexpr double helpFramesPerSecond = 45.0;
constexpr double helpSeconds = 0.2;

const Color backgroundColour(37.0 / 255.0, 37.0 / 255.0, 43.0 / 255.0, 1.0);

// Height kept free on the display for the host's own window parts. resizeToZoom subtracts it from
// the usable screen height before working out the largest zoom that fits.
double screenMarginFor(Host host)
{
    switch (host)
    {
    case Host::AdobeAudition:
        return 150.0;
    case Host::DigitalPerformer:
    case Host::LogicPro:
    case Host::ProTools:
    case Host::StudioOne:
        return 125.0;
    case Host::Reaper:
        return 75.0;
    default:
        return 50.0;
    }
}

// Drops the fraction rather than rounding, so 624.9 gives 624 and a size never comes out larger
// than the zoom allows.
int truncated(double value)
{
    return static_cast<int>(value);
}

std::int64_t channelsOf(RenderFormat format)
{
    return audio::render::getRenderFormatChannelCount(format, false);
}

// The version's parts up to each point, as a stream reads lines split at the point.
std::vector<std::string> versionParts(const std::string& version)
{
    std::vector<std::string> parts;
    std::istringstream stream(version);
    std::string part;
    while (parts.size() < 3 && std::getline(stream, part, '.'))
        parts.push_back(part);
    parts.resize(3);
    return parts;
}

// The smooth bypass is off: its parameter stands below one half.
bool effectRuns(const BvPluginProcessor& processor)
{
    // bypassToggled writes 0.0 for a running effect and 1.0 for a bypassed one, so the threshold
    // of one half reads both back correctly.
    const juce::AudioProcessorParameter& bypass = *processor.getSmoothBypass();
    return bypass.getValue() < 0.5f;
}

// Finds the knob control that a hit view belongs to. A hit test may return a child of the control,
// so the view itself is tried first and then its direct parent; deeper nesting is not searched.
// Gives null when neither matches.
gui::combos::KnobWithTextField* asKnobControl(bv::gui::base::BaseView* view)
{
    if (view == nullptr)
        return nullptr;
    if (auto* control = dynamic_cast<gui::combos::KnobWithTextField*>(view))
        return control;
    return dynamic_cast<gui::combos::KnobWithTextField*>(view->parent());
}
} // namespace

// The processor pointer must not be null: the initialiser list already reads its supported
// formats. No subviews are made here; the create methods do that, and refresh copes with the ones
// that do not exist yet.
BvPluginEditor::BvPluginEditor(BvPluginProcessor* processorCore, double width, double height, double minimumZoom,
                               double maximumZoom, std::string name, std::string versionText)
    : baseWidth(width), baseHeight(height), minZoom(minimumZoom), maxZoom(maximumZoom), productName(std::move(name)),
      version(std::move(versionText)), processor(processorCore), refreshTimer(this), attachTimer(this),
      aspectTimer(this), inputVUOrderMenu(FormatMenuBuilder::menuRowHeight),
      outputVUOrderMenu(FormatMenuBuilder::menuRowHeight), formatGroups(*processorCore->getSupportedFormats())
{
    random.seed(std::random_device{}());
    processor->setDelegate(this);

    if (auto mouse = core::concurrency::Singleton::get<bv::gui::base::MouseManager>())
    {
        mouse->addWindow(this);
        mouse->addGlobalListener(this, bv::gui::base::mouseListener::leftDown);
    }

    // The channel counts taken here are the baseline that syncFormatMenu compares with later to
    // notice a change of bus width.
    screenMargin = screenMarginFor(processor->getHost());
    inputChannelCount = processor->getAudioFx().getInputCount();
    outputChannelCount = processor->getAudioFx().getOutputCount();
    currentZoom = processor->getZoom();

    setBackgroundColor(backgroundColour);
    repaint();
    pimpl()->setWantsKeyboardFocus(true);
    setOpaque(true);

    // Sizing waits for a one-shot timer because the window can only be resized once a host editor
    // is found among the component's parents.
    attachTimer.startOnce(0.1f);
    refreshTimer.startRepeating(0.05f);
}

BvPluginEditor::~BvPluginEditor()
{
    // The processor is told first to forget the editor, so it makes no new callbacks. Dropping the
    // token then turns calls still queued by postToMessageThread into no-ops.
    processor->setDelegate(nullptr);
    liveness.reset();
    if (auto mouse = core::concurrency::Singleton::get<bv::gui::base::MouseManager>())
    {
        mouse->removeGlobalListener(this);
        mouse->removeWindow(this);
    }
    refreshTimer.stop();
    attachTimer.stop();
    aspectTimer.stop();
}

// --- Building

void BvPluginEditor::createKnobs()
{
    // Slots line up with parameter indexes, which refresh relies on. A row lacking info, range,
    // display or knob style is skipped and leaves a null slot instead of shifting the later ones.
    knobs.resize(tableRows);
    const std::size_t rows = std::min(tableRows, processor->getParameterCount());
    for (std::size_t i = 0; i < rows; ++i)
    {
        const ParameterInfoCollection& row = processor->getParameterInfo(i);
        if (row.info == nullptr || row.range == nullptr || row.display == nullptr || row.knobStyle == nullptr)
            continue;
        auto control =
            std::make_unique<gui::combos::KnobWithTextField>(row.info->index, row.range, row.display, row.knobStyle);
        addSubview(control.get());
        control->setDelegate(this);
        control->textField().setTextColor(Color(204.0 / 255.0, 204.0 / 255.0, 212.0 / 255.0, 1.0));
        control->setTooltip(std::string(row.display->helpText));
        // The knob and its text field hold the value separately, so both are set. refresh does the
        // same when the parameter moves.
        const double value = processor->getParameter(i)->getValue();
        control->knob().setValue(value);
        control->setDisplayedValue(value);
        knobs[i] = std::move(control);
    }
}

void BvPluginEditor::createOutputVU()
{
    // The meter is given its channel count before the first refresh. updateVU lays out only when
    // that count changes, so this method has to call layoutVU itself.
    const std::int64_t channels = channelsOf(processor->getAudioFx().getOutputFormat());
    outputVU = std::make_unique<gui::VU>(73, meterChannels);
    outputVU->setChannelCount(channels);
    addSubview(outputVU.get());
    const auto stop = [](int red, int green, int blue) { return Color(red / 255.0, green / 255.0, blue / 255.0, 1.0); };
    outputVU->addColourStop(0.0, stop(66, 150, 186));
    outputVU->addColourStop(0.25, stop(66, 150, 186));
    outputVU->addColourStop(0.5, stop(82, 204, 105));
    outputVU->addColourStop(0.75, stop(152, 246, 91));
    outputVU->addColourStop(1.0, stop(251, 226, 84));
    outputVU->enableOrderMenu();
    outputVU->setDelegate(this);
    rebuildVUOrderMenu(true);
    outputVU->setTooltip("Output VU,,The current output signals' level");
    outputVU->setOrderMenu(&outputVUOrderMenu);
    // Sized for the largest channel count, not the current one, so a format change needs no
    // reallocation. updateVU limits its loop to this size.
    outputLevels.assign(meterChannels, 0.0);
    outputClips.assign(meterChannels, 0.0);
    layoutVU(true, channels);
}

void BvPluginEditor::createHelpScreen(const std::string& manualLinkPrefix, const std::string& tutorialsLink)
{
    // The order of addSubview calls matters here: the dimming layer goes in before the help
    // screen, and the info bar and resize corner are added last.
    addSubview(&helpLayer);
    helpLayer.setAlpha(0.0);
    helpLayer.setHidden(true);
    helpLayer.setBackgroundColor(Color(27.0 / 255.0, 26.0 / 255.0, 30.0 / 255.0, 0.77));

    gui::HelpScreenInfo info;
    info.productName = productName;
    info.spacedProductName = spacedUpperCase();
    info.version = version;
    info.formatName = architectureName(false);
    info.spacedVersionAndFormat = spacedVersion() + "  " + architectureName(true);
    info.hostName = getHostName(processor->getHost());
    helpScreen = std::make_unique<gui::HelpScreen>(this, info);
    helpScreen->setManualLink(manualLinkPrefix + manualVersion() + ".pdf");
    helpScreen->setTutorialsLink(tutorialsLink);
    addSubview(helpScreen.get());

    // A snapshot of the subviews at this moment. Whatever was added before slides with the help
    // screen, while the info bar and resize corner, added further down, stay where they are.
    const std::vector<bv::gui::base::BaseView*> sliding = subviews();
    helpSlideOut = std::make_unique<gui::animations::SlidingAnimation>(
        gui::animations::SlidingAnimation::down, helpFramesPerSecond, helpSeconds, helpScreenHeight, sliding, nullptr);
    helpSlideIn = std::make_unique<gui::animations::SlidingAnimation>(
        gui::animations::SlidingAnimation::up, helpFramesPerSecond, helpSeconds, helpScreenHeight, sliding, nullptr);
    // Only the fades name this editor as delegate. The end of the fade-out is what
    // animationFinished uses to hide the layer.
    helpFadeOut = std::make_unique<gui::animations::FadeAnimation>(
        gui::animations::FadeAnimation::fadeOut, helpFramesPerSecond, helpSeconds,
        std::vector<bv::gui::base::BaseView*>{&helpLayer}, this);
    helpFadeIn = std::make_unique<gui::animations::FadeAnimation>(
        gui::animations::FadeAnimation::fadeIn, helpFramesPerSecond, helpSeconds,
        std::vector<bv::gui::base::BaseView*>{&helpLayer}, this);

    helpLayer.setUnscaledFrame(Rect2D(0.0, topBarHeight, baseWidth, baseHeight - topBarHeight - infoBarHeight));
    // The help screen starts out just below the visible area above the info bar; the slide then
    // moves it by its own height.
    helpScreen->setUnscaledFrame(Rect2D(0.0, baseHeight - infoBarHeight + 1.0, baseWidth, helpScreenHeight));

    infoBar = std::make_unique<gui::InfoBar>(this);
    addSubview(infoBar.get());
    resizeCorner = std::make_unique<gui::ResizeCorner>(productName, baseWidth, baseHeight);
    addSubview(resizeCorner.get());
    resizeCorner->setZoomRange(maxZoom, hostMinimumZoom());
    resizeCorner->setDelegate(this);

    infoBar->setUnscaledFrame(Rect2D(0.0, baseHeight - infoBarHeight, baseWidth, infoBarHeight));
    resizeCorner->setUnscaledFrame(Rect2D(baseWidth - 30.0, baseHeight - 30.0, 30.0, 30.0));
}

void BvPluginEditor::createTopBar(std::unordered_map<TopBarElement, double> elementPositions)
{
    // The map has no defined order, so this list only says which elements exist. Where they stand
    // comes from setElementPositions below.
    std::list<TopBarElement> kinds;
    for (const auto& entry : elementPositions)
        kinds.push_back(entry.first);
    topBar = std::make_unique<gui::TopBar>(productName, kinds, this, hostMinimumZoom(), maxZoom);
    topBar->setBackgroundColor(backgroundColour);
    addSubview(topBar.get());

    const auto holds = [&](TopBarElement kind) { return elementPositions.count(kind) != 0; };
    // The format menus are built after topBar exists, because rebuildFormatMenu hands the finished
    // menu to it. Only elements with a position are set up.
    if (holds(TopBarElement::InputFormat))
        rebuildFormatMenu(false);
    if (holds(TopBarElement::OutputFormat))
        rebuildFormatMenu(true);
    if (holds(TopBarElement::Zoom))
        topBar->setResizeDelegate(this);
    if (holds(TopBarElement::Bypass))
        topBar->setBypassState(effectRuns(*processor));
    if (holds(TopBarElement::Presets))
    {
        const std::string name = processor->getCurrentPresetName();
        if (!name.empty())
        {
            topBar->showPresetName(name);
            // Remembering the name keeps the first refresh from showing the same preset again.
            shownPresetName = name;
        }
    }
    topBar->setMaxMenuHeight(baseHeight - topBarHeight);
    topBar->setElementPositions(elementPositions);
    topBar->setUnscaledFrame(Rect2D(0.0, 0.0, baseWidth, topBarHeight));
}

// Pro Tools gets its own lower limit of 0.6 whatever the product asked for; other hosts use
// minZoom.
double BvPluginEditor::hostMinimumZoom() const
{
    return processor->getHost() == Host::ProTools ? 0.6 : minZoom;
}

// --- Refresh cycle

void BvPluginEditor::timerCallback(bv::gui::time::Timer* timer)
{
    // One callback serves three timers, told apart by address: the repeating refresh, the one-shot
    // attach step and the one-shot aspect correction.
    if (timer == &refreshTimer)
        refresh();
    else if (timer == &attachTimer)
        attachStep();
    else if (timer == &aspectTimer)
        aspectStep();
}

void BvPluginEditor::showNotices()
{
    // What the processor could not read or write, once: taken here, on the message thread.
    if (infoBar != nullptr)
        for (const std::string& sentence : processor->takeNotices())
            infoBar->addNotice(sentence);
}

// Pulls state from the processor instead of being told of changes, so automation, preset loads and
// host format changes all reach the views by the same route. Views not created are skipped.
void BvPluginEditor::refresh()
{
    showNotices();
    for (std::size_t i = 0; i < knobs.size(); ++i)
    {
        auto& control = knobs[i];
        if (control == nullptr || i >= processor->getParameterCount())
            continue;
        const double value = processor->getParameter(i)->getValue();
        // Writing only on a difference avoids needless updates of controls that have not moved.
        if (control->knob().value() != value)
        {
            control->knob().setValue(value);
            control->setDisplayedValue(value);
        }
    }
    // Input is synced before output because a changed input format also rebuilds the output menu.
    if (inputFormatMenu != nullptr)
        syncFormatMenu(false);
    if (outputFormatMenu != nullptr)
        syncFormatMenu(true);
    if (inputVU != nullptr)
        updateVU(false);
    if (outputVU != nullptr)
        updateVU(true);
    if (topBar != nullptr)
    {
        topBar->setBypassState(effectRuns(*processor));
        const std::string name = processor->getCurrentPresetName();
        if (!name.empty() && name != shownPresetName)
            topBar->showPresetName(name);
        // Stored even when empty. If a name is cleared and the same preset is chosen again, it
        // counts as new and is shown again.
        shownPresetName = name;
    }
}

void BvPluginEditor::updateVU(bool output)
{
    gui::VU* meter = (output ? outputVU : inputVU).get();
    if (meter == nullptr)
        return;
    AudioFXProcessor& effect = processor->getAudioFx();
    const std::int64_t channels = channelsOf(output ? effect.getOutputFormat() : effect.getInputFormat());
    // A format change can alter the number of bars, so width, position and order menu have to
    // follow before levels are written.
    if (channels != meter->channelCount())
    {
        meter->setChannelCount(channels);
        layoutVU(output, channels);
        rebuildVUOrderMenu(output);
    }
    auto& levels = output ? outputLevels : inputLevels;
    auto& clips = output ? outputClips : inputClips;
    if (processor->isProcessing() && !effect.isBypassed())
    {
        // The smaller of the format's channel count and the buffer size, so a wide format cannot
        // index past the level buffers.
        const auto count = std::min<std::size_t>(static_cast<std::size_t>(channels), levels.size());
        for (std::size_t c = 0; c < count; ++c)
        {
            levels[c] = effect.getPeak(output, static_cast<int>(c));
            clips[c] = effect.isClipped(output, static_cast<int>(c)) ? 1.0 : 0.0;
        }
        // While audio runs the meter gets fresh values. When processing stops or the effect is
        // bypassed, it is reset once and then left alone, as isAtRest turns true.
        meter->setLevels(levels, clips);
    }
    else if (!meter->isAtRest())
        meter->reset();
    meter->repaintIfNeeded();
}

// Places a meter in unscaled units. Up to four channels take 16 units each with a gap of 1, so two
// channels are 16 * 2 + 1 = 33 wide and four are 67. Above four the width stays at 67 and the bars
// must share it.
void BvPluginEditor::layoutVU(bool output, std::int64_t n)
{
    gui::VU* meter = (output ? outputVU : inputVU).get();
    if (meter == nullptr)
        return;
    const double count = static_cast<double>(n);
    const double width = n > 4 ? 67.0 : 16.0 * count + (count - 1.0);
    double x = 50.0;
    // The input meter starts 50 from the left edge. The output meter reserves room for missing
    // channels at 8 units each: two channels reserve 32 + 16 + 1 = 49, so x is baseWidth - 99,
    // while four reserve exactly their 67.
    if (output)
        x = n > 4 ? baseWidth - 50.0 - 67.0 : baseWidth - 50.0 - (16.0 * count + 8.0 * (4.0 - count) + (count - 1.0));
    meter->setUnscaledFrame(Rect2D(x, 130.0, width, 240.0));
    meter->setMenuAreaWidth(baseWidth - x);
    meter->setMenuAreaHeight(240.0);
}

// --- Format menus

void BvPluginEditor::rebuildFormatMenu(bool output)
{
    auto& menu = output ? outputFormatMenu : inputFormatMenu;
    // The menu object is created once and refilled afterwards, so the pointer given to the top bar
    // stays valid across rebuilds.
    if (menu == nullptr)
        menu = std::make_unique<gui::ItemMenu>(FormatMenuBuilder::menuRowHeight);
    const AudioFXProcessor& effect = processor->getAudioFx();
    FormatMenuBuilder::MenuState state;
    state.channelLimit = output ? processor->getNumOutputs() : processor->getNumInputs();
    state.currentInput = effect.getInputFormat();
    state.current = output ? effect.getOutputFormat() : effect.getInputFormat();
    state.hostFormat = effect.getHostFormat(output);
    state.busFormat = effect.getBusFormat(output);
    // Lets the builder ask which format would really be rendered for a requested one, without
    // knowing the effect itself.
    state.renderedFor = [&effect, output](RenderFormat asked) { return effect.getFormatRenderedFor(output, asked); };
    (output ? outputMenuBusFormat : inputMenuBusFormat) = state.busFormat;
    formatGroups.buildFormatMenu(*menu, output, state);
    if (topBar != nullptr)
        topBar->setFormatMenu(output, menu.get());
}

// Brings one menu up to date with formats changed outside it. First the contents are rebuilt if
// the bus changed, then the selection is compared with the effect's current format.
void BvPluginEditor::syncFormatMenu(bool output)
{
    auto* menu = getFormatMenu(output);
    if (menu == nullptr)
        return;
    const AudioFXProcessor& effect = processor->getAudioFx();
    const std::int64_t hostChannels = output ? effect.getOutputCount() : effect.getInputCount();
    auto& known = output ? outputChannelCount : inputChannelCount;
    // A bus of the same width that names other speakers (or none) changes what the menu offers.
    const auto& builtFor = output ? outputMenuBusFormat : inputMenuBusFormat;
    if (hostChannels != known || effect.getBusFormat(output) != builtFor)
    {
        // The new count is recorded here and rebuildFormatMenu records the bus format. Without
        // both, the test above would hold at every refresh and rebuild the menu each time.
        known = hostChannels;
        rebuildFormatMenu(output);
    }
    const RenderFormat current = output ? effect.getOutputFormat() : effect.getInputFormat();
    const auto selected = menu->selectedItemId();
    if (!selected || *selected != static_cast<std::uint64_t>(current))
    {
        menu->selectItemWithId(static_cast<std::uint64_t>(current));
        // What the output menu offers depends on the input format, so it is rebuilt too. The
        // reverse does not apply.
        if (!output)
            rebuildFormatMenu(true);
        rebuildVUOrderMenu(output);
    }
}

// The id passed in is ignored; the menu's own selection is read instead.
void BvPluginEditor::formatSelected(bool output, std::uint64_t)
{
    auto* menu = getFormatMenu(output);
    if (menu == nullptr)
        return;
    AudioFXProcessor& effect = processor->getAudioFx();
    const auto chosen = menu->selectedItemId();
    const RenderFormat current = output ? effect.getOutputFormat() : effect.getInputFormat();
    // The id is checked against the number of formats before it is cast to the enum, and choosing
    // the current format again does not set it a second time.
    if (chosen && *chosen < static_cast<std::uint64_t>(audio::render::renderFormatCount) &&
        *chosen != static_cast<std::uint64_t>(current))
    {
        const auto format = static_cast<RenderFormat>(*chosen);
        if (output)
            effect.setOutputFormat(format, true);
        else
            effect.setInputFormat(format, true);
        processor->formatsChanged();
        rebuildVUOrderMenu(output);
    }
    if (!output)
        rebuildFormatMenu(true);
}

void BvPluginEditor::rebuildVUOrderMenu(bool output)
{
    const AudioFXProcessor& effect = processor->getAudioFx();
    FormatMenuBuilder::buildVUOrderMenu(
        getVUOrderMenu(output), output ? effect.getOutputFormat() : effect.getInputFormat(), effect.getMeterOrder());
}

void BvPluginEditor::vuOrderSelected(gui::VU& meter, bool film)
{
    // The meter is identified by address. One that is neither the output nor the input meter is
    // ignored.
    const bool output = &meter == outputVU.get();
    if (!output && &meter != inputVU.get())
        return;
    const AudioFXProcessor& effect = processor->getAudioFx();
    const RenderFormat own = output ? effect.getOutputFormat() : effect.getInputFormat();
    // The order choice only has meaning for formats that have a film channel order.
    if (!audio::render::hasFilmChannelOrder(own))
        return;
    processor->setVuOrder(film ? 1 : 0);
    const RenderFormat other = output ? effect.getInputFormat() : effect.getOutputFormat();
    // Both meters share a single order setting, so the other menu must show the same choice. In
    // these menus item 1 is film order and item 2 the alternative, whereas setVuOrder takes 1 and
    // 0.
    if (audio::render::hasFilmChannelOrder(other))
        getVUOrderMenu(!output).selectItemWithId(film ? 1 : 2);
}

void BvPluginEditor::vuResetRequested(gui::VU& meter)
{
    if (&meter == outputVU.get())
        processor->getAudioFx().requestClipReset(true);
    else if (&meter == inputVU.get())
        processor->getAudioFx().requestClipReset(false);
}

// --- Zoom and size

juce::Component* BvPluginEditor::hostEditor() const
{
    // Walks up from this view's component, so the result is null until the editor has been placed
    // inside a host editor. Callers have to check for that.
    return pimpl()->findParentComponentOfClass<juce::AudioProcessorEditor>();
}

// Asks the host window for a new size; it does not store the zoom. currentZoom follows when the
// size change comes back through resized.
void BvPluginEditor::resizeToZoom(double zoom)
{
    if (zoom == currentZoom)
        return;
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
    {
        const auto area = display->userArea;
        // Caps the zoom to what the primary display can hold. With 1000 units of usable height, a
        // margin of 50 and a base height of 500, the cap is 950 / 500 = 1.9, so a request for 2.5
        // becomes 1.9 unless the width limits it further.
        zoom = std::min({zoom, (area.getHeight() - screenMargin) / baseHeight, area.getWidth() / baseWidth});
    }
    auto* host = hostEditor();
    if (host == nullptr)
        return;
    // A first, different size makes every host accept the second.
    host->setBounds(1, 0, truncated(baseWidth * zoom - 1.0), truncated(baseHeight * zoom));
    host->setBounds(0, 0, truncated(baseWidth * zoom), truncated(baseHeight * zoom));
}

void BvPluginEditor::resized(double width, double height)
{
    // The smaller ratio wins so that the whole layout fits. For a base of 800 by 500, a window of
    // 600 by 500 gives min(1.0, 0.75) = 0.75 and a view of 600 by 375.
    double zoom = std::min(height / baseHeight, width / baseWidth);
    zoom = std::max(minZoom, std::min(zoom, maxZoom));
    currentZoom = zoom;
    // Until attachStep has run, sizes come from the host setting up its window, not from a choice
    // of zoom, and must not overwrite the processor's zoom.
    if (attached.load())
        processor->setZoomValue(zoom);
    if (auto* hosting = pimpl()->getParentComponent())
        hosting->setSize(truncated(baseWidth * zoom), truncated(baseHeight * zoom));
    setFrame(Rect2D(0.0, 0.0, baseWidth * zoom, baseHeight * zoom));
    // Restarting the one-shot on each call postpones the aspect correction until 25 ms after the
    // last size change, so it does not fight the user during a drag.
    aspectTimer.stop();
    aspectTimer.startOnceMs(25);
}

void BvPluginEditor::setZoom(double zoom)
{
    currentZoom = zoom;
    if (attached.load())
        processor->setZoomValue(zoom);
}

void BvPluginEditor::setFrame(const Rect2D& newFrame)
{
    // The base class takes the frame first, then currentZoom is passed to the subviews and to the
    // slide animations, which need the same scale for their distances. Callers must therefore
    // update currentZoom before setting the frame.
    View::setFrame(newFrame);
    for (auto* subview : subviews())
        subview->setScale(currentZoom);
    if (helpSlideOut != nullptr)
        helpSlideOut->setScale(currentZoom, false);
    if (helpSlideIn != nullptr)
        helpSlideIn->setScale(currentZoom, helpShown);
}

void BvPluginEditor::attachStep()
{
    // Set before any resizing below, so that the resulting calls to resized store their zoom in
    // the processor.
    attached.store(true);
    if (auto* host = dynamic_cast<juce::AudioProcessorEditor*>(hostEditor()))
    {
        // The limits are the base size times the lowest and highest zoom, set before the resize so
        // that the host already knows the allowed range.
        const double lowest = hostMinimumZoom();
        host->setResizable(true, false);
        host->setResizeLimits(truncated(baseWidth * lowest), truncated(baseHeight * lowest),
                              truncated(baseWidth * maxZoom), truncated(baseHeight * maxZoom));
    }
    if (processor->getHost() == Host::DaVinciResolve)
        resizeToZoom(1.001);
    resizeToZoom(processor->getZoom());
}

void BvPluginEditor::aspectStep()
{
    auto* host = hostEditor();
    if (host == nullptr)
        return;
    const double widthZoom = host->getWidth() / baseWidth;
    const double heightZoom = host->getHeight() / baseHeight;
    // Whole-pixel sizes rarely give two identical ratios, so a difference up to 0.01 is accepted.
    // This also ends the cycle in which setBounds triggers resized, which starts this timer again.
    if (std::abs(widthZoom - heightZoom) <= 0.01)
        return;
    // With a base of 800 by 500, a window of 1000 by 700 has ratios 1.25 and 1.4; the smaller is
    // used and the window becomes 1000 by 625.
    const double zoom = std::max(minZoom, std::min(std::min(widthZoom, heightZoom), maxZoom));
    host->setBounds(0, 0, truncated(baseWidth * zoom), truncated(baseHeight * zoom));
}

void BvPluginEditor::postToMessageThread(std::function<void(BvPluginEditor&)> call)
{
    // Only a weak reference travels with the queued call, so the queue does not keep the token
    // alive after the destructor has reset it. The raw this pointer is used only once the token
    // proves to be alive.
    std::weak_ptr<char> token = liveness;
    juce::MessageManager::callAsync(
        [this, token, call = std::move(call)]
        {
            // The editor is destroyed on this thread, so a live token cannot die during the call.
            if (token.lock() != nullptr)
                call(*this);
        });
}

// Ignored until the editor is attached. The resize itself is posted, as window calls belong on the
// message thread.
void BvPluginEditor::zoomChangeRequest(double zoom)
{
    if (!attached.load())
        return;
    postToMessageThread([zoom](BvPluginEditor& editor) { editor.resizeToZoom(zoom); });
}

void BvPluginEditor::updateCheckResult(int status, const std::optional<std::string>& downloadAddress)
{
    postToMessageThread(
        [status, downloadAddress](BvPluginEditor& editor)
        {
            // Checked when the call runs, not when it is posted, since the info bar may be created
            // in between. The address is set before the update is announced.
            if (editor.infoBar == nullptr)
                return;
            if (downloadAddress)
                editor.infoBar->setDownloadUrl(*downloadAddress);
            if (status == BvPluginProcessor::updateAvailable)
                editor.infoBar->showUpdateAvailable();
        });
}

void BvPluginEditor::setDefaultZoom()
{
    // A zoom that did not reach the file would open the next instance at the old one: said at once.
    if (!processor->saveDefaultZoom())
    {
        // If the processor has its own explanation, showNotices adds it and the notice changes in
        // size. An unchanged size means nothing was said, and the general sentence is added
        // instead.
        const std::size_t before = infoBar != nullptr ? infoBar->notice().size() : 0;
        showNotices();
        if (infoBar != nullptr && infoBar->notice().size() == before)
            infoBar->addNotice("The default zoom could not be saved.");
    }
}

// --- Knobs and parameters

void BvPluginEditor::knobWithTextFieldValueChanged(gui::combos::KnobWithTextField& control)
{
    const auto index = control.parameterIndex();
    if (index >= processor->getParameterCount())
        return;
    processor->getParameter(index)->setValueAndTellHost(static_cast<float>(control.knob().value()));
}

// Start and end use the same index check, so a gesture the host sees begin is also ended. Hosts
// rely on such pairs when recording automation.
void BvPluginEditor::knobWithTextFieldGestureStarted(gui::combos::KnobWithTextField& control)
{
    if (control.parameterIndex() < processor->getParameterCount())
        processor->getParameter(control.parameterIndex())->getGestureController().beginGesture();
}

void BvPluginEditor::knobWithTextFieldGestureEnded(gui::combos::KnobWithTextField& control)
{
    if (control.parameterIndex() < processor->getParameterCount())
        processor->getParameter(control.parameterIndex())->getGestureController().endGesture();
}

// Index of the parameter whose knob was remembered by the last matching mouse press, or -1 when
// there is none or its index is out of range.
int BvPluginEditor::controlParameterIndex() const
{
    if (knobUnderMouse == nullptr || knobUnderMouse->parameterIndex() >= processor->getParameterCount())
        return -1;
    return processor->getParameter(knobUnderMouse->parameterIndex())->getParameterIndex();
}

void BvPluginEditor::randomizeParameter(std::int64_t parameterIndex)
{
    if (parameterIndex < 0 || static_cast<std::size_t>(parameterIndex) >= processor->getParameterCount())
        return;
    const auto index = static_cast<std::size_t>(parameterIndex);
    const double target = randomRange(random);
    // The gesture is opened before the ramp starts, so the host sees the value changes as one user
    // action; the timed variant needs no matching end call here.
    processor->getParameter(index)->getGestureController().beginTimedGesture(gestureMs);
    processor->rampParameterNormalised(index, target, BvPluginProcessor::presetGlideSeconds);
}

void BvPluginEditor::randomizeParameters(gui::ImageButton&, gui::ModifierKeys)
{
    // Only the gain parameter is randomised. A negative index is rejected in randomizeParameter,
    // so a processor without one is left unchanged.
    randomizeParameter(processor->getGainParameterIndex());
}

// --- Presets and bypass

void BvPluginEditor::presetListChanged(std::vector<std::string>) {}

// Returns a grace period in seconds when a preset was really applied and 0.0 otherwise. An empty
// name means no preset: it clears the processor's current name and changes no parameters.
double BvPluginEditor::presetSelected(const std::string& name)
{
    if (name.empty())
    {
        processor->clearCurrentPresetName();
        return 0.0;
    }
    return applyListedPreset(name) ? presetGraceSeconds : 0.0;
}

bool BvPluginEditor::applyListedPreset(const std::string& name)
{
    const auto found = presets.find(name);
    // A listed name may have no preset behind it, so a missing entry and an empty one both count
    // as failure.
    if (found == presets.end() || !found->second)
        return false;
    processor->applyPreset(*found->second, BvPluginProcessor::PresetTransition::glide);
    return true;
}

void BvPluginEditor::savePresetAs(const std::string& path)
{
    processor->savePresetToFile(path);
}

bool BvPluginEditor::isPresetUnchanged(const std::string& name)
{
    const auto& preset = presets[name];
    return preset && processor->matchesPreset(*preset);
}

void BvPluginEditor::bypassToggled(bool on)
{
    auto* bypass = processor->getSmoothBypass();
    bypass->beginTimedGesture();
    // The top bar's switch means "effect on", the parameter means "bypassed", hence the inversion.
    bypass->setValueAndTellHost(on ? 0.0f : 1.0f);
}

void BvPluginEditor::sidechainToggled(bool) {}

// --- Help screen

void BvPluginEditor::helpButtonClicked()
{
    // Clicks during a slide are ignored, so the two directions never overlap from here. Both
    // slides are created together, so testing one for null covers the other.
    if (helpSlideIn == nullptr || helpSlideIn->isRunning() || helpSlideOut->isRunning())
        return;
    if (helpShown)
    {
        closeHelpScreen();
        return;
    }
    // The layer must be visible before its fade-in starts, as it is hidden whenever the help
    // screen is closed.
    helpLayer.setHidden(false);
    helpSlideIn->start();
    helpFadeIn->start();
    helpShown = true;
}

void BvPluginEditor::closeHelpScreen()
{
    if (helpSlideOut == nullptr)
        return;
    helpSlideOut->start();
    helpFadeOut->start();
    helpShown = false;
}

void BvPluginEditor::animationFinished(gui::animations::Animation& animation)
{
    // The layer is hidden only after it has faded out completely; hiding it in closeHelpScreen
    // would cut the fade short.
    if (&animation == helpFadeOut.get())
        helpLayer.setHidden(true);
}

void BvPluginEditor::checkForUpdates()
{
    processor->checkForUpdates();
}

// --- Mouse

void BvPluginEditor::rememberKnobUnder(const bv::gui::base::ViewMouseEvent& event)
{
    // A miss leaves the earlier value in place; mouseUp is what clears it.
    if (auto* control = asKnobControl(hitTest({event.screenX, event.screenY})))
        knobUnderMouse = control;
}

void BvPluginEditor::mouseDown(const bv::gui::base::ViewMouseEvent& event)
{
    if (event.command && event.ctrl && !event.shift)
        rememberKnobUnder(event);
}

void BvPluginEditor::rightMouseDown(const bv::gui::base::ViewMouseEvent& event)
{
    // Two modifier combinations count here, both without shift: command with ctrl, or ctrl with
    // alt but without command. The left button accepts only the first.
    if (!event.shift && ((event.command && event.ctrl) || (event.ctrl && event.alt && !event.command)))
        rememberKnobUnder(event);
}

void BvPluginEditor::mouseUp(const bv::gui::base::ViewMouseEvent&)
{
    knobUnderMouse = nullptr;
}

void BvPluginEditor::mouseMoved(const bv::gui::base::ViewMouseEvent& event)
{
    // The info bar shows the tooltip of whatever view is under the mouse, and an empty area leaves
    // the last text standing.
    if (auto* view = hitTest({event.screenX, event.screenY}); view != nullptr && infoBar != nullptr)
        infoBar->setText(view->tooltip());
    BaseView::mouseMoved(event);
}

// --- Texts

std::string BvPluginEditor::spacedUpperCase() const
{
    // Puts a space after every character and one more after a space, so words stay apart: "Ab C"
    // becomes "A B", four spaces, then "C" and a trailing space.
    std::string spaced;
    for (const char character : productName)
    {
        spaced += static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
        spaced += ' ';
        if (character == ' ')
            spaced += ' ';
    }
    return spaced;
}

std::string BvPluginEditor::manualVersion() const
{
    // Only the first two parts are used, so 1.2.3 and 1.2.4 link to the same manual, "1.2".
    const auto parts = versionParts(version);
    return parts[0] + "." + parts[1];
}

std::string BvPluginEditor::spacedVersion() const
{
    const auto parts = versionParts(version);
    return "v " + parts[0] + " . " + parts[1] + " . " + parts[2];
}

std::string BvPluginEditor::architectureName(bool spaced) const
{
    // The spaced form is for the help screen's wide lettering, the plain one for ordinary text.
    // AUv3 is shown as "AU3", and an architecture not listed gives an empty string.
    switch (processor->getArchitecture())
    {
    case Architecture::AAX:
        return spaced ? "A A X" : "AAX";
    case Architecture::AU:
        return spaced ? "A U" : "AU";
    case Architecture::AUv3:
        return spaced ? "A U 3" : "AU3";
    case Architecture::VST:
        return spaced ? "V S T" : "VST";
    case Architecture::VST3:
        return spaced ? "V S T 3" : "VST3";
    default:
        return {};
    }
}
} // namespace bv::plugin::wrapper
