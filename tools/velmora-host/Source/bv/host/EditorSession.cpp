/*
 * Opens a plug-in's editor in a host window and carries out one EditorAction per call of perform.
 * The constructor returns only once the plug-in's window is viewable and has had time to paint.
 * Pointer actions then go through screenPoint, which turns editor pixels into screen pixels, to
 * the X input, with the message loop served after each event. Window area and zoom are read afresh
 * for each use, so an action that resizes or zooms the editor is taken into account by the next
 * one. A stop action needs setStopAudio to have been called first.
 */
#include "bv/host/EditorSession.h"

#include "bv/host/CommandSupport.h"
#include "bv/host/HostError.h"
#include "bv/host/MessagePump.h"
#include "bv/host/ParameterControl.h"
#include "bv/host/ProductSettings.h"
#include "bv/host/ProductState.h"
#include "bv/host/ScreenGrab.h"
#include "bv/host/TextTable.h"

#include <cmath>
#include <cstdio>

namespace bv::host
{
namespace
{
std::string sizeText(juce::Rectangle<int> area)
{
    return std::to_string(area.getWidth()) + "x" + std::to_string(area.getHeight());
}

// Names only the kinds that carry a point, as screenPoint's error message is its one caller; a new
// pointer action needs its case here or it is reported as "action".
const char* actionName(EditorAction::Kind kind)
{
    switch (kind)
    {
    case EditorAction::Kind::move:
        return "move";
    case EditorAction::Kind::click:
        return "click";
    case EditorAction::Kind::drag:
        return "drag";
    default:
        return "action";
    }
}
} // namespace

EditorSession::EditorSession(juce::AudioPluginInstance& instance, XDisplay& connection)
    : plugin(instance), display(connection), input(connection)
{
    const auto name = plugin.getName().toStdString();
    if (!plugin.hasEditor())
        throw HostError::failure(name + " has no editor");
    // The raw pointer is owned from here on, then handed to the window, which closes the editor in
    // its own destructor.
    std::unique_ptr<juce::AudioProcessorEditor> editor(plugin.createEditorIfNeeded());
    if (editor == nullptr)
        throw HostError::failure(name + " did not create its editor");
    window = std::make_unique<EditorWindow>(std::move(editor));

    // The plug-in's own window shows two levels below the host's: inside the embedding window.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + openTimeoutMilliseconds;
    // Polls in 10 ms turns of the message loop instead of sleeping: the plug-in needs that loop to
    // bring up its window, so a plain sleep would only run into the deadline.
    while (display.viewableDepth(window->nativeWindow()) < 2)
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            throw HostError::failure("the editor of " + name + " did not show within " +
                                     std::to_string(openTimeoutMilliseconds / 1000) + " s");
        MessagePump::runFor(10);
    }
    // A new window has the focus on a desktop; a toolkit may route the mouse only to a window that has
    // (the product's editor does), and without a window manager nothing else would give it.
    window->activate();
    MessagePump::runFor(firstPaintMilliseconds);
}

EditorSession::~EditorSession()
{
    // Closed by hand, as members are destroyed only after this body and the dispatch below would
    // then come too early.
    window = nullptr;
    // What the plug-in posted while closing its window.
    MessagePump::dispatchPending();
}

juce::Rectangle<int> EditorSession::screenArea() const
{
    const auto area = display.viewableArea(window->nativeWindow());
    if (!area)
        throw HostError::failure("the editor's window is no longer on the screen");
    return *area;
}

juce::Image EditorSession::screenshot() const
{
    return ScreenGrab::grab(display, screenArea());
}

double EditorSession::zoom() const
{
    const auto state = ProductSettings::read(plugin).state;
    const auto value = state ? state->getDouble(ProductState::zoomKey) : std::nullopt;
    constexpr double smallest = 0.25;
    constexpr double largest = 8.0;
    // A missing, non-finite or out-of-range zoom counts as 1.0; both limits themselves are
    // accepted.
    return value && std::isfinite(*value) && *value >= smallest && *value <= largest ? *value : 1.0;
}

juce::Point<int> EditorSession::screenPoint(const EditorAction& action, int x, int y) const
{
    // Actions name editor pixels at 100 % zoom: the editor's own zoom scales them onto the screen.
    const auto area = screenArea();
    // At zoom 1.5 in a window 1200 pixels wide, x = 700 becomes 1050 and passes, while x = 800
    // becomes 1200 and is refused, since the right and bottom edges are exclusive. The message
    // divides the size back, giving a width of 800, so it speaks in the script's units.
    const auto scale = zoom();
    const juce::Point<int> point(juce::roundToInt(x * scale), juce::roundToInt(y * scale));
    if (point.x >= area.getWidth() || point.y >= area.getHeight())
        throw HostError::failure(std::string(actionName(action.kind)) + " at (" + std::to_string(x) + ", " +
                                 std::to_string(y) + ") lies outside the editor (" +
                                 std::to_string(juce::roundToInt(area.getWidth() / scale)) + "x" +
                                 std::to_string(juce::roundToInt(area.getHeight() / scale)) + " at 100 % zoom)");
    return area.getTopLeft() + point;
}

void EditorSession::pointerTo(juce::Point<int> point)
{
    input.moveTo(point);
    MessagePump::runFor(pointerSettleMilliseconds);
}

void EditorSession::perform(const EditorAction& action, std::ostream& out)
{
    switch (action.kind)
    {
    case EditorAction::Kind::wait:
        MessagePump::runFor(action.milliseconds);
        break;
    case EditorAction::Kind::move:
    {
        // Worked out first, so that a point outside the editor throws before the window is raised
        // or the pointer moves.
        const auto point = screenPoint(action, action.x, action.y);
        display.raise(window->nativeWindow());
        pointerTo(point);
        break;
    }
    case EditorAction::Kind::click:
    {
        const auto point = screenPoint(action, action.x, action.y);
        display.raise(window->nativeWindow());
        pointerTo(point);
        input.pressLeft();
        // Press and release are kept apart by a turn of the message loop, so the plug-in can
        // handle the button going down before it comes up.
        MessagePump::runFor(pointerSettleMilliseconds);
        input.releaseLeft();
        MessagePump::runFor(pointerSettleMilliseconds);
        break;
    }
    case EditorAction::Kind::drag:
    {
        // Both ends are checked before the button goes down.
        const auto from = screenPoint(action, action.x, action.y);
        const auto to = screenPoint(action, action.toX, action.toY);
        display.raise(window->nativeWindow());
        pointerTo(from);
        input.pressLeft();
        MessagePump::runFor(pointerSettleMilliseconds);
        for (int step = 1; step <= action.steps; ++step)
        {
            // Each position is taken from the start point, so rounding doesn't add up, and the
            // last share is exactly 1, which lands on the end point. From x = 100 to 200 in 4
            // steps gives 125, 150, 175, 200.
            const auto share = static_cast<double>(step) / action.steps;
            input.moveTo({from.x + juce::roundToInt((to.x - from.x) * share),
                          from.y + juce::roundToInt((to.y - from.y) * share)});
            MessagePump::runFor(dragStepMilliseconds);
        }
        MessagePump::runFor(pointerSettleMilliseconds);
        input.releaseLeft();
        MessagePump::runFor(pointerSettleMilliseconds);
        break;
    }
    case EditorAction::Kind::screenshot:
    {
        // screenshot() itself doesn't wait, so the repaints must be served here.
        MessagePump::runFor(screenshotSettleMilliseconds);
        const auto image = screenshot();
        const auto file = CommandSupport::resolvePath(action.path);
        ScreenGrab::writePng(image, file);
        out << "screenshot " << file.getFullPathName() << " (" << image.getWidth() << "x" << image.getHeight() << ")\n";
        break;
    }
    case EditorAction::Kind::printParameters:
        printParameters(out);
        break;
    case EditorAction::Kind::size:
        // The size is in screen pixels, unlike the coordinates of actions: 1200x900 at 150 % zoom
        // takes points within 800x600.
        out << "size      " << sizeText(screenArea()) << " at " << juce::roundToInt(zoom() * 100.0) << " % zoom\n";
        break;
    case EditorAction::Kind::stop:
        // An empty std::function throws its own exception when called, so it is tested first to
        // give the user a readable failure.
        if (!stopAudio)
            throw HostError::failure("stop: no audio plays through the plug-in (give --play)");
        stopAudio();
        out << "stopped   the audio; the plug-in gets silence from now on\n";
        break;
    }
    // Lets a reader of the output follow the actions as they finish; an action that throws doesn't
    // get here.
    out.flush();
}

void EditorSession::printParameters(std::ostream& out) const
{
    const auto& parameters = plugin.getParameters();
    TextTable table;
    table.addRow({"index", "name", "value", "text"});
    for (auto* parameter : parameters)
    {
        char value[32];
        // The framework's normalised value, from 0 to 1, so a parameter at its middle prints
        // 0.5000; the text column shows the same setting in the parameter's own terms.
        std::snprintf(value, sizeof value, "%.4f", static_cast<double>(parameter->getValue()));
        table.addRow({std::to_string(parameter->getParameterIndex()), parameter->getName(1024).toStdString(), value,
                      ParameterControl::displayText(*parameter, parameter->getValue())});
    }
    out << "parameters (" << parameters.size() << ")\n";
    table.print(out, "  ");
}
} // namespace bv::host
