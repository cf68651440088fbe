#pragma once

namespace bv::plugin::gui
{
class VU;

// The owner of a level meter: told when the user picks a channel order in the meter's menu (film
// true for film order, false for the buffer's own order) and whenever the clip indicators are
// cleared. Message thread.
class VUDelegate
{
public:
    virtual void vuOrderSelected(VU& vu, bool film) = 0;
    virtual void vuResetRequested(VU& vu) = 0;
    virtual ~VUDelegate();
};
} // namespace bv::plugin::gui
