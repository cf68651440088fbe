#pragma once

// The framework's message loop for GUI tests: JUCE is initialised once for the whole test program, on
// the thread that runs the tests (which so becomes the message thread), and a test pumps the loop for a
// while or until something has happened. Timers need no display; windows do (run under Xvfb).
//
// JUCE offers no public way to run its loop for a bounded time when modal loops are disabled (and
// runDispatchLoop can be left only once per message manager), so the pump calls the framework's own
// step of the loop, which its Linux and Windows message managers define.

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace juce
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace bv::test
{
class JuceMessageLoopEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { initialiser.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};

inline ::testing::Environment* const juceMessageLoopEnvironment =
    ::testing::AddGlobalTestEnvironment(new JuceMessageLoopEnvironment);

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
} // namespace bv::test
