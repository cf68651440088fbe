#pragma once

#include "bv/core/ui/Color.h"
#include "bv/core/ui/Point2D.h"
#include "bv/gui/base/Image.h"
#include "bv/gui/base/View.h"
#include "bv/plugin/gui/ImageButton.h"
#include "bv/plugin/gui/ImageButtonDelegate.h"
#include "bv/plugin/gui/ImageToggle.h"

#include <gsl/pointers>

#include <cstddef>
#include <memory>

namespace bv::plugin::gui::combos
{
class KnobWithTextField;
}

namespace bv::velmora::gui
{
class NoteSlotDelegate;

// One strip of the Multipitch page: the strip picture with the slot's colour bar, a remove button at
// the top right, mute and solo toggles at the bottom, and over it the pitch, voice-count and gain
// controls of one Multipitch slot. Those controls belong to the framework editor and are only
// borrowed while the strip is attached; the strip places them and hides and shows them with itself,
// but never scales them (their parent, the editor, does). A strip without its controls cannot be
// shown. The strip has a wide (69 units) and a narrow (51 units) arrangement, each with its own pair
// of toggles; the owner switches all strips together.
//
// The strip only reports its buttons; the owner changes the slot's flags and sends them back with
// setMuted and setSoloed.
//
// Message thread only.
class NoteSlot : public ::bv::gui::base::View, public ::bv::plugin::gui::ImageButtonDelegate
{
public:
    using KnobWithTextField = ::bv::plugin::gui::combos::KnobWithTextField;

    // The delegate is not owned; colour is the slot's colour for the bar.
    NoteSlot(gsl::not_null<NoteSlotDelegate*> delegate, const ::bv::core::ui::Color& colour);
    ~NoteSlot() override;

    NoteSlot(const NoteSlot&) = delete;
    NoteSlot& operator=(const NoteSlot&) = delete;

    // Takes slot's three controls, clears the mute and solo marks, shows the strip with the controls
    // and places them under the strip's current origin.
    void attach(std::size_t slot, KnobWithTextField* pitch, KnobWithTextField* voices, KnobWithTextField* gain);
    // Hides the strip and its controls, then lets go of the controls.
    void detach();
    bool isAttached() const { return pitchKnob != nullptr && voicesKnob != nullptr && gainKnob != nullptr; }
    std::size_t index() const { return slotIndex; }

    // Widens or narrows the strip by 18 units and shows the toggles of the new arrangement.
    void setWide(bool shouldBeWide);
    bool isWide() const { return wide; }
    // Both toggles of the kind; no delegate call.
    void setMuted(bool on);
    void setSoloed(bool on);

    // Places the controls for a strip whose origin (units) is given; nothing while unattached.
    void layoutKnobs(const ::bv::core::ui::Point2D& origin);

    // --- BaseView operations
    void draw(::bv::gui::base::GraphicsContext& context) override;
    // An unattached strip ignores being shown.
    void setHidden(bool shouldBeHidden) override;
    // Moves the controls with the strip.
    void setUnscaledOrigin(const ::bv::core::ui::Point2D& origin) override;
    void setScale(double newScale) override;

    // --- ImageButtonDelegate
    void imageButtonClicked(::bv::plugin::gui::ImageButton& button,
                            const ::bv::plugin::gui::ModifierKeys& modifiers) override;

    // --- Parts, for the owner and for tests
    const ::bv::core::ui::Color& colour() const { return slotColour; }
    ::bv::plugin::gui::ImageButton& removeImageButton() { return *removeButton; }
    ::bv::plugin::gui::ImageToggle& muteToggleWide() { return *muteButtonWide; }
    ::bv::plugin::gui::ImageToggle& soloToggleWide() { return *soloButtonWide; }
    ::bv::plugin::gui::ImageToggle& muteToggleNarrow() { return *muteButtonNarrow; }
    ::bv::plugin::gui::ImageToggle& soloToggleNarrow() { return *soloButtonNarrow; }
    KnobWithTextField* pitchControl() const { return pitchKnob; }
    KnobWithTextField* voicesControl() const { return voicesKnob; }
    KnobWithTextField* gainControl() const { return gainKnob; }

    // Units the strip grows by when it becomes wide.
    static constexpr double wideningUnits = 18.0;

private:
    gsl::not_null<NoteSlotDelegate*> delegate;
    bool wide = true;
    ::bv::gui::base::Image wideImage;
    ::bv::gui::base::Image narrowImage;
    ::bv::core::ui::Color slotColour;
    std::size_t slotIndex = 0;
    KnobWithTextField* pitchKnob = nullptr;
    KnobWithTextField* voicesKnob = nullptr;
    KnobWithTextField* gainKnob = nullptr;
    std::unique_ptr<::bv::plugin::gui::ImageToggle> muteButtonWide;
    std::unique_ptr<::bv::plugin::gui::ImageToggle> soloButtonWide;
    std::unique_ptr<::bv::plugin::gui::ImageToggle> muteButtonNarrow;
    std::unique_ptr<::bv::plugin::gui::ImageToggle> soloButtonNarrow;
    std::unique_ptr<::bv::plugin::gui::ImageButton> removeButton;
};
} // namespace bv::velmora::gui
