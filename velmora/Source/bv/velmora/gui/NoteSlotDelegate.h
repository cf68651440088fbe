#pragma once

#include <cstddef>

namespace bv::velmora::gui
{
// The owner of the note strips (the product editor): told which Multipitch slot a strip's remove,
// mute or solo button was clicked for. A toggle has taken its new state before the call, and the
// flag it carries is that state. Message thread.
class NoteSlotDelegate
{
public:
    virtual ~NoteSlotDelegate();
    virtual void noteSlotRemoved(std::size_t slot) = 0;
    virtual void noteSlotMuted(std::size_t slot, bool on) = 0;
    virtual void noteSlotSoloed(std::size_t slot, bool on) = 0;
};
} // namespace bv::velmora::gui
