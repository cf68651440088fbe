#pragma once

#include "bv/gui/base/BaseApplication.h"

namespace bv::plugin
{
// The toolkit's application object inside a plug-in, which has no application, menu bar or commands
// of its own: it handles no key, claims every command but runs none, leaves menu items in their default
// state, and makes modal views the mouse manager's. Registered once per process under the
// BaseApplication key by the first processor core. Message thread only. The toolkit is named from the
// root: bv::plugin::gui, the plug-in's widgets, would hide it here.
class PluginApplication : public bv::gui::base::BaseApplication
{
public:
    PluginApplication();
    ~PluginApplication() override;

    bool handleKeyEvent(const bv::gui::base::ViewKeyEvent& event) override;
    bool canPerformCommand(bv::gui::base::CommandId id) override;
    bool performCommand(bv::gui::base::CommandId id, std::int64_t context, std::uint64_t argument) override;
    bv::gui::config::MenuItemState menuItemState(const bv::gui::config::MenuItem& item) override;
    // On the MouseManager of the registry; nothing when there is none.
    void beginModal(bv::gui::base::BaseView* view) override;
    void endModal() override;
    void menuNotification() override;
    bool menuQuery() override;
};
} // namespace bv::plugin
