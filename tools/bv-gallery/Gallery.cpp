/*
 * Builds one window around a scaled root view, places the widgets in it and takes its picture. The
 * host is sized in pixels, while root and widgets keep unit frames and get the zoom as their
 * scale.
 */
#include "Gallery.h"

#include "bv/core/concurrency/Singleton.h"
#include "bv/gui/base/BaseViewPimpl.h"
#include "bv/gui/base/MouseManager.h"

namespace bv::gallery
{
Gallery::Gallery(double width, double height, double zoom) : galleryZoom(zoom)
{
    // Fractions of a pixel are cut off: 556 units at zoom 1.1 give 611.
    host.setSize(int(width * zoom), int(height * zoom));
    root.setUnscaledFrame({0.0, 0.0, width, height});
    root.setScale(zoom);
    host.addAndMakeVisible(root.pimpl());
    host.setContentView(&root);
}

Gallery::~Gallery()
{
    // The manager may be gone or never registered, so it is checked before use.
    if (const auto mouse = core::concurrency::Singleton::get<bv::gui::base::MouseManager>())
        mouse->removeWindow(&root);
    // The widgets go before the root they are subviews of.
    while (!widgets.empty())
        widgets.pop_back();
    host.removeFromDesktop();
}

void Gallery::place(bv::gui::base::BaseView& widget, const core::ui::Rect2D& unscaledFrame)
{
    root.addSubview(&widget);
    widget.setUnscaledFrame(unscaledFrame);
    widget.setScale(galleryZoom);
}

void Gallery::show()
{
    host.addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
    host.setVisible(true);
    host.toFront(true);
    if (const auto mouse = core::concurrency::Singleton::get<bv::gui::base::MouseManager>())
    {
        mouse->addWindow(&root);
        mouse->focusChanged(root.pimpl());
    }
    for (const auto& action : shownActions)
        action();
}

bool Gallery::isBusy() const
{
    // Stops at the first check that holds; without checks the gallery is not busy.
    for (const auto& busy : busyChecks)
        if (busy())
            return true;
    return false;
}

juce::Image Gallery::picture()
{
    return host.createComponentSnapshot(host.getLocalBounds(), true, 1.0f);
}
} // namespace bv::gallery
