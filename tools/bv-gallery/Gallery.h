#pragma once

#include "GalleryRoot.h"

#include "bv/core/ui/Rect2D.h"
#include "bv/gui/base/BaseView.h"
#include "bv/gui/base/JuceComponent.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bv::gallery
{
// A window of widgets laid out in units and shown at one zoom. Sections add their widgets with add;
// the gallery owns them and keeps them for the window's life.
class Gallery
{
public:
    // width and height in units.
    Gallery(double width, double height, double zoom);
    ~Gallery();

    double zoom() const { return galleryZoom; }

    // Places a widget at its unscaled frame, shows it at the gallery's zoom and keeps it. Returns the
    // widget.
    template <typename Widget> Widget& add(std::unique_ptr<Widget> widget, const core::ui::Rect2D& unscaledFrame)
    {
        auto& added = *widget;
        place(added, unscaledFrame);
        widgets.push_back(std::move(widget));
        return added;
    }
    void addCaption(const std::string& text, const core::ui::Rect2D& box) { root.addCaption(text, box); }
    // Runs after the window is up, before the picture is taken (to start an animation, say).
    void whenShown(std::function<void()> action) { shownActions.push_back(std::move(action)); }
    // The picture waits while any of these holds (an animation still running, say).
    void waitWhile(std::function<bool()> busy) { busyChecks.push_back(std::move(busy)); }
    bool isBusy() const;

    // Puts the window on the screen and runs the actions given to whenShown.
    void show();
    // The window as it paints itself.
    juce::Image picture();

private:
    void place(bv::gui::base::BaseView& widget, const core::ui::Rect2D& unscaledFrame);

    double galleryZoom;
    bv::gui::base::JuceComponent host;
    GalleryRoot root;
    std::vector<std::unique_ptr<bv::gui::base::BaseView>> widgets;
    std::vector<std::function<void()>> shownActions;
    std::vector<std::function<bool()>> busyChecks;
};
} // namespace bv::gallery
