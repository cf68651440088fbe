// How long a host's getState on another thread waits while the processor prepares for a 24-channel
// input (NHK 22.2, 22 channels that voices read): the preparing thread signals just before prepareToPlay, the other
// thread asks for the state some milliseconds later (2 unless told) and times the call. Rounds alternate 48 and 96 kHz, as a host changing its rate
// would, so that every prepare sizes the voices' input history anew. Prints each round's prepare time and the getState
// wait, in milliseconds, and the largest of each.
//
//     build/bench/bench_state_during_prepare [rounds] [milliseconds before getState]
#include "bv/velmora/VelmoraProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

double millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}
} // namespace

int main(int argc, char** argv)
{
    // The processor reads and writes its settings and presets under the home folder: a fresh one.
    char home[] = "/tmp/velmora-state-bench-XXXXXX";
    if (mkdtemp(home) == nullptr)
        return 1;
    setenv("HOME", home, 1);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 6;
    const int askAfterMs = argc > 2 ? std::max(0, std::atoi(argv[2])) : 2;

    const juce::ScopedJuceInitialiser_GUI framework;
    double longestPrepare = 0.0;
    double longestWait = 0.0;
    {
        bv::velmora::VelmoraProcessor processor;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(juce::AudioChannelSet::discreteChannels(24));
        layout.outputBuses.add(juce::AudioChannelSet::stereo());
        if (!processor.setBusesLayout(layout))
        {
            std::fprintf(stderr, "the processor refuses a 24-channel input\n");
            return 1;
        }
        std::printf("round  rate   prepare ms  getState wait ms\n");
        for (int round = 0; round < rounds; ++round)
        {
            const double rate = round % 2 == 0 ? 48000.0 : 96000.0;
            std::atomic<bool> preparing{false};
            double wait = 0.0;
            std::thread host(
                [&]
                {
                    while (!preparing.load())
                        std::this_thread::yield();
                    std::this_thread::sleep_for(std::chrono::milliseconds(askAfterMs));
                    juce::MemoryBlock state;
                    const auto asked = Clock::now();
                    processor.getStateInformation(state);
                    wait = millisecondsBetween(asked, Clock::now());
                });
            preparing.store(true);
            const auto start = Clock::now();
            processor.prepareToPlay(rate, 512);
            const double prepare = millisecondsBetween(start, Clock::now());
            host.join();
            processor.releaseResources();
            longestPrepare = std::max(longestPrepare, prepare);
            longestWait = std::max(longestWait, wait);
            std::printf("%5d  %5.0f  %10.1f  %16.1f\n", round + 1, rate, prepare, wait);
        }
    }
    std::printf("longest prepare %.1f ms, longest getState wait %.1f ms\n", longestPrepare, longestWait);
    std::filesystem::remove_all(home);
    return 0;
}
