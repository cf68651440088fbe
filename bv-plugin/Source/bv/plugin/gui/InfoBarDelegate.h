#pragma once

namespace bv::plugin::gui
{
// The owner of the info bar: told when its help button is clicked. Message thread.
class InfoBarDelegate
{
public:
    virtual void helpButtonClicked() = 0;
    virtual ~InfoBarDelegate();
};
} // namespace bv::plugin::gui
