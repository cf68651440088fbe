#pragma once

// Drawing tests: a component paints through a GraphicsContext, Component::createComponentSnapshot
// renders it into an image, and the test probes pixels at known coordinates. Text is never compared
// with a stored picture (FreeType's output varies between versions); tests of text look at where ink
// falls. When a probe fails, the snapshot is written as a PNG into failed-snapshots/ under the
// working folder (the build folder under CTest).

#include "MessageLoop.h"

#include "bv/gui/base/GraphicsContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <functional>
#include <string>
#include <vector>

namespace bv::test
{
using Drawing = std::function<void(bv::gui::base::GraphicsContext&)>;

class DrawingComponent : public juce::Component
{
public:
    explicit DrawingComponent(Drawing drawingToRun) : drawing(std::move(drawingToRun)) { setOpaque(true); }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colours::black);
        bv::gui::base::GraphicsContext::paint(g, drawing);
    }

private:
    Drawing drawing;
};

// Hosts install an X error handler of their own, and the framework installs one only in a standalone
// application. Without any, Xlib ends the process at the first harmless error: a bare Xvfb has no
// window manager, so atoms the framework asks about (WM_STATE) do not exist. Tests that put windows
// on the display call this first.
inline void installQuietXErrorHandler()
{
    static const bool installed = []
    {
        void* x11 = dlopen("libX11.so.6", RTLD_NOW);
        using Handler = int (*)(void*, void*);
        using SetHandler = Handler (*)(Handler);
        auto* setHandler = x11 != nullptr ? reinterpret_cast<SetHandler>(dlsym(x11, "XSetErrorHandler")) : nullptr;
        if (setHandler != nullptr)
            setHandler([](void*, void*) { return 0; });
        return setHandler != nullptr;
    }();
    (void)installed;
}

// The drawing on a black canvas of the given size, at one pixel per unit.
inline juce::Image snapshot(int width, int height, Drawing drawing)
{
    DrawingComponent component(std::move(drawing));
    component.setBounds(0, 0, width, height);
    return component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
}

inline void saveFailedSnapshot(const juce::Image& image)
{
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const juce::String name =
        test != nullptr ? juce::String(test->test_suite_name()) + "." + test->name() : juce::String("snapshot");
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile("failed-snapshots");
    folder.createDirectory();
    const auto file = folder.getChildFile(name.replaceCharacters("/", "_") + ".png");
    file.deleteFile();
    juce::FileOutputStream stream(file);
    if (stream.openedOk() && juce::PNGImageFormat().writeImageToStream(image, stream))
        std::cerr << "snapshot written to " << file.getFullPathName() << "\n";
}

// The brightest of red, green and blue: 0 where nothing was drawn on the black canvas.
inline int level(const juce::Image& image, int x, int y)
{
    const auto pixel = image.getPixelAt(x, y);
    return std::max({int(pixel.getRed()), int(pixel.getGreen()), int(pixel.getBlue())});
}

struct Probe
{
    int x;
    int y;
    bool inked;
};

// Each probe expects full ink (level above 250) or none (level below 5). On failure the snapshot is
// saved for a look.
inline ::testing::AssertionResult probesHold(const juce::Image& image, const std::vector<Probe>& probes)
{
    std::string failures;
    for (const auto& probe : probes)
    {
        const int value = level(image, probe.x, probe.y);
        if (probe.inked ? value <= 250 : value >= 5)
            failures += " (" + std::to_string(probe.x) + ", " + std::to_string(probe.y) + ") has level " +
                        std::to_string(value) + (probe.inked ? ", wanted ink;" : ", wanted none;");
    }
    if (failures.empty())
        return ::testing::AssertionSuccess();
    saveFailedSnapshot(image);
    return ::testing::AssertionFailure() << failures;
}

// The smallest rectangle holding every pixel brighter than the threshold; empty when none is.
inline juce::Rectangle<int> inkBounds(const juce::Image& image, int threshold = 40)
{
    juce::Rectangle<int> bounds;
    bool found = false;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (level(image, x, y) > threshold)
            {
                const juce::Rectangle<int> pixel(x, y, 1, 1);
                bounds = found ? bounds.getUnion(pixel) : pixel;
                found = true;
            }
    return bounds;
}
} // namespace bv::test
