#pragma once

namespace bv::plugin::gui
{
// The owner of the help screen: asked to close it (its close button) and to check for a newer
// version (its "Check for Updates >" link). Message thread.
class HelpScreenDelegate
{
public:
    virtual void closeHelpScreen() = 0;
    virtual void checkForUpdates() = 0;
    virtual ~HelpScreenDelegate();
};
} // namespace bv::plugin::gui
