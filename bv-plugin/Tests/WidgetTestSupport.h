#pragma once

// What the editor widgets' tests share: pictures of a view as its component paints it.

#include "bv/core/concurrency/Singleton.h"
#include "bv/gui/base/BaseView.h"
#include "bv/gui/base/BaseViewPimpl.h"
#include "bv/gui/base/KeyboardManager.h"
#include "bv/gui/base/MouseManager.h"
#include "bv/gui/base/ViewMouseEvent.h"
#include "bv/test/MessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <memory>

namespace bv::test
{
// The view's drawing with its subviews, on an opaque black canvas of its frame's size.
inline juce::Image snapshotOf(bv::gui::base::BaseView& view)
{
    auto* component = view.pimpl();
    juce::Image image(juce::Image::RGB, juce::jmax(1, component->getWidth()), juce::jmax(1, component->getHeight()),
                      true);
    juce::Graphics graphics(image);
    component->paintEntireComponent(graphics, true);
    return image;
}

// The brightest of red, green and blue at a pixel: 0 where nothing was drawn.
inline int levelAt(const juce::Image& image, int x, int y)
{
    const auto pixel = image.getPixelAt(x, y);
    return juce::jmax(int(pixel.getRed()), int(pixel.getGreen()), int(pixel.getBlue()));
}
// A mouse event as the mouse manager hands it to a view: at (x, y) in the view, inside it or not.
inline bv::gui::base::ViewMouseEvent mouseAt(double x, double y, bool inside = true)
{
    bv::gui::base::ViewMouseEvent event;
    event.x = x;
    event.y = y;
    event.screenX = x;
    event.screenY = y;
    event.clickCount = 1;
    event.inside = inside;
    return event;
}

// Fresh mouse and keyboard managers for each test, and an empty registry afterwards.
class WidgetManagersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        using bv::core::concurrency::Singleton;
        Singleton::clearRegistry();
        Singleton::registerInstance<bv::gui::base::MouseManager>();
        Singleton::registerInstance<bv::gui::base::KeyboardManager>();
        mouse = Singleton::get<bv::gui::base::MouseManager>();
    }
    void TearDown() override
    {
        mouse.reset();
        bv::core::concurrency::Singleton::clearRegistry();
    }

    // A left-button event at a screen position (press, drag or release).
    static bv::gui::base::ViewMouseEvent screenEvent(double x, double y)
    {
        bv::gui::base::ViewMouseEvent event;
        event.screenX = x;
        event.screenY = y;
        event.clickCount = 1;
        event.button = 0;
        return event;
    }

    std::shared_ptr<bv::gui::base::MouseManager> mouse;
};
} // namespace bv::test
