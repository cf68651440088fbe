/*
 * Builds a strip of popups, buttons and icons from a list of elements, places and scales them, and
 * turns their events into calls on the bar's delegate. Popups and icons are members that join the
 * view when listed; buttons and toggles are allocated when listed and otherwise stay null. The
 * selected preset is held twice, in presetList and in presetMenu, and the methods here keep the
 * two in step. After a preset is chosen, a repeating timer asks the delegate whether the
 * parameters still match it and clears the selection once they don't. Positions must be set before
 * the frame, because setUnscaledFrame does the layout.
 */
#include "bv/plugin/gui/TopBar.h"

#include "bv/core/files/Path.h"
#include "bv/gui/base/BuiltInPictures.h"
#include "bv/gui/base/GraphicsContext.h"
#include "bv/plugin/gui/ImageButton.h"
#include "bv/plugin/gui/ImageToggle.h"
#include "bv/plugin/gui/ResizeDelegate.h"
#include "bv/plugin/gui/TopBarDelegate.h"
#include "bv/plugin/wrapper/Preset.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace bv::plugin::gui
{
namespace
{
namespace pictures = bv::gui::base::pictures;
using bv::core::ui::Color;
using bv::core::ui::Rect2D;

const Color textColour(204.0 / 255.0, 204.0 / 255.0, 212.0 / 255.0, 1.0);
const Color menuBackgroundColour(47.0 / 255.0, 47.0 / 255.0, 54.0 / 255.0, 1.0);
const Color menuHighlightColour(0.05, 0.4, 0.55, 1.0);
const Color menuAccentColour(76.0 / 255.0, 76.0 / 255.0, 87.0 / 255.0, 1.0);

// The index is the menu item's id and also the index into zoomSteps, so both tables must keep the
// same order and length.
const char* const zoomTexts[] = {"25 %", "50 %", "75 %", "100 %", "150 %", "200 %", "300 %", "400 %"};

void styleMenu(ItemMenu& menu)
{
    menu.setTextColour(textColour);
    menu.setBackgroundColour(menuBackgroundColour);
    menu.setHighlightColour(menuHighlightColour);
    menu.setAccentColour(menuAccentColour);
}

// The base of the three image helpers: it fills the two resting pictures and leaves the hover and
// pressed ones as ImageButtonImages sets them up.
ImageButtonImages arrowImages(const bv::gui::base::EmbeddedImage& down, const bv::gui::base::EmbeddedImage& up)
{
    ImageButtonImages images;
    images.down = down;
    images.up = up;
    return images;
}

ImageButtonImages hoverButtonImages(const bv::gui::base::EmbeddedImage& down, const bv::gui::base::EmbeddedImage& up,
                                    const bv::gui::base::EmbeddedImage& upHover)
{
    ImageButtonImages images = arrowImages(down, up);
    images.upHover = upHover;
    return images;
}

ImageButtonImages toggleImages(const bv::gui::base::EmbeddedImage& down, const bv::gui::base::EmbeddedImage& downHover,
                               const bv::gui::base::EmbeddedImage& downPressed, const bv::gui::base::EmbeddedImage& up,
                               const bv::gui::base::EmbeddedImage& upHover,
                               const bv::gui::base::EmbeddedImage& upPressed)
{
    ImageButtonImages images = arrowImages(down, up);
    images.downHover = downHover;
    images.downPressed = downPressed;
    images.upHover = upHover;
    images.upPressed = upPressed;
    return images;
}

// Gives the input and output popups one look; they differ in background and tooltip. The tooltips
// in this bar are written as a title, two commas and the explanation.
void styleFormatPopup(Popup& popup, const bv::gui::base::EmbeddedImage& background, const char* help)
{
    popup.setBackgroundImage(background);
    popup.setTextColour(textColour);
    popup.setFontSize(8.5);
    popup.setLeftTextMargin(3.0);
    popup.setRightTextMargin(8.0);
    popup.setTooltip(help);
    popup.setMenuWidth(200.0);
}

// The length is tested first because the sizes are unsigned: with a text of 2 characters and an
// ending of 4, the subtraction would wrap to a huge position and compare would throw. An empty
// ending matches any text.
bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}
} // namespace

// The delegate must be ready before the bar is built: with the Presets element, buildPresetMenu
// calls presetListChanged on it from inside this constructor. Subviews are added by pointer while
// the bar keeps them as members.
TopBar::TopBar(const std::string& productName, const std::list<TopBarElement>& shownElements,
               TopBarDelegate* barDelegate, double minZoom, double maxZoom)
    : elements(shownElements), delegate(barDelegate), zoomMenu(menuRowHeight), presetCheckTimer(this)
{
    // draw() fills the background itself, over the bar's own area.
    setDrawsBackground(false);

    if (hasElement(TopBarElement::InputFormat))
    {
        styleFormatPopup(inputPopup, pictures::inputPopupBackground, "Input,,The input format");
        inputPopup.setDelegate(this);
        addSubview(&inputPopup);
        inputIcon.setImage(pictures::inputIcon);
        inputIcon.setDrawsBackground(false);
        addSubview(&inputIcon);
    }
    if (hasElement(TopBarElement::OutputFormat))
    {
        styleFormatPopup(outputPopup, pictures::outputPopupBackground, "Output,,The output format");
        outputPopup.setDelegate(this);
        addSubview(&outputPopup);
        outputIcon.setImage(pictures::outputIcon);
        outputIcon.setDrawsBackground(false);
        addSubview(&outputIcon);
    }
    if (hasElement(TopBarElement::Zoom))
    {
        zoomPopup.setBackgroundImage(pictures::zoomPopupBackground);
        zoomPopup.setTextColour(textColour);
        zoomPopup.setTextTopOffset(-1.0);
        zoomPopup.setDelegate(this);
        zoomPopup.setMenuWidth(150.0);
        zoomPopup.setTooltip("Zoom,,Resize " + productName + "'s GUI");
        // The zoom range matters here alone: it sets which zoom items are marked as available, and
        // setScale doesn't clamp to it.
        buildZoomMenu(minZoom, maxZoom);
        addSubview(&zoomPopup);
    }
    if (hasElement(TopBarElement::Bypass))
    {
        bypassToggle = std::make_unique<ImageToggle>(
            toggleImages(pictures::bypassToggleDown, pictures::bypassToggleDownHover, pictures::bypassToggleDownPressed,
                         pictures::bypassToggleUp, pictures::bypassToggleUpHover, pictures::bypassToggleUpPressed));
        bypassToggle->setDelegate(this);
        bypassToggle->setTooltip("Smooth bypass,,Bypasses " + productName + " (without clicks)");
        addSubview(bypassToggle.get());
    }
    if (hasElement(TopBarElement::Randomize))
    {
        randomizeButton = std::make_unique<ImageButton>(hoverButtonImages(
            pictures::randomizeButtonDown, pictures::randomizeButtonUp, pictures::randomizeButtonUpHover));
        randomizeButton->setDelegate(this);
        randomizeButton->setTooltip("Randomize,,Sets random values to parameters");
        addSubview(randomizeButton.get());
    }
    if (hasElement(TopBarElement::Sidechain))
    {
        sidechainToggle = std::make_unique<ImageToggle>(toggleImages(
            pictures::sidechainToggleDown, pictures::sidechainToggleDownHover, pictures::sidechainToggleDownPressed,
            pictures::sidechainToggleUp, pictures::sidechainToggleUpHover, pictures::sidechainToggleUpPressed));
        sidechainToggle->setDelegate(this);
        sidechainToggle->setTooltip("Sidechain,,Trigger the effect with any external signal");
        addSubview(sidechainToggle.get());
    }
    if (hasElement(TopBarElement::SavePreset))
    {
        saveButton = std::make_unique<ImageButton>(
            hoverButtonImages(pictures::saveButtonDown, pictures::saveButtonUp, pictures::saveButtonUpHover));
        saveButton->setDelegate(this);
        saveButton->setTooltip("Save preset,,Save the current state as a preset");
        addSubview(saveButton.get());
    }
    if (hasElement(TopBarElement::Presets))
    {
        presetsPopup.setBackgroundImage(pictures::presetsPopupBackground);
        presetsPopup.setTextColour(textColour);
        presetsPopup.setTextTopOffset(-1.0);
        presetsPopup.setTextCentred();
        presetsPopup.setLeftTextMargin(5.0);
        presetsPopup.setRightTextMargin(5.0);
        presetsPopup.setTooltip("Presets,,List of available presets");
        buildPresetMenu();
        // The popup gets its delegate after the menu is built, so nothing that happens while
        // filling it or selecting the default preset can come back through popupItemSelected.
        presetsPopup.setDelegate(this);
        addSubview(&presetsPopup);
    }
    if (hasElement(TopBarElement::PreviousPreset))
    {
        previousPresetButton = std::make_unique<ImageButton>(
            arrowImages(pictures::previousPresetButtonDown, pictures::previousPresetButtonUp));
        previousPresetButton->setDelegate(this);
        previousPresetButton->setTooltip("Previous preset,,Change to the previous preset in the list");
        addSubview(previousPresetButton.get());
    }
    if (hasElement(TopBarElement::NextPreset))
    {
        nextPresetButton =
            std::make_unique<ImageButton>(arrowImages(pictures::nextPresetButtonDown, pictures::nextPresetButtonUp));
        nextPresetButton->setDelegate(this);
        nextPresetButton->setTooltip("Next preset,,Change to the next preset in the list");
        addSubview(nextPresetButton.get());
    }
    if (hasElement(TopBarElement::MidiIndicator))
    {
        midiIndicator.setImage(pictures::midiIndicator);
        midiIndicator.setDrawsBackground(false);
        midiIndicator.setTooltip("Midi indicator,,Informs whether " + productName +
                                 " is receiving midi messages or not");
        addSubview(&midiIndicator);
    }

    savePanel.setTitle("Save");
    // The panel takes the extension without its first character, whereas presetSaveChosen appends
    // the whole of it to a path.
    savePanel.addExtension(std::string(presetExtension).substr(1));
    // With no preset load to wait for, the start time is now, so the timer's first tick may
    // already compare.
    presetCheckStart = nowMs();
}

// The menus are declared after their Popups, so each goes first and takes itself out of its Popup.
TopBar::~TopBar() = default;

// Tells whether a button pointer may be used: the constructor allocates under the same test, so an
// element that passes here has its object.
bool TopBar::hasElement(TopBarElement element) const
{
    return std::find(elements.begin(), elements.end(), element) != elements.end();
}

// Wall-clock milliseconds, the unit of presetCheckStart, with which timerCallback compares them.
std::int64_t TopBar::nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Steps outside minZoom to maxZoom are still added, with a false flag, so that an item's id stays
// equal to its index in zoomSteps. With a range of 0.5 to 2.0, for instance, a step of 0.25 keeps
// its id and its row.
void TopBar::buildZoomMenu(double minZoom, double maxZoom)
{
    for (std::size_t id = 0; id < zoomSteps.size(); ++id)
    {
        const double value = zoomSteps[id];
        zoomMenu.addItem(zoomTexts[id], id, minZoom <= value && value <= maxZoom, true);
    }
    // This id shares the menu with the step indexes, so it must not be one of them;
    // zoomItemSelected tests for it before it uses an id as an index.
    zoomMenu.addItem("Set as default zoom", setDefaultZoomId, true, true);
    styleMenu(zoomMenu);
    zoomMenu.selectItemWithId(initialZoomId);
    zoomLabel = zoomMenu.selectedItemText().value_or(std::string());
    zoomPopup.setMenu(&zoomMenu);
}

// Makes the menu object once; later changes refill the same object and call menuChanged on the
// popup instead of setMenu. A default preset is marked as selected without a presetSelected call,
// so the delegate isn't asked to load it from here.
void TopBar::buildPresetMenu()
{
    presetMenu = std::make_unique<ItemMenu>(menuRowHeight);
    styleMenu(*presetMenu);
    const auto names = presetList.buildMenu(*presetMenu);
    delegate->presetListChanged(std::vector<std::string>(names.begin(), names.end()));
    presetsPopup.setMenu(presetMenu.get());
    // Without a default preset there is nothing to compare with, so the timer isn't started.
    if (presetList.defaultId() == PresetList::noEntry)
    {
        presetsPopup.setText(noPresetText);
        return;
    }
    presetList.selectById(presetList.defaultId());
    startPresetCheck();
}

// Each value is a fraction of the bar's width. The call moves nothing by itself; the positions are
// used by the next setUnscaledFrame.
void TopBar::setElementPositions(const std::unordered_map<TopBarElement, double>& positions)
{
    elementPositions = positions;
}

// The first call attaches the menu. Later calls don't use the pointer and just tell the popup that
// its menu changed, so the caller is expected to refill the attached menu in place.
void TopBar::setFormatMenu(bool output, ItemMenu* menu)
{
    Popup& popup = output ? outputPopup : inputPopup;
    if (popup.menu() != nullptr)
        popup.menuChanged();
    else
        popup.setMenu(menu);
}

// Marks a preset that is already in effect: the delegate gets no presetSelected call, and no new
// grace time is set before the checks. Without the Presets element there is no menu and the call
// does nothing.
void TopBar::showPresetName(const std::string& name)
{
    if (presetMenu == nullptr)
        return;
    if (presetList.selectByName(name) == PresetList::noEntry)
    {
        presetsPopup.setText(noPresetText);
        return;
    }
    startPresetCheck();
}

void TopBar::setBypassState(bool on)
{
    if (bypassToggle != nullptr)
        bypassToggle->setState(on);
}

// Copies the selection from presetList to the menu, then starts the timer. Code that selects
// through presetList relies on this to make the menu follow. It leaves presetCheckStart alone, so
// a caller that needs a grace time must set it first.
void TopBar::startPresetCheck()
{
    // noEntry is ruled out before the cast, since list ids are signed and menu ids unsigned.
    if (presetMenu != nullptr && presetList.selectedId() != PresetList::noEntry)
        presetMenu->selectItemWithId(static_cast<std::uint64_t>(presetList.selectedId()));
    presetCheckTimer.startRepeating(static_cast<float>(presetCheckSeconds));
}

// Clears both copies of the selection along with the text. The timer is left as it is; callers
// that want the checks to end stop it themselves.
void TopBar::showNoPreset()
{
    presetList.clearSelection();
    if (presetMenu != nullptr)
        presetMenu->selectItemWithId(ItemMenu::noItem);
    presetsPopup.setText(noPresetText);
}

void TopBar::draw(bv::gui::base::GraphicsContext& context)
{
    context.setColor(backgroundColor());
    // Taken from the unscaled frame and not from frame(), which popupMenuHeightChanged enlarges
    // while a menu is open; the fill thus keeps to the bar.
    const Rect2D area = unscaledFrame() * scale();
    context.fillRect(Rect2D(0.0, 0.0, area.width, area.height));
}

void TopBar::setUnscaledFrame(const Rect2D& newFrame)
{
    BaseView::setUnscaledFrame(newFrame);
    // Remembered as the frame to return to when a menu closes.
    normalFrame = frame();
    const double barWidth = newFrame.width;
    // A fraction of 0.5 in a bar 800 wide gives x = 400. Positions given for elements that the bar
    // doesn't have are skipped, because layoutElement would follow a null button pointer for them.
    for (const auto& [element, fraction] : elementPositions)
        if (hasElement(element))
            layoutElement(element, barWidth * fraction, barWidth);
}

// Works in unscaled units; scaleElement applies the scale separately. The y and height of each
// view put its middle at 15: 5 + 20 / 2, 4 + 22 / 2, 6 + 18 / 2 and 10 + 10 / 2. Keep that sum
// when changing a size. The element must exist.
void TopBar::layoutElement(TopBarElement element, double x, double barWidth)
{
    switch (element)
    {
    case TopBarElement::InputFormat:
        inputPopup.setUnscaledFrame(Rect2D(x + 16.0, 5.0, 63.0, 20.0));
        inputIcon.setUnscaledFrame(Rect2D(x, 10.0, 12.0, 10.0));
        inputPopup.setMaxMenuHeight(maxMenuHeight);
        break;
    case TopBarElement::OutputFormat:
        outputPopup.setUnscaledFrame(Rect2D(x + 26.0, 5.0, 63.0, 20.0));
        outputPopup.setMenuRightAligned();
        outputIcon.setUnscaledFrame(Rect2D(x, 10.0, 22.0, 10.0));
        outputPopup.setMaxMenuHeight(maxMenuHeight);
        break;
    case TopBarElement::Zoom:
        zoomPopup.setUnscaledFrame(Rect2D(x, 5.0, 55.0, 20.0));
        zoomPopup.setMaxMenuHeight(maxMenuHeight);
        break;
    case TopBarElement::Presets:
        presetsPopup.setUnscaledFrame(Rect2D(x, 5.0, 188.0, 20.0));
        // The menu reaches from the popup's left edge to the right end of the bar: x = 300 in a
        // bar 800 wide gives 500.
        presetsPopup.setMenuWidth(barWidth - x);
        presetsPopup.setMaxMenuHeight(maxMenuHeight);
        break;
    case TopBarElement::MidiIndicator:
        midiIndicator.setUnscaledFrame(Rect2D(x, 6.0, 18.0, 18.0));
        break;
    case TopBarElement::PreviousPreset:
        previousPresetButton->setUnscaledFrame(Rect2D(x, 5.0, 23.0, 20.0));
        break;
    case TopBarElement::NextPreset:
        nextPresetButton->setUnscaledFrame(Rect2D(x, 5.0, 23.0, 20.0));
        break;
    case TopBarElement::SavePreset:
        saveButton->setUnscaledFrame(Rect2D(x, 4.0, 45.0, 22.0));
        break;
    case TopBarElement::Randomize:
        randomizeButton->setUnscaledFrame(Rect2D(x, 4.0, 32.0, 22.0));
        break;
    case TopBarElement::Bypass:
        bypassToggle->setUnscaledFrame(Rect2D(x, 4.0, 22.0, 22.0));
        break;
    case TopBarElement::Sidechain:
        sidechainToggle->setUnscaledFrame(Rect2D(x, 4.0, 103.0, 22.0));
        break;
    }
}

void TopBar::setScale(double newScale)
{
    // The label is written before the early return, so it is right even when the scale stays the
    // same. Rounding matters because a product can fall just short of a whole number: 0.29 * 100.0
    // is slightly under 29 and would be cut to 28.
    zoomLabel = std::to_string(static_cast<long long>(std::round(newScale * 100.0))) + " %";
    zoomPopup.setText(zoomLabel);
    if (newScale == scale())
        return;
    BaseView::setScale(newScale);
    // The scaled frame has changed, so the frame to restore after a menu closes must be taken
    // again.
    normalFrame = frame();
    for (const TopBarElement element : elements)
        scaleElement(element, newScale);
}

// Called for members of the elements list, which are the ones the constructor built, so the button
// pointers used here are set.
void TopBar::scaleElement(TopBarElement element, double newScale)
{
    switch (element)
    {
    case TopBarElement::InputFormat:
        inputPopup.setScale(newScale);
        inputIcon.setScale(newScale);
        break;
    case TopBarElement::OutputFormat:
        outputPopup.setScale(newScale);
        outputIcon.setScale(newScale);
        break;
    case TopBarElement::Zoom:
        zoomPopup.setScale(newScale);
        break;
    case TopBarElement::Presets:
        presetsPopup.setScale(newScale);
        break;
    case TopBarElement::MidiIndicator:
        midiIndicator.setScale(newScale);
        break;
    case TopBarElement::PreviousPreset:
        previousPresetButton->setScale(newScale);
        break;
    case TopBarElement::NextPreset:
        nextPresetButton->setScale(newScale);
        break;
    case TopBarElement::SavePreset:
        saveButton->setScale(newScale);
        break;
    case TopBarElement::Randomize:
        randomizeButton->setScale(newScale);
        break;
    case TopBarElement::Bypass:
        bypassToggle->setScale(newScale);
        break;
    case TopBarElement::Sidechain:
        sidechainToggle->setScale(newScale);
        break;
    }
}

// Makes room for an open menu by enlarging the bar's frame, and restores it when the height is 0.
// The sum starts from normalFrame each time, so repeated calls don't add up. At scale 2, a menu
// height of 300 adds 300 - 5 * 2 = 290.
void TopBar::popupMenuHeightChanged(Popup&, double menuHeight)
{
    if (menuHeight == 0.0)
    {
        setFrame(normalFrame);
        return;
    }
    Rect2D enlarged = normalFrame;
    enlarged.height += menuHeight - 5.0 * scale();
    setFrame(enlarged);
}

// The popups share this callback and are told apart by address. Format ids go to the delegate
// unchanged, with false for input and true for output.
void TopBar::popupItemSelected(Popup& popup, const ItemMenuItem& item)
{
    if (&popup == &zoomPopup)
        zoomItemSelected(item);
    else if (&popup == &presetsPopup)
        presetItemSelected(item);
    else if (&popup == &inputPopup)
        delegate->formatSelected(false, item.id);
    else if (&popup == &outputPopup)
        delegate->formatSelected(true, item.id);
}

void TopBar::zoomItemSelected(const ItemMenuItem& item)
{
    if (item.id == setDefaultZoomId)
    {
        delegate->setDefaultZoom();
        // This item is a command and not a zoom, so the popup's text is put back to the current
        // percentage.
        zoomPopup.setText(zoomLabel);
        return;
    }
    if (resizeDelegate == nullptr || item.id >= zoomSteps.size())
        return;
    // The label keeps showing the scale in force while the resize is requested; setScale writes
    // the new percentage when the new scale arrives. Choosing 200 % at scale 1.0 therefore leaves
    // "100 %" until then.
    zoomLabel = std::to_string(static_cast<long long>(std::round(scale() * 100.0))) + " %";
    zoomPopup.setText(zoomLabel);
    resizeDelegate->resizeToZoom(zoomSteps[item.id]);
}

// Three reserved ids are commands on the list; any other id is looked up as a preset. The commands
// refill the menu object in place and then call menuChanged.
void TopBar::presetItemSelected(const ItemMenuItem& item)
{
    switch (item.id)
    {
    case PresetList::deletePresetId:
    {
        presetList.deleteSelected();
        const auto names = presetList.buildMenu(*presetMenu);
        std::vector<std::string> nameList(names.begin(), names.end());
        // An empty name tells the delegate that no preset is selected any more; the returned grace
        // time has no use here.
        delegate->presetSelected(std::string());
        delegate->presetListChanged(std::move(nameList));
        presetsPopup.menuChanged();
        showNoPreset();
        presetCheckTimer.stop();
        return;
    }
    case PresetList::setAsDefaultPresetId:
    {
        const std::string path = wrapper::getDefaultPresetFile();
        if (path.empty())
            return;
        // The file is written before the list is rebuilt, so the rebuilt menu can include it.
        delegate->savePresetAs(path);
        const auto names = presetList.buildMenu(*presetMenu);
        std::vector<std::string> nameList(names.begin(), names.end());
        presetList.selectByName(wrapper::presetNameFromPath(path));
        delegate->presetListChanged(std::move(nameList));
        presetsPopup.menuChanged();
        if (presetList.defaultId() != PresetList::noEntry)
            presetList.selectById(presetList.defaultId());
        startPresetCheck();
        return;
    }
    case PresetList::refreshPresetListId:
    {
        // The name is read before the rebuild and looked up again afterwards, so the selection is
        // carried over by name and doesn't depend on ids staying the same. If the name is gone,
        // the bar shows no preset.
        const auto remembered = presetList.selectedName();
        const auto names = presetList.buildMenu(*presetMenu);
        std::vector<std::string> nameList(names.begin(), names.end());
        presetsPopup.menuChanged();
        if (remembered && presetList.selectByName(*remembered) != PresetList::noEntry)
            presetMenu->selectItemWithId(static_cast<std::uint64_t>(presetList.selectedId()));
        else
            showNoPreset();
        delegate->presetListChanged(std::move(nameList));
        return;
    }
    default:
        break;
    }

    // An id that yields an empty name ends here, before the delegate or the timer is touched.
    const std::string name = presetList.selectById(static_cast<std::int64_t>(item.id));
    if (name.empty())
        return;
    // The delegate answers with the seconds to wait before its parameters may be compared with the
    // preset. An answer of 0.5 moves the start 500 ms ahead, and ticks before that are ignored.
    const double graceSeconds = delegate->presetSelected(name);
    presetCheckStart = nowMs() + static_cast<std::int64_t>(graceSeconds * 1000.0);
    presetCheckTimer.startRepeating(static_cast<float>(presetCheckSeconds));
}

// The folder is created first so that the panel has a place to open in. Saving goes on in the
// callback, which holds this bar's pointer, so the bar must still exist when it runs.
void TopBar::savePreset()
{
    const std::string folder = wrapper::getUserPresetsFolder();
    if (folder.empty())
        return;
    core::files::Path(folder).createDirectory();
    savePanel.run(folder,
                  [this](bool chosen)
                  {
                      if (chosen)
                          presetSaveChosen(savePanel.getChosenFiles());
                  });
}

// Accepts exactly one non-empty path. The extension test is case-sensitive, so an ending in other
// letter case gets the extension added after it.
void TopBar::presetSaveChosen(const std::vector<std::string>& chosenPaths)
{
    if (chosenPaths.size() != 1 || chosenPaths.front().empty())
        return;
    std::string path = chosenPaths.front();
    // Only files with the preset extension are listed, so a name typed without it would vanish.
    if (!endsWith(path, presetExtension))
        path += presetExtension;
    delegate->savePresetAs(path);
    // A bar can have the save button without the preset list; the file is then written and there
    // is no menu to update.
    if (presetMenu == nullptr)
        return;
    const auto names = presetList.buildMenu(*presetMenu);
    delegate->presetListChanged(std::vector<std::string>(names.begin(), names.end()));
    presetList.selectByName(wrapper::presetNameFromPath(path));
    presetsPopup.menuChanged();
    startPresetCheck();
}

// Needs the Presets element even though the arrows are separate elements: without its menu the
// arrows do nothing. The selection moves in presetList first, and startPresetCheck then carries it
// to the menu.
void TopBar::selectNeighbourPreset(bool next)
{
    if (presetMenu == nullptr || !presetList.hasPresets())
        return;
    const std::string name = next ? presetList.selectNext() : presetList.selectPrevious();
    const double graceSeconds = delegate->presetSelected(name);
    // Set before the timer starts, so that an early tick doesn't compare parameters that are still
    // being loaded.
    presetCheckStart = nowMs() + static_cast<std::int64_t>(graceSeconds * 1000.0);
    startPresetCheck();
}

// Finds the sender by address. Elements that weren't built have null pointers, which can't equal
// the address of a real button. For the toggles, the state at the time of this call is passed on.
void TopBar::imageButtonClicked(ImageButton& button, const ModifierKeys& modifiers)
{
    if (&button == nextPresetButton.get())
        selectNeighbourPreset(true);
    else if (&button == previousPresetButton.get())
        selectNeighbourPreset(false);
    else if (&button == saveButton.get())
        savePreset();
    else if (&button == randomizeButton.get())
        delegate->randomizeParameters(button, modifiers);
    else if (&button == bypassToggle.get())
        delegate->bypassToggled(bypassToggle->state());
    else if (&button == sidechainToggle.get())
        delegate->sidechainToggled(sidechainToggle->state());
}

// Does nothing during the grace time, and keeps the selection while the delegate reports the
// preset unchanged. A missing selection is handled like a changed preset.
void TopBar::timerCallback(bv::gui::time::Timer* timer)
{
    if (timer != &presetCheckTimer || nowMs() < presetCheckStart)
        return;
    const auto name = presetList.selectedName();
    if (name && delegate->isPresetUnchanged(*name))
        return;
    // The selection is cleared and the timer stopped before the delegate hears of it, so one
    // change is reported once; choosing a preset starts the checks again.
    showNoPreset();
    presetCheckTimer.stop();
    delegate->presetSelected(std::string());
}
} // namespace bv::plugin::gui
