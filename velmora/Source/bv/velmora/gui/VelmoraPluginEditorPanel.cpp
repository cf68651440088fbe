// The two XY pads (the Detune page's, always in view, and the Multipitch page's on the panel that
// slides in from the left), their parameter menus, their binding to parameters and host gestures, and
// the panel's slides.
#include "bv/gui/base/BuiltInPictures.h"
#include "bv/plugin/gui/ImageButton.h"
#include "bv/plugin/gui/ItemMenu.h"
#include "bv/plugin/gui/animations/SlidingAnimation.h"
#include "bv/plugin/gui/combos/XYPadWithParameterSelectors.h"
#include "bv/plugin/parameter/Parameter.h"
#include "bv/velmora/gui/VelmoraPluginEditor.h"
#include "bv/velmora/plugin/ParameterId.h"
#include "bv/velmora/plugin/VelmoraPluginProcessor.h"

namespace bv::velmora::gui
{
namespace
{
using ::bv::core::ui::Color;
using ::bv::core::ui::Rect2D;
using ::bv::plugin::gui::ItemMenu;
using ::bv::plugin::gui::animations::SlidingAnimation;
using ::bv::plugin::gui::combos::XYPadWithParameterSelectors;
using plugin::ParameterId;
using plugin::toIndex;

constexpr double framesPerSecond = 45.0;
// At 45 frames a second, 0.2 seconds gives 9 frames, so an even slide over 197 units moves about
// 22 units a frame.
constexpr double slideSeconds = 0.2;
// Equals the width of the panel background. The parked frames in buildPanel are chosen to suit it:
// the background goes from x -199 to -2 and the pad from -185 to 12. Change the distance and those
// frames together.
constexpr double slideDistance = 197.0;
// Ids of the three entries that open the slot sub-menus. They share a menu with items whose ids
// are parameter indices, so they must differ from every index listed there.
constexpr std::uint64_t slotPitchItem = 100;
constexpr std::uint64_t slotVoicesItem = 101;
constexpr std::uint64_t slotVolumeItem = 102;
const char* const padHelp = "XY Pad,,Control parameters simultaneosly";

// The pads' common list; nullopt stands for the separator.
const std::optional<ParameterId> parameterList[] = {
    ParameterId::voices_divergence,
    ParameterId::voice_speed,
    ParameterId::dynamic_range,
    ParameterId::grain_size,
    ParameterId::delay,
    ParameterId::voice_count,
    ParameterId::detune,
    std::nullopt,
    ParameterId::input_gain,
    ParameterId::voices_gain,
    ParameterId::gain,
};

// Turns a stored index into a menu id. Negative values become empty, since a plain cast would make
// -1 the largest 64-bit number; 7 simply stays 7.
std::optional<std::uint64_t> asId(std::optional<std::int64_t> index)
{
    if (!index || *index < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(*index);
}
} // namespace

// Works in dependency order: menus first, then the pads built on them, then the slides, which take
// pointers to the finished views.
void VelmoraPluginEditor::buildPanel()
{
    const auto nameOf = [this](std::int64_t index)
    {
        // A parameter without info gets an empty label, so the menu can still be built.
        const auto* info = processor->getParameterInfo(static_cast<std::size_t>(index)).info;
        return info != nullptr ? std::string(info->name) : std::string();
    };
    const auto addList = [&](ItemMenu& menu, bool withVoiceCount)
    {
        // The item id is the parameter index itself, so a selection needs no translation later.
        // With the voice count left out, ten parameters become nine; the Multipitch menus do this
        // and offer voice counts per slot instead.
        for (const auto& entry : parameterList)
        {
            if (!entry)
                menu.addSeparator();
            else if (withVoiceCount || *entry != ParameterId::voice_count)
                menu.addItem(nameOf(toIndex(*entry)), static_cast<std::uint64_t>(toIndex(*entry)));
        }
    };

    auto first = std::make_unique<ItemMenu>(18.0);
    first->setShowsCheckmark(true);
    styleMenu(*first, Color::fromBytes(12, 102, 140, 1.0));
    // The reference stays valid after the move below, and when the vector grows, because only the
    // owning pointers move and the menu itself stays put on the heap.
    ItemMenu& detuneX = *first;
    padMenus.push_back(std::move(first));
    // Takes its style from the first menu, so that one must be fully styled before the first call.
    const auto styled = [this, &detuneX]() -> ItemMenu&
    {
        padMenus.push_back(ItemMenu::cloneStyle(detuneX));
        return *padMenus.back();
    };
    ItemMenu& detuneY = styled();
    addList(detuneX, true);
    addList(detuneY, true);

    ItemMenu& multipitchX = styled();
    ItemMenu& multipitchY = styled();
    for (ItemMenu* target : {&multipitchX, &multipitchY})
    {
        // Each axis gets its own three sub-menus. Together with the four top-level menus, padMenus
        // ends up with ten entries.
        ItemMenu* groups[3] = {&styled(), &styled(), &styled()};
        for (std::int64_t k = 0; k < plugin::slotCount; ++k)
        {
            const ParameterId ids[] = {plugin::slotPitch(k), plugin::slotVoiceCount(k), plugin::slotVolume(k)};
            for (std::size_t j = 0; j < 3; ++j)
                groups[j]->addItem(nameOf(toIndex(ids[j])), static_cast<std::uint64_t>(toIndex(ids[j])));
        }
        target->addItem("Slot Pitch", slotPitchItem, true, false, true);
        target->addItem("Slot Voices", slotVoicesItem, true, false, true);
        target->addItem("Slot Volume", slotVolumeItem, true, false, true);
        target->addSeparator();
        // The first argument is a position, not an item id: 0, 1 and 2 are the slot entries just
        // added. They therefore have to come first in the menu and in the same order as the
        // groups.
        for (std::int64_t j = 0; j < 3; ++j)
            target->addSubMenu(j, *groups[j]);
        addList(*target, false);
    }

    detunePad = std::make_unique<XYPadWithParameterSelectors>(1, this, detuneX, detuneY);
    detunePad->setMenuExtraHeight(270.0);
    detunePad->setMenuExtraWidth(100.0);
    detunePad->setPadTooltip(padHelp);
    detunePad->setUnscaledFrame(Rect2D(42.0, 300.0, 180.0, 0.0));
    addSubview(detunePad.get());

    panelBackground.setDrawsBackground(false);
    panelBackground.setImage(::bv::gui::base::pictures::panelBackground);
    // Parked just outside the left edge: -199 plus the width of 197 puts the right edge at -2.
    panelBackground.setUnscaledFrame(Rect2D(-199.0, 256.5, 197.0, 285.0));
    addSubview(&panelBackground);
    addSubview(hidePanelButton.get());

    multipitchPad = std::make_unique<XYPadWithParameterSelectors>(0, this, multipitchX, multipitchY);
    multipitchPad->setMenuExtraHeight(270.0);
    multipitchPad->setMenuExtraWidth(200.0);
    multipitchPad->setPadTooltip(padHelp);
    multipitchPad->setUnscaledFrame(Rect2D(-185.0, 300.0, 158.0, 0.0));
    addSubview(multipitchPad.get());

    const std::vector<::bv::gui::base::BaseView*> panel{&panelBackground, multipitchPad.get(), hidePanelButton.get()};
    const std::vector<::bv::gui::base::BaseView*> showButton{showPanelButton.get()};
    // Of the four slides only this one gets the editor as its last argument, so it is the one that
    // reports its end to animationFinished.
    panelSlideIn = std::make_unique<SlidingAnimation>(SlidingAnimation::right, framesPerSecond, slideSeconds,
                                                      slideDistance, panel, this);
    panelSlideOut = std::make_unique<SlidingAnimation>(SlidingAnimation::left, framesPerSecond, slideSeconds,
                                                       slideDistance, panel, nullptr);
    showButtonSlideIn = std::make_unique<SlidingAnimation>(SlidingAnimation::right, framesPerSecond, slideSeconds,
                                                           slideDistance, showButton, nullptr);
    showButtonSlideOut = std::make_unique<SlidingAnimation>(SlidingAnimation::left, framesPerSecond, slideSeconds,
                                                            slideDistance, showButton, nullptr);
}

audio::PluginMode VelmoraPluginEditor::padMode(const XYPadWithParameterSelectors& pad) const
{
    return &pad == detunePad.get() ? audio::PluginMode::Detune : audio::PluginMode::Multipitch;
}

// Assigns the parameter before the value on each axis, because the value is looked up through the
// id the pad then reports. An axis without a valid parameter keeps its old position.
void VelmoraPluginEditor::updateXYPads()
{
    for (XYPadWithParameterSelectors* pad : {detunePad.get(), multipitchPad.get()})
    {
        // Covers a call before buildPanel has made the pads. A hidden pad is left stale and
        // catches up on the first call after it is shown.
        if (pad == nullptr || pad->isHidden())
            continue;
        const auto mode = padMode(*pad);
        pad->setXParameter(asId(processor->getPadXParameter(mode)));
        if (const auto x = pad->xParameter(); x && *x < processor->getParameterCount())
            pad->setXValue(static_cast<double>(processor->getParameter(static_cast<std::size_t>(*x))->getValue()));
        pad->setYParameter(asId(processor->getPadYParameter(mode)));
        if (const auto y = pad->yParameter(); y && *y < processor->getParameterCount())
            pad->setYValue(static_cast<double>(processor->getParameter(static_cast<std::size_t>(*y))->getValue()));
    }
}

void VelmoraPluginEditor::setPadParameter(std::optional<std::uint64_t> id, double value)
{
    if (id && *id < processor->getParameterCount())
        processor->getParameter(static_cast<std::size_t>(*id))->setValueAndTellHost(static_cast<float>(value));
}

void VelmoraPluginEditor::gesture(const XYPadWithParameterSelectors& pad, bool begin)
{
    // If both axes have the same parameter, its gesture is begun twice and ended twice, so the
    // calls still balance.
    for (const auto id : {pad.xParameter(), pad.yParameter()})
        if (id && *id < processor->getParameterCount())
        {
            auto& controller = processor->getParameter(static_cast<std::size_t>(*id))->getGestureController();
            if (begin)
                controller.beginGesture();
            else
                controller.endGesture();
        }
}

void VelmoraPluginEditor::xyPadValuesChanged(XYPadWithParameterSelectors& pad, double x, double y)
{
    // X is written before y, so when both axes share a parameter y wins: a drag to 0.2 and 0.8
    // leaves it at 0.8.
    setPadParameter(pad.xParameter(), x);
    setPadParameter(pad.yParameter(), y);
}

void VelmoraPluginEditor::xyPadDragStarted(XYPadWithParameterSelectors& pad)
{
    gesture(pad, true);
}

void VelmoraPluginEditor::xyPadDragEnded(XYPadWithParameterSelectors& pad)
{
    gesture(pad, false);
}

void VelmoraPluginEditor::xParameterSelected(XYPadWithParameterSelectors& pad, std::optional<std::uint64_t> id)
{
    // Touches only the stored assignment; no parameter value changes here. The next updateXYPads
    // moves the pad to the value the newly chosen parameter already has.
    processor->setPadXParameter(id ? std::optional<std::int64_t>(static_cast<std::int64_t>(*id)) : std::nullopt,
                                padMode(pad));
}

void VelmoraPluginEditor::yParameterSelected(XYPadWithParameterSelectors& pad, std::optional<std::uint64_t> id)
{
    processor->setPadYParameter(id ? std::optional<std::int64_t>(static_cast<std::int64_t>(*id)) : std::nullopt,
                                padMode(pad));
}
} // namespace bv::velmora::gui
