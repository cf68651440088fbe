/*
 * Checks the path of a plug-in's saved state: the bytes from the VST3 component are freed of the
 * framework's wrapping, read as a tree of named entries, edited in place, and written back to the
 * plug-in or to a checksummed preset file. The first tests work on bytes built here, those on
 * preset files add a temporary folder, and the last ones run the path through a loaded test
 * plug-in. A product state is recognised by its preset child node, and bytes without one are
 * refused.
 */
#include "HostTestSupport.h"

#include "bv/core/io/ChecksummedFile.h"
#include "bv/core/io/Serialization.h"
#include "bv/core/io/SerializedNode.h"
#include "bv/host/ComponentState.h"
#include "bv/host/HostError.h"
#include "bv/host/HostedPlugin.h"
#include "bv/host/PresetFile.h"
#include "bv/host/ProductSettings.h"
#include "bv/host/ProductState.h"

#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace bv::host
{
namespace
{
using core::io::SerializedNode;

// A chunk of the product's shape with a few entries, in this order.
std::vector<std::uint8_t> productChunk(std::int64_t mode, std::int64_t outputFormat)
{
    // The state is a root node with a child named preset that holds the entries. setVersion adds
    // an entry of its own, 000_version, which comes first in the list of names the next test
    // compares. The preset is filled before the move below, which hands it over to root.
    auto preset = std::make_unique<SerializedNode>();
    preset->setVersion(1);
    const double gain = -3.0;
    preset->write(&gain, sizeof gain, "gain", 0);
    // Integers are stored as their eight raw bytes. The size comes from the variable, so a
    // narrower parameter type would change the stored entry.
    preset->write(&mode, sizeof mode, "plugin_mode", 0);
    preset->write(&outputFormat, sizeof outputFormat, "output_format", 0);
    SerializedNode root;
    root.writeChild(std::move(preset), "preset", 0);
    return root.toByteVector();
}

TEST(ProductState, ReplacesEntriesInPlaceAndKeepsTheRest)
{
    auto state = ProductState::fromBytes(productChunk(0, 2));
    ASSERT_TRUE(state);
    EXPECT_EQ(state->getInteger(ProductState::modeKey), 0);
    EXPECT_EQ(state->getInteger(ProductState::outputFormatKey), 2);
    // An absent entry gives no value, which is not the same as the stored 0 that the mode has.
    EXPECT_FALSE(state->getInteger(ProductState::inputFormatKey));

    // The first call replaces a value that is there, the second adds an entry that is not. The
    // names compared below show the replaced one keeping its place and the new one going to the
    // end.
    state->setInteger(ProductState::modeKey, 2);
    state->setInteger(ProductState::inputFormatKey, 7);
    const auto bytes = state->toBytes();
    // Parsed with the serializer itself and not through ProductState, so a mistake made alike in
    // its reading and writing would not cancel out.
    const auto root = SerializedNode::parse(bytes.data(), bytes.size());
    const auto preset = root.readChild("preset", 0);
    ASSERT_NE(preset, nullptr);
    std::vector<std::string> names;
    for (const auto& entry : preset->getEntries())
        names.push_back(entry.getName());
    EXPECT_EQ(names, (std::vector<std::string>{"000_version", "gain", "plugin_mode", "output_format", "input_format"}));
    double gain = 0.0;
    // read returns the number of bytes it delivered, 8 for a double.
    EXPECT_EQ(preset->read(&gain, "gain", 0, sizeof gain), 8);
    EXPECT_EQ(gain, -3.0);
    EXPECT_EQ(ProductState::fromBytes(bytes)->getInteger(ProductState::modeKey), 2);
    EXPECT_EQ(ProductState::fromBytes(bytes)->getInteger(ProductState::inputFormatKey), 7);
}

TEST(ProductState, EditsOneElementOfAFlagListAndAFlag)
{
    auto preset = std::make_unique<SerializedNode>();
    preset->setVersion(1);
    const std::int64_t format = 2;
    preset->write(&format, sizeof format, "output_format", 0);
    // Three elements, so the valid indices are 0 to 2.
    core::io::writeBoolVector(*preset, {true, false, false}, "slot_enablements");
    const std::uint8_t on = 1;
    preset->write(&on, 1, "add_bass", 0);
    SerializedNode root;
    root.writeChild(std::move(preset), "preset", 0);

    auto state = ProductState::fromBytes(root.toByteVector());
    ASSERT_TRUE(state);
    EXPECT_EQ(state->getFlag(ProductState::slotEnablementsKey, 0), true);
    EXPECT_EQ(state->getFlag(ProductState::slotEnablementsKey, 2), false);
    EXPECT_FALSE(state->getFlag(ProductState::slotEnablementsKey, 3));
    EXPECT_TRUE(state->setFlag(ProductState::slotEnablementsKey, 2, true));
    // Index 3 is past the end: setFlag reports false and does not lengthen the list. A list that
    // is missing, as slot_mutes is here, is not created either, and setAllFlags answers 0.
    EXPECT_FALSE(state->setFlag(ProductState::slotEnablementsKey, 3, true));
    EXPECT_FALSE(state->setFlag("slot_mutes", 0, true));
    EXPECT_EQ(state->setAllFlags("slot_mutes", true), 0u);
    EXPECT_EQ(state->getBoolean("add_bass"), true);
    EXPECT_TRUE(state->setBoolean("add_bass", false));
    // Unlike setInteger, which adds a missing entry, setBoolean refuses one. On the next line
    // output_format exists, but it holds eight bytes and not the single byte of a flag, so it does
    // not read as one.
    EXPECT_FALSE(state->setBoolean("fix_delay", false));
    EXPECT_FALSE(state->getBoolean("output_format"));

    // The list reads back as the product reads it: the same length, one element changed.
    const auto bytes = state->toBytes();
    auto back = SerializedNode::parse(bytes.data(), bytes.size()).readChild("preset", 0);
    ASSERT_NE(back, nullptr);
    std::vector<bool> flags;
    core::io::readBoolVector(*back, flags, "slot_enablements");
    // Asked after the read, since the flags alone would not tell a complete read from one that
    // stopped early.
    EXPECT_FALSE(back->hasError());
    EXPECT_EQ(flags, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(ProductState::fromBytes(bytes)->getInteger(ProductState::outputFormatKey), 2);
    EXPECT_EQ(ProductState::fromBytes(bytes)->getBoolean("add_bass"), false);
    EXPECT_FALSE(ProductState::fromBytes(bytes)->getBoolean("fix_delay"));
}

TEST(ProductState, TellsAnotherPluginsStateApart)
{
    // Three kinds of foreign bytes are refused: none at all, five that form no node, and a
    // well-formed node that lacks the preset child.
    EXPECT_FALSE(ProductState::fromBytes({}));
    EXPECT_FALSE(ProductState::fromBytes({1, 2, 3, 4, 5}));
    SerializedNode other;
    other.writeString("name", 0, "something else");
    EXPECT_FALSE(ProductState::fromBytes(other.toByteVector()));
    const auto chunk = productChunk(1, 6);
    // Cut short anywhere before its four closing zero bytes, it is no product state (and is read
    // without going past its end).
    for (std::size_t length = 0; length + 4 < chunk.size(); length += 7)
        EXPECT_FALSE(ProductState::fromBytes(std::vector<std::uint8_t>(chunk.begin(), chunk.begin() + length)));
}

TEST(ProductState, ModeNames)
{
    // Case and outer spaces are ignored, but the whole name is needed: multi does not stand for
    // multipitch. Basic is 0, so an unknown name has to give an empty result and not a number.
    EXPECT_EQ(ProductState::modeFromName("basic"), 0);
    EXPECT_EQ(ProductState::modeFromName("Detune"), 1);
    EXPECT_EQ(ProductState::modeFromName(" MULTIPITCH "), 2);
    EXPECT_FALSE(ProductState::modeFromName("multi"));
}

TEST(ComponentState, TakesTheFrameworksWrappingOff)
{
    // The chunk has a zero byte inside it, so its end cannot be found by looking for the first
    // zero.
    const std::vector<std::uint8_t> chunk{'c', 'h', 'u', 'n', 'k', 0, 1, 2};
    // The private trailer: 8 zero bytes, the private data, its size, the marker.
    juce::MemoryOutputStream withTrailer;
    withTrailer.write(chunk.data(), chunk.size());
    withTrailer.writeInt64(0);
    const std::string privateData = "private";
    withTrailer.write(privateData.data(), privateData.size());
    // The size counts the private data alone, 7 here. Going back from the end, 46 bytes less 15
    // for the marker, 8 for the size, 7 for the data and 8 for the zeros leave the 8 bytes of the
    // chunk.
    withTrailer.writeInt64(static_cast<juce::int64>(privateData.size()));
    withTrailer << "JUCEPrivateData";
    EXPECT_EQ(ComponentState::withoutFrameworkWrapping(withTrailer.getMemoryBlock()), chunk);

    // The VST2 compatible header and bank in front of it.
    juce::MemoryOutputStream vst2;
    // Four integers make a header of 16 bytes, so the bank starts at 16 and the wrapped state at
    // 16 + 160 = 176.
    vst2.writeIntBigEndian(juce::ByteOrder::bigEndianInt("VstW"));
    vst2.writeIntBigEndian(8);
    vst2.writeIntBigEndian(1);
    vst2.writeIntBigEndian(0);
    juce::MemoryBlock bank(160, true);
    std::memcpy(bank.getData(), "CcnK", 4);
    const auto size = static_cast<std::uint32_t>(withTrailer.getDataSize());
    // The last four bytes of the bank hold the length of what follows, high byte first: 46 gives
    // 0, 0, 0, 46. That length includes the private trailer, so both layers have to come off to
    // leave the chunk.
    auto* sizeField = static_cast<std::uint8_t*>(bank.getData()) + 156;
    sizeField[0] = static_cast<std::uint8_t>(size >> 24);
    sizeField[1] = static_cast<std::uint8_t>(size >> 16);
    sizeField[2] = static_cast<std::uint8_t>(size >> 8);
    sizeField[3] = static_cast<std::uint8_t>(size);
    vst2.write(bank.getData(), bank.getSize());
    vst2.write(withTrailer.getData(), withTrailer.getDataSize());
    EXPECT_EQ(ComponentState::withoutFrameworkWrapping(vst2.getMemoryBlock()), chunk);

    // No wrapping, and a marker whose size field lies: left as they are.
    EXPECT_EQ(ComponentState::withoutFrameworkWrapping(juce::MemoryBlock(chunk.data(), chunk.size())), chunk);
    // The size field claims 2^30 bytes where the whole block has 8 + 8 + 15 = 31. Going back that
    // far would lead to before the start of the data, so the marker is disregarded and all 31
    // bytes are kept.
    juce::MemoryOutputStream lying;
    lying.write(chunk.data(), chunk.size());
    lying.writeInt64(1 << 30);
    lying << "JUCEPrivateData";
    const auto kept = ComponentState::withoutFrameworkWrapping(lying.getMemoryBlock());
    EXPECT_EQ(kept.size(), lying.getDataSize());
}

// The message is a fragment of the error text, enough to tell one reason for refusal from another.
// Failures are recorded without stopping, so the caller goes on to its next file.
void expectPresetRefused(const juce::File& file, const std::string& message)
{
    try
    {
        PresetFile::readChunk(file, "BvTestPlugin");
        ADD_FAILURE() << "read " << file.getFullPathName();
    }
    catch (const HostError& error)
    {
        EXPECT_EQ(error.getKind(), HostError::Kind::failure);
        EXPECT_NE(std::string(error.what()).find(message), std::string::npos) << error.what();
    }
}

TEST(PresetFile, ReadsThePayloadOfTheirOwnPresetsOnly)
{
    test::TemporaryFolder folder;
    const auto chunk = productChunk(1, 6);
    const auto good = folder.file("good.bvp");
    // Built from iterators, so zero bytes inside the chunk are kept; a C string would end at the
    // first one.
    const auto payload = std::string(chunk.begin(), chunk.end());
    const auto goodBytes = core::io::checksummedFile::compose("BvTestPlugin", payload);
    good.replaceWithData(goodBytes.data(), goodBytes.size());
    EXPECT_EQ(PresetFile::readChunk(good, "BvTestPlugin"), chunk);

    const auto foreign = folder.file("settings.bvp");
    // The payload is the valid one used above. Only the name given to compose differs, so that
    // name has to cause the refusal.
    const auto settings = core::io::checksummedFile::compose("BVProperties", payload);
    foreign.replaceWithData(settings.data(), settings.size());
    expectPresetRefused(foreign, "is not a preset file of BvTestPlugin");

    auto damagedBytes = core::io::checksummedFile::compose("BvTestPlugin", payload);
    // XOR with 0x40 flips one bit whatever the byte was, so the content is sure to change while
    // the length stays the same.
    damagedBytes[damagedBytes.size() - 10] ^= 0x40;
    const auto damaged = folder.file("damaged.bvp");
    damaged.replaceWithData(damagedBytes.data(), damagedBytes.size());
    expectPresetRefused(damaged, "is damaged");

    const auto noPreset = folder.file("empty.bvp");
    // This file is intact and carries the right plug-in name, but its root node has no preset
    // child.
    const auto emptyNode = SerializedNode().toString();
    const auto emptyBytes = core::io::checksummedFile::compose("BvTestPlugin", emptyNode);
    noPreset.replaceWithData(emptyBytes.data(), emptyBytes.size());
    expectPresetRefused(noPreset, "holds no preset");

    const auto text = folder.file("text.bvp");
    text.replaceWithText("hello");
    expectPresetRefused(text, "as a preset file of BvTestPlugin");
    expectPresetRefused(folder.file("missing.bvp"), "no preset file at");

    // Neither is waited on nor read whole: a pipe with no writer and a file past any preset's size.
    const auto pipe = folder.file("pipe.bvp");
    // Opening a pipe for reading normally blocks until a writer opens it, so the kind of file has
    // to be looked at first; otherwise this test would hang.
    ASSERT_EQ(mkfifo(pipe.getFullPathName().toRawUTF8(), 0600), 0);
    expectPresetRefused(pipe, "is not a regular file");
    const auto huge = folder.file("huge.bvp");
    huge.replaceWithData(goodBytes.data(), goodBytes.size());
    // truncate extends the file to 512 MiB without writing that much data, and the beginning is
    // still a valid preset. The size has to cause the refusal.
    ASSERT_EQ(truncate(huge.getFullPathName().toRawUTF8(), 512 * 1024 * 1024), 0);
    expectPresetRefused(huge, "is larger than a preset file of BvTestPlugin can be");
}

TEST(PresetFile, WritesAStateAsThePresetFileOfItsBytes)
{
    test::TemporaryFolder folder;
    const auto chunk = productChunk(2, 9);
    const auto written = folder.file("saved.bvp");
    // An old file in the way is replaced.
    written.replaceWithText("old");
    PresetFile::writeChunk(written, "BvTestPlugin", chunk);
    juce::MemoryBlock bytes;
    ASSERT_TRUE(written.loadFileAsData(bytes));
    // The file must equal, byte for byte, what compose gives for the same chunk, so nothing of the
    // old text can remain.
    const auto expected = core::io::checksummedFile::compose("BvTestPlugin", std::string(chunk.begin(), chunk.end()));
    EXPECT_EQ(std::string(static_cast<const char*>(bytes.getData()), bytes.getSize()),
              std::string(expected.begin(), expected.end()));

    // Bytes that form no node are refused, and the refusal leaves no file behind.
    const std::vector<std::uint8_t> notANode{1, 2, 3};
    EXPECT_THROW(PresetFile::writeChunk(folder.file("bad.bvp"), "BvTestPlugin", notANode), HostError);
    EXPECT_FALSE(folder.file("bad.bvp").exists());
}

// Each test gets a fixture of its own and so a newly loaded plug-in, which matters because these
// tests change its state.
class HostedTestPlugin : public testing::Test
{
protected:
    void SetUp() override
    {
        plugin = HostedPlugin::load(test::testPluginBundle(), 48000.0, 512);
        ASSERT_NE(plugin, nullptr);
    }

    std::unique_ptr<HostedPlugin> plugin;
};

TEST_F(HostedTestPlugin, ItsStateGoesOutAndBackThroughTheVst3Layer)
{
    auto& instance = plugin->getInstance();
    const auto chunk = ComponentState::read(instance);
    ASSERT_TRUE(chunk);
    auto state = ProductState::fromBytes(*chunk);
    ASSERT_TRUE(state);
    // Mode 0 and output format 2 are what the test plug-in starts with. The values written below
    // differ from both, so a write that had no effect would show.
    EXPECT_EQ(state->getInteger(ProductState::modeKey), 0);
    EXPECT_EQ(state->getInteger(ProductState::outputFormatKey), 2);

    state->setInteger(ProductState::modeKey, 1);
    state->setInteger(ProductState::outputFormatKey, 6);
    ComponentState::write(instance, state->toBytes());
    const auto back = ProductState::fromBytes(*ComponentState::read(instance));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getInteger(ProductState::modeKey), 1);
    EXPECT_EQ(back->getInteger(ProductState::outputFormatKey), 6);

    // Garbage leaves the plug-in working, with the state it had.
    ComponentState::write(instance, {0xff, 0xff, 0xff, 0xff, 0x01});
    // Mode 1 is the value written above and not the starting 0, so this tells a state that was
    // kept from one reset to its defaults.
    EXPECT_EQ(ProductState::fromBytes(*ComponentState::read(instance))->getInteger(ProductState::modeKey), 1);
}

TEST_F(HostedTestPlugin, ProductSettingsSetModeAndFormatsThroughTheState)
{
    auto& instance = plugin->getInstance();
    // A stereo input whose channels are fed from source channels 0 and 1, and a stereo output that
    // is no carrier.
    NegotiatedLayout layout{juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), {0, 1}, false};
    ProductSettings::Request request;
    request.mode = 2;
    request.outputFormat = FormatCatalogue::findOutputFormat("Binaural");
    // The request names a mode and an output format but no input format, so apply has to derive
    // that one from the layout's input bus.
    const auto outcome = ProductSettings::apply(instance, layout, request);
    EXPECT_TRUE(outcome.stateWritten);
    EXPECT_TRUE(outcome.productState);
    EXPECT_EQ(outcome.mode, 2);
    EXPECT_EQ(outcome.outputFormat, 6);
    // The stored input was mono; a stereo bus gets the speaker pair.
    EXPECT_EQ(outcome.inputFormat, 2);

    // Nothing asked, nothing written.
    EXPECT_FALSE(ProductSettings::apply(instance, layout, {}).stateWritten);
}

TEST_F(HostedTestPlugin, APresetFileBecomesThePluginsState)
{
    test::TemporaryFolder folder;
    const auto root = test::presetRoot(-12.0, 1, 0, 13);
    const auto file = folder.file("Loud.bvp");
    ASSERT_TRUE(root.writeToFile("BvTestPlugin", file.getFullPathName().toStdString()));

    auto& instance = plugin->getInstance();
    NegotiatedLayout layout{juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), {0}, false};
    ProductSettings::Request request;
    // Nothing but the preset is requested, so the mode 1 and output format 13 of the outcome come
    // from the file.
    request.preset = file;
    const auto outcome = ProductSettings::apply(instance, layout, request);
    EXPECT_TRUE(outcome.stateWritten);
    EXPECT_EQ(outcome.mode, 1);
    EXPECT_EQ(outcome.outputFormat, 13);
    // Parameter 0 is the gain. Its text shows that the plug-in has taken the preset's -12 dB over
    // into its parameters, not just that the state bytes were delivered.
    auto* gainParameter = instance.getParameters()[0];
    EXPECT_EQ(gainParameter->getText(gainParameter->getValue(), 100), "-12.0 dB");
}
} // namespace
} // namespace bv::host
