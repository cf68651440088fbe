// The checks of what a host shows and does around the audio: parameter texts, the editor, and
// loading and unloading.
#include "bv/conform/ConformanceRun.h"
#include "bv/host/EditorWindow.h"
#include "bv/host/MessagePump.h"
#include "bv/host/XDisplay.h"

#include <malloc.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace bv::conform
{
namespace host_checks
{
// Each parameter's text at its ends and at random values reads back to a value with the same text.
void parameterTexts(CheckContext& context)
{
    auto hosted = context.load();
    auto& instance = hosted->getInstance();
    for (auto* parameter : instance.getParameters())
    {
        std::vector<float> values{0.0f, 1.0f, parameter->getDefaultValue()};
        for (int i = 0; i < 8; ++i)
            values.push_back(context.uniform(0.0f, 1.0f));
        for (const auto value : values)
        {
            const auto text = parameter->getText(value, 1024);
            const auto back = parameter->getValueForText(text);
            const auto again = parameter->getText(back, 1024);
            if (!std::isfinite(back) || back < 0.0f || back > 1.0f || again != text)
            {
                context.fail("\"" + parameter->getName(64).toStdString() + "\" at " + std::to_string(value) +
                             " reads \"" + text.toStdString() + "\", which gives " + std::to_string(back) +
                             ", which reads \"" + again.toStdString() + "\"");
                break;
            }
        }
    }
}

// The editor opened and closed while a thread processes audio as a host's audio thread does: each
// time there is one, it has a size, the plug-in's window shows in the host's, and the audio keeps
// coming.
void editorWhileAudioRuns(CheckContext& context)
{
    auto hosted = context.load();
    auto& instance = hosted->getInstance();
    if (!instance.hasEditor())
    {
        context.note("the plug-in has no editor");
        return;
    }
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        context.fail("no display to open the editor on (run under Xvfb)");
        return;
    }
    // As velmora-host's editor does: an X connection of the host's own, whose error handler counts
    // the protocol errors that the framework's windows meet on a bare X server (one without a window
    // manager's atoms), where Xlib's default handler would end the process.
    host::XDisplay xDisplay;
    instance.prepareToPlay(48000.0, 256);
    std::atomic<bool> running{true};
    std::atomic<int> blocks{0};
    std::atomic<bool> broken{false};
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(
                std::max(instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()), 256);
            std::int64_t position = 0;
            while (running.load())
            {
                support::fillTones(buffer, position, 48000.0, instance.getTotalNumInputChannels());
                support::process(instance, buffer);
                for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                    if (!std::isfinite(buffer.getMagnitude(channel, 0, 256)))
                        broken = true;
                position += 256;
                ++blocks;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    for (int cycle = 0; cycle < context.options().editorCycles; ++cycle)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(instance.createEditorIfNeeded());
        if (editor == nullptr)
        {
            context.fail("opening " + std::to_string(cycle + 1) + " of " +
                         std::to_string(context.options().editorCycles) + ": the plug-in gave no editor");
            break;
        }
        const auto width = editor->getWidth();
        const auto height = editor->getHeight();
        auto window = std::make_unique<host::EditorWindow>(std::move(editor));
        const auto before = blocks.load();
        // The plug-in's own window shows inside the host's embedding window, two levels below it.
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 10000.0;
        while (xDisplay.viewableDepth(window->nativeWindow()) < 2 && juce::Time::getMillisecondCounterHiRes() < deadline)
            host::MessagePump::runFor(10);
        if (xDisplay.viewableDepth(window->nativeWindow()) < 2)
        {
            context.fail("opening " + std::to_string(cycle + 1) + ": no window of the plug-in showed in ten seconds");
            window.reset();
            break;
        }
        host::MessagePump::runFor(context.uniformInt(60, 200));
        if (width <= 0 || height <= 0)
            context.fail("opening " + std::to_string(cycle + 1) + ": the editor has no size");
        if (blocks.load() == before)
            context.fail("opening " + std::to_string(cycle + 1) + ": no audio was processed while the editor was open");
        window.reset();
        host::MessagePump::runFor(context.uniformInt(0, 40));
        if (instance.getActiveEditor() != nullptr)
            context.fail("closing " + std::to_string(cycle + 1) + ": the instance still reports an editor");
    }
    running = false;
    audio.join();
    if (broken)
        context.fail("audio processed beside the editor holds a value that is not finite");
    instance.releaseResources();
}

std::size_t residentBytes()
{
    malloc_trim(0);
    std::ifstream statm("/proc/self/statm");
    std::size_t total = 0, resident = 0;
    statm >> total >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Instances loaded, prepared, run, released and deleted in turn: after the first few, the process
// does not grow by more than a small fraction of what an instance holds.
void loadCycles(CheckContext& context)
{
    const auto cycles = context.options().loadCycles;
    std::size_t settled = 0;
    std::size_t peakInstance = 0;
    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        const auto before = residentBytes();
        {
            auto hosted = context.load(48000.0, 512);
            auto& instance = hosted->getInstance();
            instance.prepareToPlay(48000.0, 512);
            juce::AudioBuffer<float> buffer(
                std::max(instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()), 512);
            for (int block = 0; block < 4; ++block)
            {
                support::fillTones(buffer, block * 512, 48000.0, instance.getTotalNumInputChannels());
                support::process(instance, buffer);
            }
            peakInstance = std::max(peakInstance, residentBytes() > before ? residentBytes() - before : 0);
            instance.releaseResources();
        }
        host::MessagePump::dispatchPending();
        if (cycle == 9)
            settled = residentBytes();
    }
    const auto last = residentBytes();
    const auto growth = last > settled ? last - settled : 0;
    // Four megabytes over forty instances is a hundred kilobytes each: more is a leak.
    constexpr std::size_t allowed = 4u << 20;
    context.note("resident after 10 loads " + std::to_string(settled >> 10) + " KiB, after " + std::to_string(cycles) +
                 " " + std::to_string(last >> 10) + " KiB (an instance holds about " +
                 std::to_string(peakInstance >> 10) + " KiB)");
    if (cycles > 10 && growth > allowed)
        context.fail("the process grew by " + std::to_string(growth >> 10) + " KiB over loads 11 to " +
                     std::to_string(cycles));
}
} // namespace host_checks

std::vector<Check> hostChecks()
{
    return {{"parameter-text", "each parameter's text reads back to a value with the same text",
             host_checks::parameterTexts},
            {"editor", "the editor opened and closed while audio runs", host_checks::editorWhileAudioRuns},
            {"load-cycles", "loads and unloads in one process leave the memory flat", host_checks::loadCycles}};
}
} // namespace bv::conform
