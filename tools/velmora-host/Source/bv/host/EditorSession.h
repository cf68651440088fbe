#pragma once

#include "bv/host/EditorAction.h"
#include "bv/host/EditorWindow.h"
#include "bv/host/XDisplay.h"
#include "bv/host/XDisplayInput.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <ostream>

namespace bv::host
{
// A plug-in's editor open in the host's window on the X display and driven like a user would: the
// real pointer moves and presses through XTest, and the message loop is served between the steps,
// which is where the plug-in reads its X events (its toolkit registers its connection with the
// host's run loop) and repaints. Screenshots are read from the screen.
//
// Message thread only. The plug-in and the display must outlive the session.
class EditorSession
{
public:
    // How long the plug-in may take to show its window inside the host's.
    static constexpr int openTimeoutMilliseconds = 10000;
    // Served after the editor shows, so that its first picture is drawn.
    static constexpr int firstPaintMilliseconds = 300;
    // Served after each pointer event, so that the plug-in has handled it before the next.
    static constexpr int pointerSettleMilliseconds = 30;
    // Served between the steps of a drag.
    static constexpr int dragStepMilliseconds = 15;
    // Served before a screenshot, so that repaints asked for by the last action are on the screen.
    static constexpr int screenshotSettleMilliseconds = 150;

    // Throws a failure HostError when the plug-in has no editor, does not create it, or its window
    // does not show.
    EditorSession(juce::AudioPluginInstance& plugin, XDisplay& display);
    ~EditorSession();

    EditorSession(const EditorSession&) = delete;
    EditorSession& operator=(const EditorSession&) = delete;

    // The editor's pixels on the screen.
    juce::Rectangle<int> screenArea() const;

    // The editor as it is on the screen now (without waiting for repaints).
    juce::Image screenshot() const;

    // What the stop action does: stops the audio the host plays through the plug-in.
    void setStopAudio(std::function<void()> stop) { stopAudio = std::move(stop); }

    // Runs one action; size and print-parameters print to out, screenshot names its file there.
    // Throws a failure HostError for a point outside the editor, a file that cannot be written, or
    // a stop with no audio to stop.
    void perform(const EditorAction& action, std::ostream& out);

private:
    // The editor's zoom as its state holds it (1.0 for 100 %, and for a state without one).
    double zoom() const;
    // The screen point of editor pixel (x, y) at 100 % zoom; throws a failure HostError outside the
    // editor.
    juce::Point<int> screenPoint(const EditorAction& action, int x, int y) const;
    void pointerTo(juce::Point<int> screenPoint);
    void printParameters(std::ostream& out) const;

    juce::AudioPluginInstance& plugin;
    XDisplay& display;
    XDisplayInput input;
    std::unique_ptr<EditorWindow> window;
    std::function<void()> stopAudio;
};
} // namespace bv::host
