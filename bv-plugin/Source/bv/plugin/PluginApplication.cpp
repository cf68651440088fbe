/*
 * Answers the toolkit's questions to its application with fixed values and passes only the modal
 * calls on, to the mouse manager found in the registry. The object has no state of its own, so
 * calls do not depend on each other here.
 */
#include "bv/plugin/PluginApplication.h"

#include "bv/core/concurrency/Singleton.h"
#include "bv/gui/base/MouseManager.h"

namespace bv::plugin
{
using core::concurrency::Singleton;
using gui::base::MouseManager;

PluginApplication::PluginApplication() = default;

PluginApplication::~PluginApplication() = default;

bool PluginApplication::handleKeyEvent(const gui::base::ViewKeyEvent&)
{
    // Unhandled keys go back to the host.
    return false;
}

bool PluginApplication::canPerformCommand(gui::base::CommandId)
{
    return true;
}

bool PluginApplication::performCommand(gui::base::CommandId, std::int64_t, std::uint64_t)
{
    return false;
}

gui::config::MenuItemState PluginApplication::menuItemState(const gui::config::MenuItem&)
{
    return {};
}

void PluginApplication::beginModal(gui::base::BaseView* view)
{
    // Looked up on each call, so a manager registered after this object is found too; the pointer
    // is let go when the if ends.
    if (const auto mouse = Singleton::get<MouseManager>())
        mouse->setModalView(view);
}

void PluginApplication::endModal()
{
    if (const auto mouse = Singleton::get<MouseManager>())
        mouse->clearModalView();
}

void PluginApplication::menuNotification() {}

bool PluginApplication::menuQuery()
{
    return false;
}
} // namespace bv::plugin
