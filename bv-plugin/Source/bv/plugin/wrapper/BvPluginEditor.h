#pragma once

#include "bv/gui/base/View.h"
#include "bv/gui/time/Timer.h"
#include "bv/gui/time/TimerDelegate.h"
#include "bv/plugin/gui/HelpScreenDelegate.h"
#include "bv/plugin/gui/InfoBarDelegate.h"
#include "bv/plugin/gui/ItemMenu.h"
#include "bv/plugin/gui/ResizeDelegate.h"
#include "bv/plugin/gui/TopBarDelegate.h"
#include "bv/plugin/gui/TopBarElement.h"
#include "bv/plugin/gui/VUDelegate.h"
#include "bv/plugin/gui/animations/AnimationDelegate.h"
#include "bv/plugin/gui/combos/KnobWithTextFieldDelegate.h"
#include "bv/plugin/wrapper/BvPluginProcessorDelegate.h"
#include "bv/plugin/wrapper/FormatMenuBuilder.h"
#include "bv/plugin/wrapper/Preset.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace juce
{
class Component;
}

namespace bv::plugin::gui
{
class HelpScreen;
class InfoBar;
class ResizeCorner;
class TopBar;
class VU;
} // namespace bv::plugin::gui

namespace bv::plugin::gui::animations
{
class FadeAnimation;
class SlidingAnimation;
} // namespace bv::plugin::gui::animations

namespace bv::plugin::gui::combos
{
class KnobWithTextField;
} // namespace bv::plugin::gui::combos

namespace bv::plugin::wrapper
{
class BvPluginProcessor;

// The root view of the plug-in's editor and its reusable half: the top bar, info bar, help screen with
// its dimming layer and animations, resize corner, one knob-with-text-field per parameter, the level
// meters with their channel-order menus and the render-format menus, bound to the processor core. Every
// 50 ms it pulls parameter values, formats, meter levels, the bypass state and the preset name from the
// processor; user actions go to the parameters (inside host gestures), the presets, the settings and
// the effect's format pair.
//
// Threads: everything on the message thread, except the two BvPluginProcessorDelegate calls, which may
// arrive on any thread. They only post to the message thread; a posted call holds a liveness token
// that the destructor invalidates, so one that runs after the editor is gone does nothing.
class BvPluginEditor : public bv::gui::base::View,
                       public bv::gui::time::TimerDelegate,
                       public gui::combos::KnobWithTextFieldDelegate,
                       public gui::TopBarDelegate,
                       public gui::ResizeDelegate,
                       public gui::InfoBarDelegate,
                       public gui::HelpScreenDelegate,
                       public gui::VUDelegate,
                       public gui::animations::AnimationDelegate,
                       public BvPluginProcessorDelegate
{
public:
    static constexpr double topBarHeight = 30.0;
    static constexpr double infoBarHeight = 26.0;
    static constexpr double helpScreenHeight = 94.0;
    static constexpr std::size_t meterChannels = 49;

    // processor must not be null and outlives the editor.
    BvPluginEditor(BvPluginProcessor* processor, double baseWidth, double baseHeight, double minZoom, double maxZoom,
                   std::string productName, std::string version);
    ~BvPluginEditor() override;

    // --- Own overridable operations, after View's
    virtual void refresh();
    // The processor's notices into the info bar.
    void showNotices();
    virtual void rebuildFormatMenu(bool output);
    virtual void layoutVU(bool output, std::int64_t channelCount);

    // --- Building, in this order
    void createKnobs();
    void createOutputVU();
    void createHelpScreen(const std::string& manualLinkPrefix, const std::string& tutorialsLink);
    void createTopBar(std::unordered_map<gui::TopBarElement, double> elementPositions);

    // The host editor's new size in pixels.
    void resized(double width, double height);
    double zoom() const { return currentZoom; }
    void setZoom(double zoom);
    // The framework index of the parameter of the ctrl-clicked control; -1 without one.
    int controlParameterIndex() const;
    // Glides the parameter to a random normalised value; an index outside the table does nothing.
    void randomizeParameter(std::int64_t parameterIndex);
    void updateVU(bool output);
    void syncFormatMenu(bool output);
    void rebuildVUOrderMenu(bool output);

    std::string spacedUpperCase() const;
    std::string manualVersion() const;
    std::string spacedVersion() const;
    std::string architectureName(bool spaced) const;

    // --- BaseView
    void setFrame(const core::ui::Rect2D& newFrame) override;
    void mouseDown(const bv::gui::base::ViewMouseEvent& event) override;
    void mouseUp(const bv::gui::base::ViewMouseEvent& event) override;
    void mouseMoved(const bv::gui::base::ViewMouseEvent& event) override;
    void rightMouseDown(const bv::gui::base::ViewMouseEvent& event) override;

    // --- TimerDelegate
    void timerCallback(bv::gui::time::Timer* timer) override;

    // --- KnobWithTextFieldDelegate
    void knobWithTextFieldValueChanged(gui::combos::KnobWithTextField& control) override;
    void knobWithTextFieldGestureStarted(gui::combos::KnobWithTextField& control) override;
    void knobWithTextFieldGestureEnded(gui::combos::KnobWithTextField& control) override;

    // --- TopBarDelegate
    void presetListChanged(std::vector<std::string> names) override;
    double presetSelected(const std::string& name) override;
    void savePresetAs(const std::string& path) override;
    bool isPresetUnchanged(const std::string& name) override;
    void bypassToggled(bool on) override;
    void formatSelected(bool output, std::uint64_t itemId) override;
    void setDefaultZoom() override;
    void randomizeParameters(gui::ImageButton& button, gui::ModifierKeys modifiers) override;
    void sidechainToggled(bool on) override;

    // --- ResizeDelegate
    void resizeToZoom(double zoom) override;

    // --- InfoBarDelegate, HelpScreenDelegate
    void helpButtonClicked() override;
    void closeHelpScreen() override;
    void checkForUpdates() override;

    // --- VUDelegate
    void vuOrderSelected(gui::VU& meter, bool film) override;
    void vuResetRequested(gui::VU& meter) override;

    // --- AnimationDelegate
    void animationFinished(gui::animations::Animation& animation) override;

    // --- BvPluginProcessorDelegate (any thread)
    void zoomChangeRequest(double zoom) override;
    void updateCheckResult(int status, const std::optional<std::string>& downloadAddress) override;

    // --- State, for the host editor and for tests
    BvPluginProcessor& getProcessor() const { return *processor; }
    gui::TopBar* getTopBar() const { return topBar.get(); }
    gui::InfoBar* getInfoBar() const { return infoBar.get(); }
    gui::HelpScreen* getHelpScreen() const { return helpScreen.get(); }
    gui::ResizeCorner* getResizeCorner() const { return resizeCorner.get(); }
    gui::VU* getOutputVU() const { return outputVU.get(); }
    gui::ItemMenu* getFormatMenu(bool output) const { return (output ? outputFormatMenu : inputFormatMenu).get(); }
    gui::ItemMenu& getVUOrderMenu(bool output) { return output ? outputVUOrderMenu : inputVUOrderMenu; }
    const std::vector<std::unique_ptr<gui::combos::KnobWithTextField>>& getKnobs() const { return knobs; }
    bool isAttached() const { return attached.load(); }
    bool isHelpShown() const { return helpShown; }
    bv::gui::base::View& getHelpLayer() { return helpLayer; }
    double getScreenMargin() const { return screenMargin; }
    double getBaseWidth() const { return baseWidth; }
    double getBaseHeight() const { return baseHeight; }
    double getMinZoom() const { return minZoom; }
    double getMaxZoom() const { return maxZoom; }
    const FormatMenuBuilder& getFormatGroups() const { return formatGroups; }
    bv::gui::time::Timer& getAspectTimer() { return aspectTimer; }
    // The framework editor that hosts the view tree: the nearest AudioProcessorEditor above the root
    // view's component; null while the tree is not hosted.
    juce::Component* hostEditor() const;
    // The host's lower zoom limit: Pro Tools keeps editors at 0.6 or more.
    double hostMinimumZoom() const;

protected:
    std::unordered_map<std::string, std::optional<Preset>>& getPresets() { return presets; }
    // Applies the listed preset of this name; false when the list holds no readable preset by it.
    virtual bool applyListedPreset(const std::string& name);
    // The next draw of the editor's random range [0, 1), the one randomizeParameter draws from.
    double nextRandom() { return randomRange(random); }

private:
    void attachStep();
    void aspectStep();
    void rememberKnobUnder(const bv::gui::base::ViewMouseEvent& event);
    void postToMessageThread(std::function<void(BvPluginEditor&)> call);

    double baseWidth;
    double baseHeight;
    double minZoom;
    double maxZoom;
    std::string productName;
    std::string version;
    BvPluginProcessor* processor;
    bv::gui::time::Timer refreshTimer;
    bv::gui::time::Timer attachTimer;
    bv::gui::time::Timer aspectTimer;
    std::unique_ptr<gui::VU> inputVU;
    std::unique_ptr<gui::VU> outputVU;
    std::vector<double> inputLevels;
    std::vector<double> inputClips;
    std::vector<double> outputLevels;
    std::vector<double> outputClips;
    gui::ItemMenu inputVUOrderMenu;
    gui::ItemMenu outputVUOrderMenu;
    FormatMenuBuilder formatGroups;
    std::unique_ptr<gui::ItemMenu> inputFormatMenu;
    std::unique_ptr<gui::ItemMenu> outputFormatMenu;
    std::vector<std::unique_ptr<gui::combos::KnobWithTextField>> knobs;
    gui::combos::KnobWithTextField* knobUnderMouse = nullptr;
    std::unique_ptr<gui::InfoBar> infoBar;
    std::unique_ptr<gui::TopBar> topBar;
    std::unique_ptr<gui::ResizeCorner> resizeCorner;
    double currentZoom = 1.0;
    std::atomic<bool> attached{false};
    double screenMargin = 50.0;
    std::unordered_map<std::string, std::optional<Preset>> presets;
    std::string shownPresetName;
    std::int64_t inputChannelCount = 2;
    std::int64_t outputChannelCount = 2;
    // The format each side's bus named when its menu was built.
    std::optional<audio::render::RenderFormat> inputMenuBusFormat;
    std::optional<audio::render::RenderFormat> outputMenuBusFormat;
    std::unique_ptr<gui::HelpScreen> helpScreen;
    std::unique_ptr<gui::animations::SlidingAnimation> helpSlideIn;
    std::unique_ptr<gui::animations::SlidingAnimation> helpSlideOut;
    std::unique_ptr<gui::animations::FadeAnimation> helpFadeOut;
    std::unique_ptr<gui::animations::FadeAnimation> helpFadeIn;
    bv::gui::base::View helpLayer;
    bool helpShown = false;
    std::mt19937 random;
    std::uniform_real_distribution<double> randomRange{0.0, 1.0};
    // Posted calls hold a weak reference; the destructor drops the only strong one.
    std::shared_ptr<char> liveness = std::make_shared<char>(0);
};
} // namespace bv::plugin::wrapper
