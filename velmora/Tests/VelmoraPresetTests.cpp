/*
 * Exercises how a VelmoraPreset goes to bytes, to a node and to a file and comes back, and what
 * becomes of it when the data is damaged on the way. One preset full of unusual values is
 * serialized, one entry or some bytes are changed, and the result is read again. Reading has two
 * strengths here: the byte constructor and deserialize keep whatever they could read, with usable
 * values everywhere, while fromHostState and loadFromFile give a whole preset or none. Helpers
 * compare presets field by field or check them against the ranges in unusableFields.
 */
#include "../../bv-plugin/Tests/PresetTestSupport.h"
#include "VelmoraPresetChecks.h"

#include "bv/core/io/ChecksummedFile.h"
#include "bv/core/io/Serialization.h"
#include "bv/core/io/SerializationContext.h"
#include "bv/core/io/SerializedNode.h"
#include "bv/plugin/audio/render/RenderFormat.h"
#include "bv/velmora/plugin/ParameterTable.h"
#include "bv/velmora/plugin/VelmoraPreset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace bv::velmora::plugin;
using bv::core::io::SerializedNode;
using bv::plugin::audio::render::RenderFormat;
using bv::velmora::testing::bytesOf;
using bv::velmora::testing::chunkOf;
using bv::velmora::testing::damagedKeys;
using bv::velmora::testing::stateWithDamagedKey;
using bv::velmora::testing::withEntry;
namespace audio = bv::velmora::audio;

namespace
{
// Passed wherever a test calls serialize or deserialize itself; toBytes and the byte constructor
// are called without one.
const bv::core::io::SerializationContext context;

// Except for factory, each field that ConstructionValuesAndProductDefaults checks by value holds
// something else here. A key that gets lost on the way therefore shows up as a difference instead
// of being hidden by an equal construction value.
VelmoraPreset multipitchPreset()
{
    VelmoraPreset preset;
    preset.name = "Live/Choir.bvp";
    preset.bypass = true;
    preset.zoom = 1.25;
    preset.gain = -3.5;
    preset.inputFormat = RenderFormat::M5_1;
    preset.outputFormat = RenderFormat::AmbisonicsThirdOrder;
    preset.pluginMode = audio::PluginMode::Multipitch;
    preset.ensemble = audio::EnsembleSize::Large;
    preset.addBass = false;
    preset.inputGain = -12.0;
    preset.voicesGain = 2.5;
    preset.detune = 0.35;
    preset.grainSize = 0.65;
    preset.delay = 0.45;
    preset.dynamicRange = 12.0;
    preset.voiceSpeed = 545.0;
    preset.voicesDivergence = 75.0;
    preset.voiceCount = 42;
    // An empty choice has to survive the round trip as empty, and not turn into the construction
    // value 3.
    preset.detunePadXParam = std::nullopt;
    preset.detunePadYParam = 9;
    preset.multipitchPadXParam = 19;
    preset.multipitchPadYParam = 20;
    preset.voiceMovement = audio::VoiceMovement::CounterClockwise;
    preset.grainType = audio::GrainType::Both;
    preset.fixDelay = false;
    preset.slotEnablements = {true, true, false, true, false, false, true, false};
    preset.slotMutes = {false, true, false, false, false, false, false, false};
    preset.slotSolos = {false, false, false, true, false, false, false, false}; // slot 4 soloed
    // These lists touch the ends of the permitted ranges: 0 and 25 voices, -24 and 24 semitones,
    // -200 and 12 dB. A range check that wrongly excludes its own limits would fail the round trip
    // tests.
    preset.slotVoiceCounts = {6, 2, 1, 25, 1, 0, 3, 1};
    preset.slotDetunes = {0, -12, 7, 24, -24, 0, 5, 0};
    preset.slotGains = {0.0, -6.0, -200.0, 12.0, -0.5, 0.0, -18.25, 0.0};
    return preset;
}

// Doubles are compared exactly on purpose, because a preset is expected to come back bit for bit,
// not merely close. A field added to VelmoraPreset needs a line here too, or the round trip tests
// will pass even if it is lost.
void expectSame(const VelmoraPreset& a, const VelmoraPreset& b)
{
    bv::plugin::testing::expectSameBase(a, b);
    EXPECT_EQ(a.pluginMode, b.pluginMode);
    EXPECT_EQ(a.ensemble, b.ensemble);
    EXPECT_EQ(a.addBass, b.addBass);
    EXPECT_EQ(a.inputGain, b.inputGain);
    EXPECT_EQ(a.voicesGain, b.voicesGain);
    EXPECT_EQ(a.detune, b.detune);
    EXPECT_EQ(a.grainSize, b.grainSize);
    EXPECT_EQ(a.delay, b.delay);
    EXPECT_EQ(a.dynamicRange, b.dynamicRange);
    EXPECT_EQ(a.voiceSpeed, b.voiceSpeed);
    EXPECT_EQ(a.voicesDivergence, b.voicesDivergence);
    EXPECT_EQ(a.voiceCount, b.voiceCount);
    EXPECT_EQ(a.detunePadXParam, b.detunePadXParam);
    EXPECT_EQ(a.detunePadYParam, b.detunePadYParam);
    EXPECT_EQ(a.multipitchPadXParam, b.multipitchPadXParam);
    EXPECT_EQ(a.multipitchPadYParam, b.multipitchPadYParam);
    EXPECT_EQ(a.voiceMovement, b.voiceMovement);
    EXPECT_EQ(a.grainType, b.grainType);
    EXPECT_EQ(a.fixDelay, b.fixDelay);
    EXPECT_EQ(a.slotEnablements, b.slotEnablements);
    EXPECT_EQ(a.slotMutes, b.slotMutes);
    EXPECT_EQ(a.slotSolos, b.slotSolos);
    EXPECT_EQ(a.slotVoiceCounts, b.slotVoiceCounts);
    EXPECT_EQ(a.slotDetunes, b.slotDetunes);
    EXPECT_EQ(a.slotGains, b.slotGains);
}

// Every value a preset holds lies where the processor may use it without a further check.
void expectUsable(const VelmoraPreset& preset)
{
    // Comparing with an empty list, rather than asking whether the list is empty, makes a failure
    // print the names of the offending fields.
    EXPECT_EQ(bv::velmora::testing::unusableFields(preset), std::vector<std::string>{});
}

// Gives the bare preset node, without the root that toBytes puts around it. Tests can swap single
// entries in it with withEntry, then hand it to deserialize directly or wrap it with chunkOf.
SerializedNode serialized(const VelmoraPreset& preset)
{
    SerializedNode node;
    preset.serialize(context, node);
    return node;
}

} // namespace

TEST(VelmoraPreset, ConstructionValuesAndProductDefaults)
{
    const VelmoraPreset preset;
    EXPECT_FALSE(preset.factory);
    EXPECT_EQ(preset.pluginMode, audio::PluginMode::Basic);
    EXPECT_EQ(preset.ensemble, audio::EnsembleSize::Small);
    EXPECT_TRUE(preset.addBass);
    EXPECT_EQ(preset.detune, 0.2);
    EXPECT_EQ(preset.grainSize, 0.2);
    EXPECT_EQ(preset.delay, 0.1);
    EXPECT_EQ(preset.dynamicRange, 6.0);
    EXPECT_EQ(preset.voiceSpeed, 45.0);
    EXPECT_EQ(preset.voicesDivergence, 30.0);
    EXPECT_EQ(preset.voiceCount, 8);
    EXPECT_EQ(preset.detunePadXParam, 3);
    EXPECT_EQ(preset.detunePadYParam, 4);
    EXPECT_EQ(preset.multipitchPadXParam, 3);
    EXPECT_EQ(preset.multipitchPadYParam, 11);
    EXPECT_TRUE(preset.fixDelay);
    EXPECT_EQ(preset.slotEnablements,
              (VelmoraPreset::SlotValues<bool>{true, true, false, false, false, false, false, false}));
    EXPECT_EQ(preset.slotVoiceCounts, (VelmoraPreset::SlotValues<int64_t>{6, 2, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(preset.slotDetunes, (VelmoraPreset::SlotValues<int64_t>{0, -12, 0, 0, 0, 0, 0, 0}));

    // The product defaults come from the parameter table and equal the construction values.
    VelmoraPreset defaults = VelmoraPreset::makeDefault();
    // The factory flag differs between a product default and a plainly constructed preset, so it
    // is checked alone and then levelled before the comparison.
    EXPECT_TRUE(defaults.factory);
    defaults.factory = false;
    expectSame(defaults, preset);

    VelmoraPreset changed = multipitchPreset();
    // A reset keeps the name, so the name is cleared and the factory flag set to false before the
    // remaining fields are compared with a constructed preset.
    changed.resetToDefaults();
    EXPECT_EQ(changed.name, "Live/Choir.bvp");
    changed.name.clear();
    changed.factory = false;
    expectSame(changed, preset);

    // A chunk-built preset is no factory preset.
    EXPECT_FALSE(VelmoraPreset(std::vector<std::uint8_t>{}).factory);
}

TEST(VelmoraPreset, HostStateRoundTripsExactly)
{
    const VelmoraPreset original = multipitchPreset();
    const auto chunk = original.toBytes();

    // Takes the chunk apart by hand to pin its layout: a root with a single entry, "preset" at
    // index 0, which holds a child node of version 1. States already stored by hosts depend on
    // this layout and these key names.
    const auto root = SerializedNode::fromByteVector(chunk);
    ASSERT_EQ(root.getEntries().size(), 1u);
    EXPECT_EQ(root.getEntries()[0].getName(), "preset");
    auto child = root.readChild("preset", 0);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->getVersion(), 1u);
    EXPECT_TRUE(child->hasEntry("slot_gains"));
    // Flag lists carry their length in a separate ".size" entry, and that entry can be damaged or
    // missing independently of the flags.
    EXPECT_TRUE(child->hasEntry("slot_solos.size"));

    const VelmoraPreset restored(chunk);
    expectSame(restored, original);
    EXPECT_TRUE(restored.slotSolos[3]);
    // Writing the restored preset must give the same bytes again, so loading and saving a state
    // repeatedly does not make it drift.
    EXPECT_EQ(restored.toBytes(), chunk);
}

TEST(VelmoraPreset, AFailedKeyKeepsItAndTheKeysAfterIt)
{
    const SerializedNode good = serialized(multipitchPreset());
    // Three is one past the last mode, 2, but has the proper eight bytes, so the value is what
    // gets refused and not the size of the entry.
    const auto modeThree = bytesOf(std::int64_t{3});
    const VelmoraPreset fromChunk(chunkOf(withEntry(good, "plugin_mode", &modeThree)));
    // Serves as the reference for fields that were not read: they must still hold their
    // construction values.
    const VelmoraPreset initial;

    // The base keys were read...
    EXPECT_EQ(fromChunk.zoom, 1.25);
    EXPECT_EQ(fromChunk.outputFormat, RenderFormat::AmbisonicsThirdOrder);
    // ...the mode flags, voice parameters, pad choices and voice options were not.
    EXPECT_EQ(fromChunk.pluginMode, initial.pluginMode);
    EXPECT_EQ(fromChunk.ensemble, initial.ensemble);
    EXPECT_EQ(fromChunk.detune, initial.detune);
    EXPECT_EQ(fromChunk.voiceCount, initial.voiceCount);
    EXPECT_EQ(fromChunk.multipitchPadYParam, initial.multipitchPadYParam);
    EXPECT_EQ(fromChunk.voiceMovement, initial.voiceMovement);
    EXPECT_EQ(fromChunk.slotSolos, initial.slotSolos);
    // The slot gains are looked up all the same.
    EXPECT_EQ(fromChunk.slotGains, multipitchPreset().slotGains);
}

TEST(VelmoraPreset, AHostStateIsReadWholeOrNotAtAll)
{
    const VelmoraPreset original = multipitchPreset();
    const auto read = VelmoraPreset::fromHostState(original.toBytes());
    ASSERT_TRUE(read.has_value());
    expectSame(*read, original);

    // Each damage is applied to a fresh copy of this intact node, so every refusal comes from a
    // single bad key.
    const SerializedNode good = serialized(original);
    for (const auto& damage : damagedKeys())
        EXPECT_FALSE(VelmoraPreset::fromHostState(stateWithDamagedKey(good, damage)).has_value()) << damage.what;

    // No tree, or none with a preset in it.
    const auto chunk = original.toBytes();
    // Nine bytes are missing at the end, so the tree itself cannot be read completely.
    EXPECT_FALSE(VelmoraPreset::fromHostState(std::vector<std::uint8_t>(chunk.begin(), chunk.end() - 9)));
    SerializedNode other;
    // The preset inside is intact and only its key is "state" instead of "preset", which shows
    // that the child is looked up by name.
    other.writeChild(std::make_unique<SerializedNode>(good), "state", 0);
    EXPECT_FALSE(VelmoraPreset::fromHostState(other.toByteVector()));
    // An empty state gives nothing here, whereas the byte constructor builds a preset even from no
    // bytes.
    EXPECT_FALSE(VelmoraPreset::fromHostState({}));
}

TEST(VelmoraPreset, OutOfRangeValuesAreRefused)
{
    const SerializedNode good = serialized(multipitchPreset());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* key;
        std::vector<std::uint8_t> data;
    };
    // Most entries have the right size and miss the range narrowly, such as 1.01 for a delay that
    // may reach 1.0. The list {6, 2, 26} has a permitted length, so only the 26, above the limit
    // of 25, can fail it; nine ones are all valid values, so there the length fails. The size of 1
    // << 60 must be turned down by comparison with the eight slots, not by trying to make room for
    // it.
    const Case cases[] = {
        {"input_format", bytesOf(std::int64_t{42})},
        {"input_format", bytesOf(std::int64_t{-1})},
        {"output_format", bytesOf(std::int64_t{0})}, // mono is no output format of the product
        {"ensemble", bytesOf(std::int64_t{2})},
        {"input_gain", bytesOf(12.5)},
        {"voices_gain", bytesOf(-infinity)},
        {"detune", bytesOf(nan)},
        {"grain_size", bytesOf(0.1)},
        {"grain_size", bytesOf(1.5)},
        {"delay", bytesOf(-0.01)},
        {"delay", bytesOf(1.01)},
        {"dynamic_range", bytesOf(61.0)},
        {"voice_speed", bytesOf(1000.5)},
        {"voices_divergence", bytesOf(-1.0)},
        {"voice_count", bytesOf(std::int64_t{101})},
        {"voice_movement", bytesOf(std::int64_t{3})},
        {"grain_type", bytesOf(std::int64_t{-5})},
        {"slot_enablements.size", bytesOf(std::uint64_t{9})},
        {"slot_solos.size", bytesOf(std::uint64_t{1} << 60)},
        {"slot_voice_counts", bytesOf(std::vector<std::int64_t>{6, 2, 26})},
        {"slot_voice_counts", bytesOf(std::vector<std::int64_t>(9, 1))},
        {"slot_detunes", bytesOf(std::vector<std::int64_t>{0, -25})},
        {"slot_gains", bytesOf(std::vector<double>{0.0, 13.0})},
        {"slot_gains", bytesOf(std::vector<double>{nan})},
        {"detune", bytesOf(std::int32_t{1})}, // wrongly sized
    };
    for (const auto& c : cases)
    {
        // A new copy for each case, because deserialize records its failure in the node and the
        // error would otherwise carry over to the next case.
        SerializedNode damaged = withEntry(good, c.key, &c.data);
        VelmoraPreset read;
        read.deserialize(context, damaged);
        EXPECT_TRUE(damaged.hasError()) << c.key;
        // Failing is not enough: the refused value must not have reached the field either, so
        // after a delay of 1.01 the preset still holds one between 0 and 1.
        expectUsable(read);
    }

    // Missing keys fail too.
    for (const char* key : {"fix_delay", "multipitch_pad_x_param", "slot_gains", "slot_mutes.size"})
    {
        // A null pointer makes withEntry leave the key out instead of replacing its bytes.
        SerializedNode damaged = withEntry(good, key, nullptr);
        VelmoraPreset read;
        read.deserialize(context, damaged);
        EXPECT_TRUE(damaged.hasError()) << key;
    }
}

TEST(VelmoraPreset, PadChoicesAndShortSlotLists)
{
    VelmoraPreset original = multipitchPreset();
    // Pad choices run from 0 to 33, so 34 and -1 lie just outside at either end. Unlike the values
    // in OutOfRangeValuesAreRefused, they do not make the reading fail.
    original.multipitchPadXParam = 34;
    original.multipitchPadYParam = -1;
    VelmoraPreset padOutOfRange(original.toBytes());
    // A number outside the parameter rows means no parameter; the rest of the preset stands.
    EXPECT_EQ(padOutOfRange.multipitchPadXParam, std::nullopt);
    EXPECT_EQ(padOutOfRange.multipitchPadYParam, std::nullopt);
    EXPECT_EQ(padOutOfRange.detunePadYParam, original.detunePadYParam);
    EXPECT_EQ(padOutOfRange.slotGains, original.slotGains);

    // Lists of fewer than eight entries are completed with the construction values.
    SerializedNode node = serialized(multipitchPreset());
    // Three doubles make an entry of 24 bytes. No size entry goes with it, so the number of gains
    // follows from the length of the data.
    const auto threeGains = bytesOf(std::vector<double>{-1.0, -2.0, -3.0});
    SerializedNode shortGains = withEntry(node, "slot_gains", &threeGains);
    VelmoraPreset read;
    read.deserialize(context, shortGains);
    EXPECT_FALSE(shortGains.hasError());
    EXPECT_EQ(read.slotGains, (VelmoraPreset::SlotValues<double>{-1.0, -2.0, -3.0, 0, 0, 0, 0, 0}));

    // The short flag list is written to a node of its own with writeBoolVector, so the test need
    // not know how flags are stored.
    SerializedNode flags;
    bv::core::io::writeBoolVector(flags, std::vector<bool>{false, false, true}, "slot_enablements");
    SerializedNode shortFlags;
    // Finding the prefix at position 0 means the name starts with it, which drops both
    // "slot_enablements" and "slot_enablements.size". If the old size stayed, it would stand
    // beside the new one and contradict it.
    for (const auto& entry : node.getEntries())
        if (entry.getName().rfind("slot_enablements", 0) != 0)
            shortFlags.write(entry.getData().data(), entry.getDataSize(), entry.getName(), entry.getIndex());
    for (const auto& entry : flags.getEntries())
        shortFlags.write(entry.getData().data(), entry.getDataSize(), entry.getName(), entry.getIndex());
    VelmoraPreset readFlags;
    readFlags.deserialize(context, shortFlags);
    EXPECT_FALSE(shortFlags.hasError());
    // The first two flags are on after construction, so their false values prove that the list was
    // read; the last five are filled in from construction.
    EXPECT_EQ(readFlags.slotEnablements,
              (VelmoraPreset::SlotValues<bool>{false, false, true, false, false, false, false, false}));
}

TEST(VelmoraPreset, InputAndOutputFormats)
{
    struct Case
    {
        RenderFormat input;
        RenderFormat output;
        bool accepted;
    };
    // Input and output accept different sets: mono may come in but may not go out.
    const Case cases[] = {
        {RenderFormat::Mono, RenderFormat::StereoVBAP, true},
        {RenderFormat::Stereo, RenderFormat::Stereo, true}, // the fallback of an ambisonic bus
        {RenderFormat::M22_2, RenderFormat::AmbisonicsSixthOrder, true},
        {RenderFormat::StereoVBAP, RenderFormat::Mono, false},
    };
    for (const auto& c : cases)
    {
        VelmoraPreset preset;
        preset.inputFormat = c.input;
        preset.outputFormat = c.output;
        SerializedNode node = serialized(preset);
        VelmoraPreset read;
        read.deserialize(context, node);
        // The formats are printed as numbers so that a failure tells which pair of the table it
        // belongs to.
        EXPECT_EQ(!node.hasError(), c.accepted) << static_cast<int>(c.input) << " " << static_cast<int>(c.output);
    }
}

TEST(VelmoraPreset, DamagedChunksGiveUsableValues)
{
    const auto chunk = multipitchPreset().toBytes();
    // Cuts the chunk at every length from 0 to one byte short of whole. The constructor reports no
    // error, so the test can only ask that the values are usable.
    for (std::size_t length = 0; length < chunk.size(); ++length)
    {
        const VelmoraPreset read(std::vector<std::uint8_t>(chunk.begin(), chunk.begin() + length));
        expectUsable(read);
    }
    // The fixed seed gives the same damage in every run, so a failing round can be repeated.
    std::mt19937 random(20240611);
    for (int round = 0; round < 3000; ++round)
    {
        auto damaged = chunk;
        // Goes through one to four flips in turn: round 0 flips one bit, round 3 four, round 4 one
        // again. Two flips may hit the same bit and cancel out, which does no harm, since an
        // undamaged chunk must give usable values too.
        const int flips = 1 + round % 4;
        for (int flip = 0; flip < flips; ++flip)
            damaged[random() % damaged.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        const VelmoraPreset read(damaged);
        expectUsable(read);
    }
}

TEST(VelmoraPreset, PresetFiles)
{
    // Has to live until the end of the test, as paths further down are built from it.
    const bv::plugin::testing::ScopedApplicationFolders folders;
    const std::string presets = bv::plugin::wrapper::getUserPresetsFolder();

    // The default preset written at first start.
    VelmoraPreset defaults = VelmoraPreset::makeDefault();
    ASSERT_TRUE(defaults.saveToFile(bv::plugin::wrapper::getDefaultPresetFile()));
    // Saving sets the name of the preset from the path, which is why the preset is not const.
    EXPECT_EQ(defaults.name, "Default.bvp");
    const auto loadedDefault = VelmoraPreset::loadDefault();
    ASSERT_TRUE(loadedDefault.has_value());
    expectSame(*loadedDefault, defaults);
    EXPECT_EQ(loadedDefault->slotEnablements[0], true);
    EXPECT_EQ(loadedDefault->slotEnablements[1], true);
    EXPECT_EQ(loadedDefault->slotVoiceCounts[0], 6);
    EXPECT_EQ(loadedDefault->slotVoiceCounts[1], 2);
    EXPECT_EQ(loadedDefault->slotDetunes[1], -12);

    VelmoraPreset choir = multipitchPreset();
    ASSERT_TRUE(choir.saveToFile(presets + "/Live/Choir.bvp"));
    // Saving takes a full path, but loading takes the name relative to the user presets folder,
    // subfolder included.
    const auto loaded = VelmoraPreset::loadFromFile("Live/Choir.bvp");
    ASSERT_TRUE(loaded.has_value());
    expectSame(*loaded, choir);

    // A file with another header is not a preset of this product.
    ASSERT_TRUE(choir.Preset::saveToFile(presets + "/Foreign.bvp", "BVProperties"));
    // The content is the same valid preset as before, so the header alone decides the refusal.
    EXPECT_FALSE(VelmoraPreset::loadFromFile("Foreign.bvp").has_value());

    // One flipped byte of the payload: the checksum refuses the file.
    const std::string path = presets + "/Live/Choir.bvp";
    std::string file = bv::core::testing::readWholeFile(path);
    // Counting from the end keeps the change out of the header, and flipping a bit with XOR is
    // certain to alter the byte, whatever it held.
    file[file.size() - 20] = static_cast<char>(file[file.size() - 20] ^ 0x10);
    bv::core::testing::writeWholeFile(path, file);
    // Reading the node directly yields the reason for the refusal, which loadFromFile does not
    // pass on.
    bv::core::io::SerializedFileStatus status = 0;
    EXPECT_FALSE(SerializedNode::readFromFile(path, VelmoraPreset::fileHeader, status).has_value());
    EXPECT_EQ(status, bv::core::io::fileChecksumMismatch);
    EXPECT_FALSE(VelmoraPreset::loadFromFile("Live/Choir.bvp").has_value());

    // A valid preset outside the folder is out of reach of any name.
    VelmoraPreset outside = multipitchPreset();
    ASSERT_TRUE(outside.saveToFile(folders / "Maker/Product/Outside.bvp"));
    EXPECT_EQ(outside.name, "Outside.bvp");
    // The file exists and holds a valid preset, so it is the name that gets refused, both when it
    // climbs out of the folder and when it is an absolute path.
    EXPECT_FALSE(VelmoraPreset::loadFromFile("../Outside.bvp").has_value());
    EXPECT_FALSE(VelmoraPreset::loadFromFile(folders / "Maker/Product/Outside.bvp").has_value());

    // An "input_format" of 42 in a file fails the whole load.
    VelmoraPreset badFormat = multipitchPreset();
    // Saving does not check the format, so the bad value does reach the file; the check happens on
    // loading.
    badFormat.inputFormat = static_cast<RenderFormat>(42);
    ASSERT_TRUE(badFormat.saveToFile(presets + "/Bad.bvp"));
    EXPECT_FALSE(VelmoraPreset::loadFromFile("Bad.bvp").has_value());
    EXPECT_FALSE(VelmoraPreset::loadFromFile("Missing.bvp").has_value());
}
