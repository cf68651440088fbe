// The voice effect's 200 voices (Multipitch, 8 x 25) to Binaural at 48 kHz, with every slot's gain
// gliding or held. A voice whose slot gain ramps over a block leaves the binaural renderer's shared
// sums for its per-voice path (four inverse transforms of its own a chunk), so the two cases time the
// two paths with the same voices:
//   build/bench/bench_slot_glides [block] [gliding|held] [seconds]
// (defaults: 512 gliding 10). Gliding, each slot's gain is given a new target every tenth of a second,
// half its 0.2 s ramp, so that it never comes to rest; the first second of audio (the format fade and
// the first glides) is not counted. The counted blocks run inside velmora_counted_blocks, for
// callgrind's --toggle-collect, and the line printed says how long they took, on the clock and in the
// thread's processor time (which a busy machine inflates less).
#include "VoiceEffectBench.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace
{
using bv::plugin::audio::render::RenderFormat;
using bv::velmora::audio::PluginMode;

constexpr int slotCount = 8;

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

struct Run
{
    VoiceEffectBench& bench;
    int64_t blockSize;
    bool gliding;
    int64_t position = 0;

    // Every tenth of a second, the slots' gains head for -6 or 0 dB in turn, each slot a decibel
    // apart so that no two glide alike.
    void block()
    {
        constexpr int64_t retarget = VoiceEffectBench::sampleRate / 10;
        if (gliding && position / retarget != (position + blockSize) / retarget)
        {
            const bool down = ((position + blockSize) / retarget) % 2 == 1;
            for (int k = 0; k < slotCount; ++k)
                bench.getEffect().setSlotGainTarget(k, down ? -6.0 - k : 0.0);
        }
        bench.block();
        position += blockSize;
    }
};
} // namespace

// The counted blocks (named for callgrind's --toggle-collect).
extern "C" __attribute__((noinline)) void velmora_counted_blocks(Run& run, int64_t blocks)
{
    for (int64_t b = 0; b < blocks; ++b)
        run.block();
}

int main(int argc, char** argv)
{
    const int64_t blockSize = argc > 1 ? std::max(1, std::atoi(argv[1])) : 512;
    const bool gliding = argc > 2 ? std::strcmp(argv[2], "held") != 0 : true;
    const double seconds = argc > 3 ? std::max(0.0, std::atof(argv[3])) : 10.0;

    VoiceEffectBench bench(PluginMode::Multipitch, blockSize, RenderFormat::Binaural);
    Run run{bench, blockSize, gliding};
    constexpr int64_t rate = VoiceEffectBench::sampleRate;
    for (int64_t done = 0; done < rate; done += blockSize)
        run.block();

    const auto blocks = static_cast<int64_t>(seconds * static_cast<double>(rate) / static_cast<double>(blockSize));
    const auto started = std::chrono::steady_clock::now();
    const double processorStarted = threadSeconds();
    velmora_counted_blocks(run, blocks);
    const double processor = threadSeconds() - processorStarted;
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    std::printf("200 voices to Binaural, block %lld, slot gains %s, %lld blocks (%.2f s at 48 kHz) in %.3f s, "
                "%.3f s of processor time\n",
                static_cast<long long>(blockSize), gliding ? "gliding" : "held", static_cast<long long>(blocks),
                static_cast<double>(blocks * blockSize) / static_cast<double>(rate), took.count(), processor);
    return 0;
}
