#pragma once

// The framework's message loop for GUI tests: JUCE is initialised once for the whole test program, on
// the thread that runs the tests (which so becomes the message thread), and a test pumps the loop for a
// while or until something has happened. Timers need no display on Linux; windows do (run under
// Xvfb). On Windows timers and posted calls go to a hidden window, which Wine makes only with a
// graphics driver (its null one will do).
//
// JUCE offers no public way to run its loop for a bounded time when modal loops are disabled (and
// runDispatchLoop can be left only once per message manager), so the pump calls the framework's own
// step of the loop, which its Linux and Windows message managers define.

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace juce
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace bv::test
{
// Dispatches the messages (timer ticks, posted calls, window events) that arrive within the given time.
inline void runMessageLoop(std::chrono::milliseconds duration)
{
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Dispatches messages until done() holds or the time-out has passed; returns done().
template <typename Condition>
bool runMessageLoopUntil(Condition done, std::chrono::milliseconds timeout = std::chrono::seconds(5))
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done() && std::chrono::steady_clock::now() < end)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}
// Initialises the framework for the test program and checks once that its loop delivers a call that
// another thread posts (as timers do), so that a loop that cannot work fails here with its cause
// rather than as every test that waits on it waiting out its time.
class JuceMessageLoopEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        // Shared with the call, which may still be delivered after the wait has given up.
        const auto arrived = std::make_shared<std::atomic<bool>>(false);
        std::thread([arrived] { juce::MessageManager::callAsync([arrived] { *arrived = true; }); }).join();
        if (!runMessageLoopUntil([&arrived] { return arrived->load(); }, std::chrono::seconds(2)))
            ADD_FAILURE() << "A call posted from another thread never reached the message loop: the "
                             "framework's hidden message window was not made (under Wine without a "
                             "display, Wine's null graphics driver makes it)";
    }
    void TearDown() override { initialiser.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};

inline ::testing::Environment* const juceMessageLoopEnvironment =
    ::testing::AddGlobalTestEnvironment(new JuceMessageLoopEnvironment);
} // namespace bv::test
