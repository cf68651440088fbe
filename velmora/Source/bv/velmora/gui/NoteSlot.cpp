/*
 * Draws one strip and carries three borrowed controls along with it. The owner calls attach, which
 * stores and places the controls; from then on moving, hiding or showing the strip reaches them
 * through setUnscaledOrigin and setHidden, until detach drops the pointers. Clicks travel from the
 * buttons to the delegate with the stored slot index. The wide and narrow toggles both exist from
 * construction, and setWide swaps which pair is visible.
 */
#include "bv/velmora/gui/NoteSlot.h"

#include "bv/gui/base/BuiltInPictures.h"
#include "bv/gui/base/GraphicsContext.h"
#include "bv/plugin/gui/combos/KnobWithTextField.h"
#include "bv/velmora/gui/NoteSlotDelegate.h"

namespace bv::velmora::gui
{
namespace
{
namespace pictures = ::bv::gui::base::pictures;
using ::bv::core::ui::Point2D;
using ::bv::core::ui::Rect2D;
using ::bv::gui::base::EmbeddedImage;
using ::bv::plugin::gui::ImageButton;
using ::bv::plugin::gui::ImageButtonImages;
using ::bv::plugin::gui::ImageToggle;

const char* const removeHelp = "Remove Note Slot,,Removes this note slot";
const char* const muteHelp = "Mute Note Slot,,Mutes this note slot";
const char* const soloHelp = "Solo Note Slot,,Soloes this note slot";

// The remove button keeps this distance (units) from the strip's right edge.
constexpr double removeButtonInset = 13.0;
// The colour bar, in units of the strip: inset from both sides, below the captions.
constexpr double colourBarInset = 9.0;
// The toggles end at 198 + 18 = 216, so the bar starts 5 units below them.
constexpr double colourBarTop = 221.0;
constexpr double colourBarHeight = 2.0;
constexpr unsigned allCorners = 0xFu;

// The pictures come down first, then up, each as normal, hover, pressed. They share one type, so a
// swapped pair would still compile.
ImageButtonImages toggleImages(const EmbeddedImage& down, const EmbeddedImage& downHover,
                               const EmbeddedImage& downPressed, const EmbeddedImage& up, const EmbeddedImage& upHover,
                               const EmbeddedImage& upPressed)
{
    ImageButtonImages images;
    images.down = down;
    images.up = up;
    images.downHover = downHover;
    images.downPressed = downPressed;
    images.upHover = upHover;
    images.upPressed = upPressed;
    return images;
}

ImageButtonImages removeImages()
{
    // No hover or pressed pictures are given, so those members keep their defaults.
    ImageButtonImages images;
    images.down = pictures::removeButtonDown;
    images.up = pictures::removeButtonUp;
    return images;
}
} // namespace

NoteSlot::NoteSlot(gsl::not_null<NoteSlotDelegate*> slotDelegate, const ::bv::core::ui::Color& colour)
    : delegate(slotDelegate), wideImage(::bv::gui::base::Image::fromEmbedded(pictures::noteSlotWide)),
      narrowImage(::bv::gui::base::Image::fromEmbedded(pictures::noteSlotNarrow)), slotColour(colour),
      muteButtonWide(std::make_unique<ImageToggle>(toggleImages(
          pictures::muteButtonWideDown, pictures::muteButtonWideDownHover, pictures::muteButtonWideDownPressed,
          pictures::muteButtonWideUp, pictures::muteButtonWideUpHover, pictures::muteButtonWideUpPressed))),
      soloButtonWide(std::make_unique<ImageToggle>(toggleImages(
          pictures::soloButtonWideDown, pictures::soloButtonWideDownHover, pictures::soloButtonWideDownPressed,
          pictures::soloButtonWideUp, pictures::soloButtonWideUpHover, pictures::soloButtonWideUpPressed))),
      muteButtonNarrow(std::make_unique<ImageToggle>(toggleImages(
          pictures::muteButtonNarrowDown, pictures::muteButtonNarrowDownHover, pictures::muteButtonNarrowDownPressed,
          pictures::muteButtonNarrowUp, pictures::muteButtonNarrowUpHover, pictures::muteButtonNarrowUpPressed))),
      soloButtonNarrow(std::make_unique<ImageToggle>(toggleImages(
          pictures::soloButtonNarrowDown, pictures::soloButtonNarrowDownHover, pictures::soloButtonNarrowDownPressed,
          pictures::soloButtonNarrowUp, pictures::soloButtonNarrowUpHover, pictures::soloButtonNarrowUpPressed))),
      removeButton(std::make_unique<ImageButton>(removeImages()))
{
    setDrawsBackground(false);
    repaint();

    struct Placement
    {
        ImageButton* button;
        Rect2D frame;
        const char* help;
    };
    // Both pairs of toggles start at x 9 and end 9 units before the strip's right edge: 35 + 25 =
    // 60 of 69 when wide, 26 + 16 = 42 of 51 when narrow. The remove button's 56 is 69 - 13, the
    // place setWide computes for a wide strip.
    const Placement placements[] = {
        {removeButton.get(), {56.0, 0.0, 12.0, 11.0}, removeHelp},
        {muteButtonWide.get(), {9.0, 198.0, 26.0, 18.0}, muteHelp},
        {muteButtonNarrow.get(), {9.0, 198.0, 17.0, 18.0}, muteHelp},
        {soloButtonWide.get(), {35.0, 198.0, 25.0, 18.0}, soloHelp},
        {soloButtonNarrow.get(), {26.0, 198.0, 16.0, 18.0}, soloHelp},
    };
    for (const auto& placement : placements)
    {
        placement.button->setUnscaledFrame(placement.frame);
        placement.button->setTooltip(placement.help);
        placement.button->setDelegate(this);
        addSubview(placement.button);
    }
    // The strip starts wide, and setWide returns early when nothing changes, so the narrow pair
    // has to be hidden here.
    muteButtonNarrow->setHidden(true);
    soloButtonNarrow->setHidden(true);
}

NoteSlot::~NoteSlot() = default;

void NoteSlot::attach(std::size_t slot, KnobWithTextField* pitch, KnobWithTextField* voices, KnobWithTextField* gain)
{
    // The pointers are stored before setHidden(false), which would otherwise be ignored. If one of
    // them is null, the strip still counts as unattached and is not shown.
    slotIndex = slot;
    pitchKnob = pitch;
    voicesKnob = voices;
    gainKnob = gain;
    setMuted(false);
    setSoloed(false);
    setHidden(false);
    layoutKnobs(unscaledFrame().origin());
}

void NoteSlot::detach()
{
    // Hiding comes first because setHidden reaches the controls through these pointers; once they
    // are cleared, the controls would stay on screen.
    setHidden(true);
    pitchKnob = nullptr;
    voicesKnob = nullptr;
    gainKnob = nullptr;
}

// Going narrow turns 69 units into 51 and moves the remove button from 56 to 38. The controls are
// centred on the width but this method does not place them itself, so a change is to be followed
// by setUnscaledOrigin or layoutKnobs.
void NoteSlot::setWide(bool shouldBeWide)
{
    if (shouldBeWide == wide)
        return;
    wide = shouldBeWide;
    const auto& current = unscaledFrame();
    const double newWidth = current.width + (wide ? wideningUnits : -wideningUnits);
    setUnscaledSize({newWidth, current.height});
    removeButton->setUnscaledOrigin({newWidth - removeButtonInset, 0.0});
    muteButtonNarrow->setHidden(wide);
    soloButtonNarrow->setHidden(wide);
    muteButtonWide->setHidden(!wide);
    soloButtonWide->setHidden(!wide);
}

void NoteSlot::setMuted(bool on)
{
    // The hidden toggle is set as well, so that setWide can swap arrangements without copying
    // states.
    muteButtonWide->setState(on);
    muteButtonNarrow->setState(on);
}

void NoteSlot::setSoloed(bool on)
{
    soloButtonWide->setState(on);
    soloButtonNarrow->setState(on);
}

void NoteSlot::layoutKnobs(const Point2D& origin)
{
    if (!isAttached())
        return;
    // The three controls are stacked with the pitch control's size; the gaps leave room for the
    // captions drawn into the strip picture.
    const auto& knobFrame = pitchKnob->unscaledFrame();
    // Controls 43 units wide sit 13 units into a wide strip and 4 into a narrow one. With a height
    // of 46 they start at 21, 78 and 135, and the last ends at 181, above the toggles.
    const double kh = knobFrame.height;
    const double x = origin.x + (unscaledFrame().width - knobFrame.width) / 2.0;
    pitchKnob->setUnscaledOrigin({x, origin.y + 21.0});
    voicesKnob->setUnscaledOrigin({x, origin.y + 32.0 + kh});
    gainKnob->setUnscaledOrigin({x, origin.y + 43.0 + 2.0 * kh});
}

void NoteSlot::draw(::bv::gui::base::GraphicsContext& context)
{
    // The picture is stretched over the pixel frame, while the bar's sizes are in units and need
    // the scale. The bar is 51 units long when wide and 33 when narrow.
    const double s = scale();
    const auto& pixels = frame();
    const auto& picture = wide ? wideImage : narrowImage;
    context.drawImage(picture, {0.0, 0.0, pixels.width, pixels.height},
                      {0.0, 0.0, double(picture.width()), double(picture.height())});

    context.setColor(slotColour);
    const double barWidth = unscaledFrame().width - 2.0 * colourBarInset;
    context.fillRoundedRect({colourBarInset * s, colourBarTop * s, barWidth * s, colourBarHeight * s}, s, allCorners);
}

void NoteSlot::setHidden(bool shouldBeHidden)
{
    // Hiding an unattached strip still goes through, which the editor relies on for strips it has
    // just made.
    if (isAttached())
    {
        pitchKnob->setHidden(shouldBeHidden);
        voicesKnob->setHidden(shouldBeHidden);
        gainKnob->setHidden(shouldBeHidden);
    }
    else if (!shouldBeHidden)
        return;
    BaseView::setHidden(shouldBeHidden);
}

void NoteSlot::setUnscaledOrigin(const Point2D& origin)
{
    // The toolkit's version stores the origin and re-applies the scale only when it moved; the
    // controls are placed in every case, as they may have been moved by someone else meanwhile.
    BaseView::setUnscaledOrigin(origin);
    layoutKnobs(origin);
}

void NoteSlot::setScale(double newScale)
{
    BaseView::setScale(newScale);
    removeButton->setScale(newScale);
    muteButtonWide->setScale(newScale);
    muteButtonNarrow->setScale(newScale);
    soloButtonWide->setScale(newScale);
    soloButtonNarrow->setScale(newScale);
}

void NoteSlot::imageButtonClicked(ImageButton& button, const ::bv::plugin::gui::ModifierKeys&)
{
    // The button is known by its address, and only buttons made as ImageToggle reach the casts.
    // The delegate call comes last, so the owner may detach the strip inside it.
    if (&button == removeButton.get())
        delegate->noteSlotRemoved(slotIndex);
    else if (&button == muteButtonWide.get() || &button == muteButtonNarrow.get())
        delegate->noteSlotMuted(slotIndex, static_cast<ImageToggle&>(button).state());
    else if (&button == soloButtonWide.get() || &button == soloButtonNarrow.get())
        delegate->noteSlotSoloed(slotIndex, static_cast<ImageToggle&>(button).state());
}
} // namespace bv::velmora::gui
