#include "bv/velmora/plugin/VelmoraPluginProcessor.h"

#include "bv/plugin/parameter/BoolParameter.h"
#include "bv/plugin/parameter/Parameter.h"
#include "bv/plugin/smoothing/ValueSmoother.h"
#include "bv/plugin/wrapper/Preset.h"
#include "bv/velmora/VelmoraProcessor.h"
#include "bv/velmora/audio/VelmoraFX.h"
#include "bv/velmora/plugin/ParameterTable.h"

#include "VelmoraPresetChecks.h"
#include "VelmoraProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

using bv::plugin::audio::render::RenderFormat;
using bv::velmora::VelmoraProcessor;
using bv::velmora::audio::PluginMode;
using bv::velmora::audio::VoiceMovement;
using bv::velmora::plugin::ParameterId;
using bv::velmora::plugin::VelmoraPluginProcessor;
using bv::velmora::plugin::VelmoraPreset;
using bv::velmora::testing::setStateOf;
using bv::velmora::testing::stateOf;
using bv::velmora::testing::waitForGlidesAndFormats;

namespace
{
class VelmoraPluginProcessorTest : public bv::velmora::testing::ProcessorHomeTest
{
};

double valueOf(const VelmoraPluginProcessor& core, ParameterId id)
{
    return core.getParameter(id)->getRealValue();
}

void setValue(VelmoraPluginProcessor& core, ParameterId id, double value)
{
    core.setParameterNormalised(static_cast<size_t>(bv::velmora::plugin::toIndex(id)),
                                core.getParameter(id)->toNormalised(value));
}

void processOneBlock(VelmoraProcessor& processor)
{
    std::minstd_rand random(1);
    bv::velmora::testing::processNoise(processor, 2, 256, random);
}
} // namespace

TEST_F(VelmoraPluginProcessorTest, FirstStartWritesTheDefaultPresetAndTakesItAtOnce)
{
    ASSERT_FALSE(std::filesystem::exists(bv::plugin::wrapper::getDefaultPresetFile()));
    VelmoraProcessor processor;
    auto& core = processor.getPluginProcessor();
    const std::string defaultFile = bv::plugin::wrapper::getDefaultPresetFile();
    ASSERT_FALSE(defaultFile.empty());
    EXPECT_TRUE(std::filesystem::is_regular_file(defaultFile));

    const auto written = VelmoraPreset::loadDefault();
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->name, "Default.bvp");
    EXPECT_TRUE(written->factory);
    EXPECT_EQ(written->slotEnablements,
              (VelmoraPreset::SlotValues<bool>{true, true, false, false, false, false, false, false}));
    EXPECT_EQ(written->slotVoiceCounts[0], 6);
    EXPECT_EQ(written->slotVoiceCounts[1], 2);
    EXPECT_EQ(written->slotDetunes[1], -12);

    // The table puts slot 2 at 0 semitones; the preset puts it an octave down before the constructor
    // returns: a host reading the state of a new instance gets its defaults, not a glide's way there.
    EXPECT_EQ(core.getSlotPitch(1), -12);
    for (std::size_t index = 0; index < core.getParameterCount(); ++index)
        EXPECT_FALSE(core.isRamping(index)) << index;
    EXPECT_EQ(VelmoraPreset(stateOf(processor)).slotDetunes, written->slotDetunes);
    EXPECT_EQ(core.getSlotVoiceCount(0), 6);
    EXPECT_EQ(core.getSlotVoiceCount(1), 2);
    EXPECT_EQ(core.getVoiceCount(), 8);
    EXPECT_NEAR(valueOf(core, ParameterId::delay), 100.0, 0.01);
    EXPECT_EQ(core.getCurrentPresetName(), "Default.bvp");
    EXPECT_TRUE(core.matchesPreset(*written));
}

TEST_F(VelmoraPluginProcessorTest, AStateReadsBackIdenticalInAFreshInstanceOnceTheGlidesEnd)
{
    VelmoraProcessor source;
    auto& a = source.getPluginProcessor();
    waitForGlidesAndFormats();
    a.getVelmoraFX().setPluginMode(PluginMode::Multipitch);
    a.getVelmoraFX().setVoiceMovement(VoiceMovement::Clockwise);
    a.activateSlot(3);
    a.setSlotSoloed(3, true);
    a.activateSlot(4);
    a.setSlotMuted(4, true);
    setValue(a, ParameterId::slot4_pitch, 7.0);
    setValue(a, ParameterId::slot4_voice_count, 12.0);
    setValue(a, ParameterId::slot4_volume, -6.0);
    setValue(a, ParameterId::detune, 0.75);
    setValue(a, ParameterId::grain_size, 350.0);
    setValue(a, ParameterId::voice_count, 40.0);
    setValue(a, ParameterId::gain, -3.0);
    a.setPadXParameter(std::int64_t{9}, PluginMode::Detune);
    a.setPadYParameter(std::nullopt, PluginMode::Multipitch);
    a.setZoomValue(1.5);
    a.getAudioFx().setFormats({RenderFormat::Mono, RenderFormat::XY, false});
    a.savePresetToFile((std::filesystem::path(bv::plugin::wrapper::getUserPresetsFolder()) / "Mine.bvp").string());
    ASSERT_EQ(a.getCurrentPresetName(), "Mine.bvp");
    const std::vector<uint8_t> state = stateOf(source);

    VelmoraProcessor copy;
    auto& b = copy.getPluginProcessor();
    setStateOf(copy, state);
    // Before the call returned, with no turn of the message loop: every parameter, the formats and
    // the name, and the state reads back byte for byte.
    EXPECT_EQ(stateOf(copy), state);
    EXPECT_EQ(b.getAudioFx().getOutputFormat(), RenderFormat::XY);
    EXPECT_EQ(b.getCurrentPresetName(), "Mine.bvp");
    EXPECT_DOUBLE_EQ(b.getZoom(), 1.5);
    for (std::size_t index = 0; index < b.getParameterCount(); ++index)
        EXPECT_EQ(b.getParameter(index)->getValue(), a.getParameter(index)->getValue()) << index;
    EXPECT_TRUE(b.isSlotSoloed(3));
    EXPECT_TRUE(b.isSlotMuted(4));
    EXPECT_EQ(b.getSlotPitch(3), 7);
    EXPECT_EQ(b.getPadYParameter(PluginMode::Multipitch), std::nullopt);

    // Setting what it reads changes nothing, and nothing moves later.
    setStateOf(copy, stateOf(copy));
    EXPECT_EQ(stateOf(copy), state);
    waitForGlidesAndFormats();
    EXPECT_EQ(stateOf(copy), state);
}

TEST_F(VelmoraPluginProcessorTest, AHostStateDamagedInAnyKeyIsRefusedWholeAndSaidSo)
{
    // A rich state: Multipitch, four slots on, 400 ms of delay, a name.
    VelmoraProcessor source;
    auto& a = source.getPluginProcessor();
    waitForGlidesAndFormats();
    a.getVelmoraFX().setPluginMode(PluginMode::Multipitch);
    a.activateSlot(2);
    a.activateSlot(3);
    setValue(a, ParameterId::delay, 400.0);
    setValue(a, ParameterId::voices_divergence, 70.0);
    setValue(a, ParameterId::slot3_pitch, 5.0);
    setValue(a, ParameterId::slot2_volume, -6.0);
    a.savePresetToFile((std::filesystem::path(bv::plugin::wrapper::getUserPresetsFolder()) / "Rich.bvp").string());
    const std::vector<uint8_t> rich = stateOf(source);
    const VelmoraPreset richPreset(rich);
    ASSERT_EQ(richPreset.pluginMode, PluginMode::Multipitch);
    ASSERT_EQ(richPreset.slotEnablements,
              (VelmoraPreset::SlotValues<bool>{true, true, true, true, false, false, false, false}));
    ASSERT_NEAR(richPreset.delay, 0.4, 1e-9);
    const auto good = bv::core::io::SerializedNode::fromByteVector(rich).readChild("preset", 0);
    ASSERT_NE(good, nullptr);

    // Whole, exactly, in a fresh instance.
    VelmoraProcessor copy;
    auto& b = copy.getPluginProcessor();
    b.takeNotices();
    setStateOf(copy, rich);
    EXPECT_EQ(stateOf(copy), rich);
    EXPECT_TRUE(b.takeNotices().empty());

    for (const auto& damage : bv::velmora::testing::damagedKeys())
    {
        SCOPED_TRACE(damage.what);
        setStateOf(copy, rich);
        setStateOf(copy, bv::velmora::testing::stateWithDamagedKey(*good, damage));
        // Nothing of it applied.
        EXPECT_EQ(stateOf(copy), rich);
        EXPECT_EQ(b.takeNotices(), std::vector<std::string>{std::string(VelmoraPluginProcessor::refusedStateNotice)});
    }
    // Bytes that are no state at all: refused the same way, and nothing moves later.
    setStateOf(copy, std::vector<uint8_t>(rich.begin(), rich.begin() + static_cast<std::ptrdiff_t>(rich.size() / 2)));
    EXPECT_EQ(b.takeNotices(), std::vector<std::string>{std::string(VelmoraPluginProcessor::refusedStateNotice)});
    waitForGlidesAndFormats();
    EXPECT_EQ(stateOf(copy), rich);
}

TEST_F(VelmoraPluginProcessorTest, AStateReadDuringAnEditorGlideGivesItsTargetsAndAHostValueWins)
{
    VelmoraProcessor processor;
    auto& core = processor.getPluginProcessor();
    VelmoraPreset preset = VelmoraPreset::makeDefault();
    preset.delay = 0.6;
    preset.voicesGain = -9.0;
    preset.slotDetunes[0] = 5;
    core.applyPreset(preset, VelmoraPluginProcessor::PresetTransition::glide);
    ASSERT_TRUE(core.isRamping(static_cast<std::size_t>(bv::velmora::plugin::toIndex(ParameterId::delay))));
    // The parameters are still on their way; the state already holds where they go.
    EXPECT_NEAR(valueOf(core, ParameterId::delay), 100.0, 1e-6);
    const VelmoraPreset during(stateOf(processor));
    EXPECT_DOUBLE_EQ(during.delay, 0.6);
    EXPECT_DOUBLE_EQ(during.voicesGain, -9.0);
    EXPECT_EQ(during.slotDetunes[0], 5);

    // The host moves one of them mid-glide: its value stands, in the state and after the glides.
    setValue(core, ParameterId::voices_gain, -3.0);
    EXPECT_NEAR(VelmoraPreset(stateOf(processor)).voicesGain, -3.0, 1e-4);
    waitForGlidesAndFormats();
    EXPECT_NEAR(valueOf(core, ParameterId::voices_gain), -3.0, 1e-4);
    EXPECT_NEAR(valueOf(core, ParameterId::delay), 600.0, 0.01);
    EXPECT_DOUBLE_EQ(VelmoraPreset(stateOf(processor)).delay, 0.6);
}

TEST_F(VelmoraPluginProcessorTest, ASoloedSlotSilencesTheOtherSlotsAndTheDryInput)
{
    VelmoraProcessor processor;
    auto& core = processor.getPluginProcessor();
    waitForGlidesAndFormats();
    auto& effect = core.getVelmoraFX();
    effect.setPluginMode(PluginMode::Multipitch);
    for (int slot = 0; slot < 4; ++slot)
        core.activateSlot(slot);
    setValue(core, ParameterId::slot3_volume, -6.0);
    core.setSlotSoloed(2, true);
    processor.prepareToPlay(48000.0, 256);
    processOneBlock(processor);

    const auto inputGainTarget = [&core]
    { return core.getSmoothers()[static_cast<size_t>(ParameterId::input_gain)]->getTarget(); };
    EXPECT_DOUBLE_EQ(inputGainTarget(), -200.0);
    for (int slot = 0; slot < 8; ++slot)
        EXPECT_NEAR(effect.getSlotGainSmoother(slot).getTarget(), slot == 2 ? -6.0 : -200.0, 1e-3) << slot;

    core.setSlotMuted(2, true);
    processOneBlock(processor);
    EXPECT_DOUBLE_EQ(effect.getSlotGainSmoother(2).getTarget(), -200.0);

    // Outside Multipitch the slots play at unity and the dry input at its own gain.
    effect.setPluginMode(PluginMode::Detune);
    processOneBlock(processor);
    EXPECT_NEAR(inputGainTarget(), 0.0, 1e-3);
    for (int slot = 0; slot < 8; ++slot)
        EXPECT_DOUBLE_EQ(effect.getSlotGainSmoother(slot).getTarget(), 0.0);
}

// A prepare starts the slot gains, the dry input's solo silence and the voices' compensation at
// the values they will hold, as the parameters start at theirs: a ramp from 0 dB would play the
// first 0.2 s of a playback or a bounce louder than the rest, muted and soloed-out slots included.
TEST_F(VelmoraPluginProcessorTest, APrepareStartsTheSlotGainsAndTheCompensationWhereTheyStay)
{
    VelmoraProcessor processor;
    auto& core = processor.getPluginProcessor();
    waitForGlidesAndFormats();
    auto& effect = core.getVelmoraFX();
    effect.setPluginMode(PluginMode::Multipitch);
    core.activateSlot(0);
    core.activateSlot(1);
    setValue(core, ParameterId::slot1_voice_count, 25.0);
    setValue(core, ParameterId::slot2_voice_count, 25.0);
    // Slot 2 is soloed, so slot 1 and the dry input are silent; slot 2 is muted as well.
    core.setSlotSoloed(1, true);
    core.setSlotMuted(1, true);
    processor.prepareToPlay(48000.0, 256);

    std::minstd_rand random(3);
    float loudest = 0.0f;
    for (int block = 0; block < 60; ++block)
    {
        const auto buffer = bv::velmora::testing::processNoise(processor, 2, 256, random);
        loudest = std::max({loudest, buffer.getMagnitude(0, 0, 256), buffer.getMagnitude(1, 0, 256)});
        if (block == 0)
        {
            EXPECT_TRUE(effect.getCompensationSmoother().isAtTarget());
            EXPECT_LT(effect.getCompensationSmoother().getTarget(), -10.0);
            for (int slot = 0; slot < 8; ++slot)
                EXPECT_TRUE(effect.getSlotGainSmoother(slot).isAtTarget()) << slot;
        }
    }
    EXPECT_EQ(loudest, 0.0f);
}

TEST_F(VelmoraPluginProcessorTest, ActivatingASlotGivesItTheTableDefaultsAndClearingDisablesIt)
{
    VelmoraProcessor processor;
    auto& core = processor.getPluginProcessor();
    waitForGlidesAndFormats();
    setValue(core, ParameterId::slot6_pitch, -5.0);
    setValue(core, ParameterId::slot6_voice_count, 20.0);
    setValue(core, ParameterId::slot6_volume, -12.0);
    core.setSlotMuted(5, true);
    core.setSlotSoloed(5, true);

    core.activateSlot(5);
    EXPECT_EQ(core.getSlotPitch(5), 0);
    EXPECT_EQ(core.getSlotVoiceCount(5), 1);
    EXPECT_NEAR(valueOf(core, ParameterId::slot6_volume), 0.0, 1e-3);
    EXPECT_TRUE(core.getVelmoraFX().isSlotEnabled(5));

    core.clearSlot(5);
    EXPECT_FALSE(core.getVelmoraFX().isSlotEnabled(5));
    EXPECT_FALSE(core.isSlotMuted(5));
    EXPECT_FALSE(core.isSlotSoloed(5));
    EXPECT_FALSE(core.isAnySlotSoloed());
    // Slots outside 0..7 are not there.
    core.setSlotSoloed(8, true);
    EXPECT_FALSE(core.isSlotSoloed(8));
    EXPECT_FALSE(core.isAnySlotSoloed());
}

TEST_F(VelmoraPluginProcessorTest, BasicModeComparesOnlyTheBaseDetuneModeEnsembleAndAddBass)
{
    VelmoraProcessor processor;
    auto& core = processor.getPluginProcessor();
    waitForGlidesAndFormats();
    VelmoraPreset preset = core.captureState();
    ASSERT_TRUE(core.matchesPreset(preset));

    preset.voiceSpeed += 100.0;
    preset.voiceCount += 3;
    preset.slotGains[0] -= 6.0;
    EXPECT_TRUE(core.matchesPreset(preset));
    preset.addBass = !preset.addBass;
    EXPECT_FALSE(core.matchesPreset(preset));
    preset.addBass = !preset.addBass;
    preset.detune += 0.01;
    EXPECT_FALSE(core.matchesPreset(preset));
    preset.detune -= 0.01;

    core.getVelmoraFX().setPluginMode(PluginMode::Detune);
    preset.pluginMode = PluginMode::Detune;
    EXPECT_FALSE(core.matchesPreset(preset)); // now the voice speed and count count
}

TEST_F(VelmoraPluginProcessorTest, PresetSecondsGlideTheMillisecondParameters)
{
    VelmoraProcessor processor;
    auto& core = processor.getPluginProcessor();
    waitForGlidesAndFormats();
    VelmoraPreset preset = VelmoraPreset::makeDefault();
    preset.grainSize = 0.3;
    preset.delay = 0.25;
    core.applyPreset(preset, VelmoraPluginProcessor::PresetTransition::glide);
    waitForGlidesAndFormats();
    EXPECT_NEAR(valueOf(core, ParameterId::grain_size), 300.0, 0.01);
    EXPECT_NEAR(valueOf(core, ParameterId::delay), 250.0, 0.01);
}

// A preset saved from the editor names the state only once it is on disk: a save that fails leaves
// the name of the preset in effect, and a saved one reads back from its file.
TEST_F(VelmoraPluginProcessorTest, OnlyAPresetThatReachedItsFileNamesTheState)
{
    VelmoraProcessor processor;
    auto& core = processor.getPluginProcessor();
    const std::filesystem::path folder = bv::plugin::wrapper::getUserPresetsFolder();
    ASSERT_EQ(core.getCurrentPresetName(), "Default.bvp");
    setValue(core, ParameterId::detune, 0.6);

    // A file where the folder of the preset would have to be: nothing can be written there.
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "Blocked").put('x');
    core.savePresetToFile((folder / "Blocked" / "Lost.bvp").string());
    EXPECT_EQ(core.getCurrentPresetName(), "Default.bvp");

    core.savePresetToFile((folder / "Kept.bvp").string());
    EXPECT_EQ(core.getCurrentPresetName(), "Kept.bvp");
    const auto kept = VelmoraPreset::loadFromFile("Kept.bvp");
    ASSERT_TRUE(kept.has_value());
    EXPECT_NEAR(kept->detune, 0.6, 1e-6);
}
