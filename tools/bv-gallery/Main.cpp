// Shows the editor's widgets in a window, lets them settle (animations run to their end), and writes
// a picture of the window as PNG.
//
//   bv-gallery [--page widgets|knobs] [--zoom Z] [--wait SECONDS] [output.png]
//
// --page chooses the page: the editor's widgets (the default) or the five knob styles with their
// value fields at the positions 0, 0.5 and 1;
// --zoom shows the page at a zoom of 0.25 to 4 (1 by default); --wait keeps the window up that many
// more seconds before the picture is taken, for a look at it; the picture goes to bv-gallery.png in
// the working folder unless a path is given. Needs a display: under Xvfb, run it through xvfb-run;
// without one it ends with status 77.
#include "EditorWidgetSections.h"
#include "Gallery.h"
#include "KnobSection.h"

#include "bv/core/concurrency/Singleton.h"
#include "bv/gui/base/KeyboardManager.h"
#include "bv/gui/base/MouseManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace juce
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
// The exit status without a display, which CTest counts as a skipped test.
constexpr int noDisplay = 77;

struct Options
{
    std::string page = "widgets";
    double zoom = 1.0;
    double waitSeconds = 0.0;
    std::string output = "bv-gallery.png";
};

bool parseNumber(const char* text, double low, double high, double& value)
{
    char* end = nullptr;
    const double parsed = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(parsed >= low && parsed <= high))
        return false;
    value = parsed;
    return true;
}

bool parseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument == "--page" && i + 1 < argc)
        {
            options.page = argv[++i];
            if (options.page != "widgets" && options.page != "knobs")
                return false;
        }
        else if (argument == "--zoom" && i + 1 < argc)
        {
            if (!parseNumber(argv[++i], 0.25, 4.0, options.zoom))
                return false;
        }
        else if (argument == "--wait" && i + 1 < argc)
        {
            if (!parseNumber(argv[++i], 0.0, 3600.0, options.waitSeconds))
                return false;
        }
        else if (!argument.empty() && argument[0] != '-')
            options.output = argument;
        else
            return false;
    }
    return true;
}

// Without an X error handler of its own, Xlib ends the process at the first harmless error, and a
// bare Xvfb without a window manager lacks atoms the framework asks about.
void installQuietXErrorHandler()
{
    void* x11 = dlopen("libX11.so.6", RTLD_NOW);
    using Handler = int (*)(void*, void*);
    using SetHandler = Handler (*)(Handler);
    if (auto* setHandler = x11 != nullptr ? reinterpret_cast<SetHandler>(dlsym(x11, "XSetErrorHandler")) : nullptr)
        setHandler([](void*, void*) { return 0; });
}

// The framework's message loop, stepped until the time is up or done() holds.
template <typename Condition> void runMessageLoop(std::chrono::milliseconds duration, Condition done)
{
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end && !done())
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool writePng(const juce::Image& image, const std::string& path)
{
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(path.c_str()));
    file.deleteFile();
    juce::FileOutputStream stream(file);
    return stream.openedOk() && juce::PNGImageFormat().writeImageToStream(image, stream);
}
} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parseOptions(argc, argv, options))
    {
        std::fprintf(stderr,
                     "usage: bv-gallery [--page widgets|knobs] [--zoom 0.25..4] [--wait SECONDS] [output.png]\n");
        return 2;
    }
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
    {
        std::fprintf(stderr, "bv-gallery: no display (run it under xvfb-run)\n");
        return noDisplay;
    }
    installQuietXErrorHandler();

    bool written = false;
    {
        juce::ScopedJuceInitialiser_GUI framework;
        using bv::core::concurrency::Singleton;
        Singleton::registerInstance<bv::gui::base::MouseManager>();
        Singleton::registerInstance<bv::gui::base::KeyboardManager>();
        {
            bv::gallery::Gallery gallery(800.0, 556.0, options.zoom);
            if (options.page == "knobs")
            {
                bv::gallery::addKnobSection(gallery);
            }
            else
            {
                bv::gallery::addImageButtonSection(gallery);
                bv::gallery::addDomeSection(gallery);
                bv::gallery::addAnimationSection(gallery);
                bv::gallery::addResizeCornerSection(gallery);
            }

            gallery.show();
            runMessageLoop(std::chrono::seconds(5), [&] { return !gallery.isBusy(); });
            runMessageLoop(std::chrono::milliseconds(100 + int(options.waitSeconds * 1000.0)), [] { return false; });
            written = writePng(gallery.picture(), options.output);
        }
        Singleton::clearRegistry();
    }
    if (!written)
    {
        std::fprintf(stderr, "bv-gallery: could not write %s\n", options.output.c_str());
        return 1;
    }
    std::printf("%s\n", options.output.c_str());
    return 0;
}
