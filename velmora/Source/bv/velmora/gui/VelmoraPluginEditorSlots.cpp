// The note strips of the Multipitch page: one strip per enabled slot, in the order the slots were
// added, with the add button at the end of the row, and the hover highlight in the Multipitch dome.
#include "bv/plugin/gui/ImageButton.h"
#include "bv/velmora/audio/VelmoraFX.h"
#include "bv/velmora/gui/NoteSlot.h"
#include "bv/velmora/gui/SlotColours.h"
#include "bv/velmora/gui/VelmoraPluginEditor.h"
#include "bv/velmora/plugin/ParameterId.h"
#include "bv/velmora/plugin/VelmoraPluginProcessor.h"

#include <algorithm>

namespace bv::velmora::gui
{
namespace
{
using ::bv::core::ui::Color;
using ::bv::core::ui::Point2D;

constexpr double rowY = 282.0;
constexpr double addButtonY = 285.0;
constexpr std::size_t particlesPerSlot = 25;

struct Arrangement
{
    double firstX;
    double pitch;
};

// The editor passes wide as !panelShown, so the wide arrangement belongs to a hidden panel. The
// eighth strip starts at 49 + 7 * 71 = 546 when wide and at 214 + 7 * 50 = 564 when narrow.
Arrangement arrangement(bool wide)
{
    return wide ? Arrangement{49.0, 71.0} : Arrangement{214.0, 50.0};
}

int asSlot(std::size_t slot)
{
    return static_cast<int>(slot);
}
} // namespace

// position is the place in activeSlots, not the slot index. If slot 5 was added second it has
// position 1, so its x is 120 when wide and 264 when narrow.
Point2D VelmoraPluginEditor::rowOrigin(std::size_t position, bool wide) const
{
    const auto row = arrangement(wide);
    return Point2D(row.firstX + static_cast<double>(position) * row.pitch, rowY);
}

// Both buttons move whichever one is showing, so switching between them needs no further placing.
// With two wide strips the row ends at 49 + 2 * 71 = 191 and the wide button lands at 193.
void VelmoraPluginEditor::moveAddButtons(std::size_t count, bool wide)
{
    const auto row = arrangement(wide);
    const double end = row.firstX + static_cast<double>(count) * row.pitch;
    addSlotButtonWide->setUnscaledOrigin(Point2D(end + 2.0, addButtonY));
    addSlotButtonNarrow->setUnscaledOrigin(Point2D(end + 3.0, addButtonY));
}

void VelmoraPluginEditor::setNoteSlotsHidden(bool hidden)
{
    for (auto& strip : noteSlots)
        strip->setHidden(hidden);
}

// Brings the strips into line with the effect's slot flags, which can change without the editor,
// for example through a preset. Strips that appear in the same pass join the row in index order.
void VelmoraPluginEditor::updateNoteSlots()
{
    const bool multipitch = static_cast<audio::PluginMode>(currentMode) == audio::PluginMode::Multipitch;
    setNoteSlotsHidden(!multipitch);
    if (!multipitch)
        return;

    const auto& fx = processor->getVelmoraFX();
    for (std::size_t k = 0; k < slotCount; ++k)
    {
        NoteSlot& strip = *noteSlots[k];
        strip.setWide(!panelShown);
        if (fx.isSlotEnabled(asSlot(k)))
        {
            if (!strip.isAttached())
                attachNoteSlot(k);
            strip.setMuted(processor->isSlotMuted(asSlot(k)));
            strip.setSoloed(processor->isSlotSoloed(asSlot(k)));
        }
        else if (strip.isAttached())
            removeNoteSlot(k);
    }

    // The positions in force belong to the other arrangement.
    if (stripsWide == panelShown)
    {
        // The loop above placed strips by the old stripsWide, so the whole row is laid out again
        // here before stripsWide takes the new value.
        const bool wide = !panelShown;
        std::size_t position = 0;
        for (const auto slot : activeSlots)
            noteSlots[slot]->setUnscaledOrigin(rowOrigin(position++, wide));
        moveAddButtons(activeSlots.size(), wide);
        stripsWide = wide;
    }
}

// Does nothing for a strip that is already attached, so a slot can't enter activeSlots twice.
void VelmoraPluginEditor::attachNoteSlot(std::size_t slot)
{
    if (slot >= slotCount || noteSlots[slot]->isAttached())
        return;
    const auto k = static_cast<std::int64_t>(slot);
    noteSlots[slot]->attach(slot, knob(plugin::toIndex(plugin::slotPitch(k))),
                            knob(plugin::toIndex(plugin::slotVoiceCount(k))),
                            knob(plugin::toIndex(plugin::slotVolume(k))));
    // A strip that did not attach must stay out of activeSlots, or it would leave a gap in the
    // row.
    if (!noteSlots[slot]->isAttached())
        return;
    // The size before push_back is the new strip's position: the first strip gets 0.
    noteSlots[slot]->setUnscaledOrigin(rowOrigin(activeSlots.size(), stripsWide));
    activeSlots.push_back(slot);

    const bool full = activeSlots.size() >= slotCount;
    addSlotButtonWide->setHidden(full || panelShown);
    addSlotButtonNarrow->setHidden(full || !panelShown);
    moveAddButtons(activeSlots.size(), stripsWide);
}

// The strips behind the removed one close up: with the order 2, 0, 5, removing slot 0 moves slot 5
// from position 2 to position 1.
void VelmoraPluginEditor::removeNoteSlot(std::size_t slot)
{
    if (slot >= slotCount)
        return;
    noteSlots[slot]->setHidden(true);
    noteSlots[slot]->detach();
    activeSlots.remove(slot);
    std::size_t position = 0;
    for (const auto remaining : activeSlots)
        noteSlots[remaining]->setUnscaledOrigin(rowOrigin(position++, stripsWide));
    moveAddButtons(activeSlots.size(), stripsWide);
}

// Takes the lowest free slot but puts it at the end of the row: with slots 0 and 2 in use, slot 1
// appears third.
void VelmoraPluginEditor::addNoteSlot()
{
    if (activeSlots.size() >= slotCount)
        return;
    const auto free = std::find_if(noteSlots.begin(), noteSlots.end(),
                                   [](const std::unique_ptr<NoteSlot>& strip) { return !strip->isAttached(); });
    if (free == noteSlots.end())
        return;
    const auto slot = static_cast<std::size_t>(free - noteSlots.begin());
    // Enabled before the strip is attached, because updateNoteSlots removes an attached strip
    // whose slot is disabled.
    processor->activateSlot(asSlot(slot));
    attachNoteSlot(slot);
}

// Follows the same rule as the processor's updateSmoothers: a mute wins over a solo, and one solo
// silences the slots without one. The result is in slot order, not row order.
std::list<std::size_t> VelmoraPluginEditor::audibleSlots() const
{
    const auto& fx = processor->getVelmoraFX();
    const bool anySolo = processor->isAnySlotSoloed();
    std::list<std::size_t> audible;
    for (std::size_t k = 0; k < slotCount; ++k)
    {
        const int slot = asSlot(k);
        if (fx.isSlotEnabled(slot) && !processor->isSlotMuted(slot) && (!anySolo || processor->isSlotSoloed(slot)))
            audible.push_back(k);
    }
    return audible;
}

// Undoes highlightSlot for the same slot, whose own particles were never greyed and are skipped.
// Slot 3 owns particles 75 to 99.
void VelmoraPluginEditor::restoreSlotColours(std::size_t slot)
{
    for (std::size_t group = 0; group < slotCount; ++group)
        if (group != slot)
            for (std::size_t m = 0; m < particlesPerSlot; ++m)
                multipitchDome.setParticleColour(particlesPerSlot * group + m, SlotColours()[group]);
}

// A slot that can't be heard is not highlighted, so callers restore the colours first; otherwise
// an older grey would remain.
void VelmoraPluginEditor::highlightSlot(std::size_t slot)
{
    const int k = asSlot(slot);
    if (processor->isSlotMuted(k) || (processor->isAnySlotSoloed() && !processor->isSlotSoloed(k)))
        return;
    const Color grey(0.2, 0.2, 0.2, 1.0);
    for (std::size_t group = 0; group < slotCount; ++group)
        if (group != slot)
            for (std::size_t m = 0; m < particlesPerSlot; ++m)
                multipitchDome.setParticleColour(particlesPerSlot * group + m, grey);
}

void VelmoraPluginEditor::noteSlotRemoved(std::size_t slot)
{
    processor->clearSlot(asSlot(slot));
    removeNoteSlot(slot);
    restoreSlotColours(slot);
    hoveredSlot = nullptr;
}

// Turning a mute on drops the slot's solo, and noteSlotSoloed does the reverse, so these two
// handlers don't leave both on.
void VelmoraPluginEditor::noteSlotMuted(std::size_t slot, bool on)
{
    if (on)
        processor->setSlotSoloed(asSlot(slot), false);
    processor->setSlotMuted(asSlot(slot), on);
    restoreSlotColours(slot);
    highlightSlot(slot);
}

void VelmoraPluginEditor::noteSlotSoloed(std::size_t slot, bool on)
{
    if (on)
        processor->setSlotMuted(asSlot(slot), false);
    processor->setSlotSoloed(asSlot(slot), on);
    restoreSlotColours(slot);
    highlightSlot(slot);
}

// A strip's frame includes its edges. hoveredSlot limits recolouring to the moves that enter or
// leave a strip.
void VelmoraPluginEditor::mouseMoved(const ::bv::gui::base::ViewMouseEvent& event)
{
    BvPluginEditor::mouseMoved(event);
    for (const auto slot : activeSlots)
    {
        NoteSlot* strip = noteSlots[slot].get();
        const auto& frame = strip->frame();
        const bool over = frame.x <= event.x && event.x <= frame.x + frame.width && frame.y <= event.y &&
                          event.y <= frame.y + frame.height;
        if (over)
        {
            if (hoveredSlot == strip)
                continue;
            if (hoveredSlot != nullptr)
            {
                // The old highlight goes before the new one is drawn: restoring afterwards would
                // colour the groups that highlightSlot had just greyed. When the loop later
                // reaches the old strip, hoveredSlot no longer matches it and nothing is undone.
                restoreSlotColours(hoveredSlot->index());
                hoveredSlot = nullptr;
            }
            highlightSlot(slot);
            hoveredSlot = strip;
        }
        else if (hoveredSlot == strip)
        {
            restoreSlotColours(slot);
            hoveredSlot = nullptr;
        }
    }
}
} // namespace bv::velmora::gui
