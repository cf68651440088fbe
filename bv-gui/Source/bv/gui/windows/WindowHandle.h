#pragma once

namespace juce
{
class Component;
class ResizableWindow;
} // namespace juce

namespace bv::gui::windows
{
class WindowCore;

// What a window knows of its desktop component. Owned by its window, which creates it in its
// constructor and frees it in its destructor. Message thread.
struct WindowHandle
{
    WindowCore* owner = nullptr;
    // The framework component that is the desktop window; not owned here.
    juce::Component* component = nullptr;
    // The same component as a framework resizable window, or null when it is none.
    juce::ResizableWindow* resizableWindow = nullptr;
    // The window takes mouse clicks and keys.
    bool interactive = false;
    // No title bar, no task-bar entry, no drop shadow.
    bool temporary = false;
};
} // namespace bv::gui::windows
