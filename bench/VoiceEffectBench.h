#pragma once

// The voice effect of the benchmarks, driven as the product processor drives it: one smoother per
// parameter row at the row's default but the voice speed (90 deg/s), the Detune voice count (100)
// and the eight Multipitch slots (all on, 25 voices each); a sine on each input channel (two unless
// told: every channel of the input format, LFEs included) at 48 kHz unless told.
#include "bv/plugin/parameter/ParameterRange.h"
#include "bv/plugin/smoothing/AzimuthSmoother.h"
#include "bv/velmora/audio/VelmoraFX.h"
#include "bv/velmora/plugin/ParameterTable.h"

#include <chrono>
#include <cmath>
#include <memory>

class VoiceEffectBench
{
public:
    static constexpr int64_t sampleRate = 48000;

    VoiceEffectBench(
        bv::velmora::audio::PluginMode mode, int64_t blockSize_, bv::plugin::audio::render::RenderFormat output,
        bv::plugin::audio::render::RenderFormat input = bv::plugin::audio::render::RenderFormat::StereoVBAP,
        int64_t rate_ = sampleRate)
        : rate(rate_), inputChannels(bv::plugin::audio::render::getRenderFormatChannelCount(input, false)),
          blockSize(blockSize_)
    {
        using bv::plugin::smoothing::SmootherMode;
        using bv::velmora::plugin::ParameterId;
        const auto& table = bv::velmora::plugin::parameterInfoCollections();
        for (const auto& row : table)
        {
            if (row.range->kind == bv::plugin::parameter::ParameterKind::Azimuth)
                smoothers.push_back(
                    std::make_unique<bv::plugin::smoothing::AzimuthSmoother>(SmootherMode::Continuous, 0.2, rate));
            else
                smoothers.push_back(
                    std::make_unique<bv::plugin::smoothing::ValueSmoother>(SmootherMode::Continuous, 0.2, rate));
            smoothers.back()->setTarget(row.range->defaultValue, true);
        }
        set(ParameterId::voice_count, 100.0);
        set(ParameterId::voice_speed, 90.0);
        for (int k = 0; k < slotCount; ++k)
            set(static_cast<ParameterId>(static_cast<int64_t>(ParameterId::slot1_voice_count) + 3 * k), 25.0);

        effect = std::make_unique<bv::velmora::audio::VelmoraFX>(&bv::velmora::plugin::supportedRenderFormats(), &table,
                                                                 &smoothers, 0);
        effect->setFormats({input, output, false});
        const auto prepareBegin = std::chrono::steady_clock::now();
        effect->prepare(rate, blockSize, inputChannels,
                        bv::plugin::audio::render::getRenderFormatChannelCount(output, false), 200);
        // As a host's own prepare does.
        effect->makeResident();
        prepareMilliseconds =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - prepareBegin).count();
        effect->prepareSmoothers(rate);
        effect->setPluginMode(mode);
        for (int k = 0; k < slotCount; ++k)
            effect->setSlotEnabled(k, true);
    }

    void set(bv::velmora::plugin::ParameterId id, double value)
    {
        smoothers[static_cast<size_t>(id)]->setTarget(value, true);
    }

    // The input of the next block, which is not the effect's work.
    void writeInput()
    {
        effect->setBlockLength(blockSize);
        effect->clearWorkingBuffer();
        auto& working = effect->getWorkingBuffer().getBuffer();
        for (size_t c = 0; c < static_cast<size_t>(inputChannels); ++c)
        {
            double* samples = working.getWritePointer(c);
            for (int64_t j = 0; j < blockSize; ++j)
                samples[j] = std::sin(0.031 * static_cast<double>(position + j) + static_cast<double>(c));
        }
    }

    // The effect's work for one block, as the product processor's block hook runs it.
    void process()
    {
        effect->setHostSamplePosition(position);
        effect->pushInput();
        effect->render();
        effect->finishBlock();
        for (auto& smoother : smoothers)
            smoother->advance(blockSize);
        position += blockSize;
    }

    void block()
    {
        writeInput();
        process();
    }

    // What the product processor does when the transport jumps back to the start.
    void jumpToStart()
    {
        effect->reset();
        position = 0;
    }

    double firstOutputSample() { return effect->getWorkingBuffer().getBuffer().getReadPointer(0)[0]; }

    bv::velmora::audio::VelmoraFX& getEffect() { return *effect; }
    int64_t getRate() const { return rate; }
    int64_t getInputChannels() const { return inputChannels; }
    // The effect's prepare in the constructor.
    double getPrepareMilliseconds() const { return prepareMilliseconds; }

private:
    static constexpr int slotCount = 8;

    bv::velmora::audio::VelmoraFX::SmootherList smoothers;
    std::unique_ptr<bv::velmora::audio::VelmoraFX> effect;
    int64_t rate;
    int64_t inputChannels;
    int64_t blockSize;
    int64_t position = 0;
    double prepareMilliseconds = 0.0;
};
