#include "bv/gui/windows/AuxWindow.h"

#include "bv/gui/base/JuceComponent.h"

namespace bv::gui::windows
{
// Keys and cursors as every toolkit host component handles them; it hosts no content view itself,
// but keeps the root view the size of the window.
class AuxWindow::Pimpl : public base::JuceComponent
{
public:
    explicit Pimpl(AuxWindow& owner) : window(owner) {}

    void resized() override { fillWithRoot(); }
    void moved() override { fillWithRoot(); }

private:
    void fillWithRoot() { window.root().setFrame({0.0, 0.0, double(getWidth()), double(getHeight())}); }

    AuxWindow& window;
};

AuxWindow::AuxWindow() : pimpl(std::make_unique<Pimpl>(*this))
{
    attachComponent(pimpl.get());
    setTemporary(true);
}

AuxWindow::~AuxWindow()
{
    // The component leaves the desktop as it goes; the window core then unregisters the root view.
    detachComponent();
    pimpl.reset();
}
} // namespace bv::gui::windows
