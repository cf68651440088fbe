#pragma once

#include "bv/gui/windows/WindowCore.h"

#include <memory>

namespace bv::gui::windows
{
// The toolkit's temporary window: opaque and borderless, with no title bar, task-bar entry or drop
// shadow, as popup menus want it. Hidden and off the desktop until shown. Message thread only.
class AuxWindow : public WindowCore
{
public:
    // The framework component that is the desktop window.
    class Pimpl;

    AuxWindow();
    ~AuxWindow() override;

private:
    std::unique_ptr<Pimpl> pimpl;
};
} // namespace bv::gui::windows
