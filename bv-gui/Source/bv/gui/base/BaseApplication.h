#pragma once

#include "bv/core/concurrency/Singleton.h"
#include "bv/gui/base/CommandId.h"
#include "bv/gui/base/ViewKeyEvent.h"
#include "bv/gui/config/MenuItemState.h"

#include <cstdint>

namespace bv::gui::config
{
struct MenuItem;
} // namespace bv::gui::config

namespace bv::gui::base
{
class BaseView;

// The application object the toolkit asks when a key event or a command is left over, when menus
// are built and when a view becomes modal. The toolkit defines no behaviour of its own: the program
// registers its implementation under this class's key. Message thread only.
class BaseApplication : public core::concurrency::Singleton
{
public:
    ~BaseApplication() override;

    // Asked after the first responder; true ends the event.
    virtual bool handleKeyEvent(const ViewKeyEvent& event) = 0;
    virtual bool canPerformCommand(CommandId id) = 0;
    // The shortcut path passes (id, 0, 0), a chosen menu item (id, 0, its stored argument).
    virtual bool performCommand(CommandId id, std::int64_t context, std::uint64_t argument) = 0;
    virtual config::MenuItemState menuItemState(const config::MenuItem& item) = 0;
    // Makes the view the mouse manager's modal view.
    virtual void beginModal(BaseView* view) = 0;
    virtual void endModal() = 0;
    virtual void menuNotification() = 0;
    virtual bool menuQuery() = 0;
};
} // namespace bv::gui::base
