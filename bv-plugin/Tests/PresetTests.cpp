/*
 * Checks the preset's stored form from the inside out: default values, the serialized node, the
 * path rules and finally the files. Most of the round trips start from one sample preset, which is
 * turned into bytes or a file, read back into a fresh Preset and compared. The failure tests
 * damage a single entry or byte and check both that reading is refused and what the target holds
 * afterwards. Tests that use paths first put a ScopedApplicationFolders in place, because the
 * preset folder is derived from the application folders.
 */
#include "PresetTestSupport.h"

#include "bv/core/io/ChecksummedFile.h"
#include "bv/core/io/Serialization.h"
#include "bv/core/io/SerializationContext.h"
#include "bv/core/io/SerializedNode.h"
#include "bv/plugin/wrapper/Preset.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

using namespace bv::plugin::wrapper;
using bv::core::io::SerializedNode;
using bv::plugin::audio::render::RenderFormat;

namespace
{
const bv::core::io::SerializationContext context;

// Every field differs from its value after construction, so a field that is not stored or not read
// shows up in a comparison. The zoom and the gain are exact in binary, which allows comparing with
// plain equality.
Preset samplePreset()
{
    Preset preset;
    preset.name = "Live/Pad.bvp";
    preset.factory = true;
    preset.bypass = true;
    preset.zoom = 1.5;
    preset.gain = -6.25;
    preset.inputFormat = RenderFormat::M5_1;
    preset.outputFormat = RenderFormat::AmbisonicsThirdOrder;
    return preset;
}

SerializedNode serialized(const Preset& preset)
{
    SerializedNode node;
    preset.serialize(context, node);
    return node;
}

// The node with the first entry of the key holding other bytes.
template <typename Value> SerializedNode withEntry(const SerializedNode& node, std::string_view key, Value value)
{
    SerializedNode changed;
    for (const auto& entry : node.getEntries())
    {
        if (entry.matches(key, 0))
            bv::core::io::writeValue(changed, value, key);
        else
            changed.write(entry.getData().data(), entry.getDataSize(), entry.getName(), entry.getIndex());
    }
    return changed;
}

std::string fileText(const std::filesystem::path& path)
{
    return path.generic_string();
}
} // namespace

TEST(Preset, ConstructionValuesAndDefaults)
{
    Preset preset;
    EXPECT_EQ(preset.name, "");
    EXPECT_FALSE(preset.factory);
    EXPECT_FALSE(preset.bypass);
    EXPECT_EQ(preset.zoom, 1.0);
    EXPECT_EQ(preset.gain, 0.0);
    EXPECT_EQ(preset.inputFormat, RenderFormat::Mono);
    EXPECT_EQ(preset.outputFormat, RenderFormat::StereoVBAP);

    Preset changed = samplePreset();
    changed.resetToDefaults();
    // The name and the factory mark say which preset this is, not how it sounds, so a reset keeps
    // them.
    EXPECT_EQ(changed.name, "Live/Pad.bvp");
    EXPECT_TRUE(changed.factory);
    EXPECT_FALSE(changed.bypass);
    EXPECT_EQ(changed.zoom, 1.0);
    EXPECT_EQ(changed.gain, 0.0);
    // The formats are stored as integers, so these numbers belong to the file form: renumbering
    // the enum would change the meaning of saved presets.
    EXPECT_EQ(static_cast<int>(changed.inputFormat), 0);
    EXPECT_EQ(static_cast<int>(changed.outputFormat), 2);
}

TEST(Preset, ByteFormRoundTrips)
{
    const Preset original = samplePreset();
    const auto bytes = original.toBytes();

    const auto root = SerializedNode::fromByteVector(bytes);
    ASSERT_EQ(root.getEntries().size(), 1u);
    EXPECT_EQ(root.getEntries()[0].getName(), "preset");
    // The version belongs to the child node, where it is the first entry; the root only wraps the
    // child.
    EXPECT_FALSE(root.hasEntry("000_version"));
    auto child = root.readChild("preset", 0);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->getVersion(), 1u);
    EXPECT_EQ(child->getEntries()[0].getName(), "000_version");

    Preset read;
    read.deserialize(context, *child);
    EXPECT_FALSE(child->hasError());
    bv::plugin::testing::expectSameBase(read, original);
}

TEST(Preset, OutOfRangeValuesAreFailedKeys)
{
    const SerializedNode good = serialized(samplePreset());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // One row of the table: isDouble tells which of the two values replaces the entry, and the
    // other is ignored.
    struct Case
    {
        const char* key;
        double doubleValue;
        std::int64_t integerValue;
        bool isDouble;
    };
    // The values lie just outside the allowed ranges or are not finite. A NaN fails every
    // comparison, so a check that only asks whether a value is below the minimum or above the
    // maximum would let it through. The low 32 bits of 1 << 40 are all zero, so narrowing it
    // before the check would turn it into 0, a valid format.
    const Case cases[] = {
        {"zoom", 0.2, 0, true},          {"zoom", 4.5, 0, true},
        {"zoom", nan, 0, true},          {"gain", 12.5, 0, true},
        {"gain", -infinity, 0, true},    {"gain", nan, 0, true},
        {"input_format", 0, 42, false},  {"input_format", 0, -1, false},
        {"output_format", 0, 42, false}, {"output_format", 0, 1ll << 40, false},
    };
    for (const auto& c : cases)
    {
        SerializedNode damaged =
            c.isDouble ? withEntry(good, c.key, c.doubleValue) : withEntry(good, c.key, c.integerValue);
        Preset read;
        read.deserialize(context, damaged);
        EXPECT_TRUE(damaged.hasError()) << c.key;
        // The failed key and every key after it keep their values.
        EXPECT_EQ(read.outputFormat, RenderFormat::StereoVBAP) << c.key;
        EXPECT_TRUE(std::isfinite(read.zoom) && read.zoom >= 0.25 && read.zoom <= 4.0) << c.key;
        EXPECT_TRUE(std::isfinite(read.gain) && read.gain >= -200.0 && read.gain <= 12.0) << c.key;
    }

    // The fields read before the failure stay read.
    SerializedNode lateFailure = withEntry(good, "output_format", std::int64_t{42});
    Preset read;
    read.deserialize(context, lateFailure);
    EXPECT_EQ(read.zoom, 1.5);
    EXPECT_EQ(read.inputFormat, RenderFormat::M5_1);
    EXPECT_EQ(read.outputFormat, RenderFormat::StereoVBAP);

    // A wrongly sized key fails as well.
    SerializedNode wrongSize = withEntry(good, "bypass", std::int64_t{1});
    Preset other;
    other.deserialize(context, wrongSize);
    EXPECT_TRUE(wrongSize.hasError());
    EXPECT_FALSE(other.bypass);
}

TEST(Preset, FolderNamesAndPresetNames)
{
    const bv::plugin::testing::ScopedApplicationFolders folders;
    // These folders do not exist on disk; the functions tested here build and split texts.
    const std::string presets = folders / "Maker/Product/Presets";
    EXPECT_EQ(getUserPresetsFolder(), presets);
    EXPECT_EQ(getFactoryPresetsFolder(), folders / "Common/Maker/Product/Presets");
    EXPECT_EQ(getDefaultPresetFile(), presets + "/Default.bvp");
    EXPECT_EQ(getPresetPath("Live/Pad.bvp"), presets + "/Live/Pad.bvp");

    struct NameCase
    {
        std::string path;
        std::string name;
    };
    // Only the leading preset folder is removed, so a subfolder that is itself called Presets
    // stays in the name.
    const NameCase names[] = {
        {presets + "/My Sound.bvp", "My Sound.bvp"},
        {presets + "/Live/Pad.bvp", "Live/Pad.bvp"},
        {presets + "/Presets/Inner.bvp", "Presets/Inner.bvp"},
        // Not the text after the first "Presets": a file elsewhere is named by its file name.
        {folders / "Presets/Old/Presets/Elsewhere.bvp", "Elsewhere.bvp"},
        {"/tmp/Loose.bvp", "Loose.bvp"},
        {"", ""},
    };
    for (const auto& c : names)
        EXPECT_EQ(presetNameFromPath(c.path), c.name) << c.path;
}

TEST(Preset, NamesCannotLeaveThePresetFolder)
{
    const bv::plugin::testing::ScopedApplicationFolders folders;
    const std::string presets = getUserPresetsFolder();
    std::filesystem::create_directories(presets);
    std::filesystem::create_directories(folders / "Outside");
    // Escape/Evil.bvp looks harmless as text and leaves the folder only through this link, so the
    // check has to look at the disk. That is why the folders are really created.
    std::filesystem::create_directory_symlink(folders / "Outside", presets + "/Escape");

    for (const char* name :
         {"", "../Evil.bvp", "/etc/passwd", "Live/../../Evil.bvp", "./Default.bvp", "..", "Escape/Evil.bvp"})
        EXPECT_EQ(getPresetPath(name), "") << name;
    // The length is given because a plain literal would end at the zero byte and be read as just
    // "A". System calls stop there as well and would open a different file than the name says.
    EXPECT_EQ(getPresetPath(std::string_view("A\0b.bvp", 7)), "");

    // Before the application folders are known there is no preset folder at all.
    bv::core::files::AppPaths::instance().userDataFolder.clear();
    EXPECT_EQ(getUserPresetsFolder(), "");
    EXPECT_EQ(getPresetPath("Default.bvp"), "");
    EXPECT_EQ(getDefaultPresetFile(), "");
}

TEST(Preset, FilesCarryTheNameAndAreChecked)
{
    const bv::plugin::testing::ScopedApplicationFolders folders;
    const std::string path = getUserPresetsFolder() + "/My Sound.bvp";

    Preset preset = samplePreset();
    ASSERT_TRUE(preset.saveToFile(path, "Velmora"));
    // Saving also renames the object in memory: "Live/Pad.bvp" gives way to the name derived from
    // the path.
    EXPECT_EQ(preset.name, "My Sound.bvp");

    const auto bytes = readPresetFile(path, "Velmora");
    ASSERT_TRUE(bytes.has_value());
    auto child = SerializedNode::fromByteVector(*bytes).readChild("preset", 0);
    ASSERT_NE(child, nullptr);
    Preset read;
    read.deserialize(context, *child);
    EXPECT_FALSE(child->hasError());
    bv::plugin::testing::expectSameBase(read, preset);

    // The second argument has to be the same tag as in saving. With another one the file is
    // refused by its header, before its contents matter.
    EXPECT_FALSE(readPresetFile(path, "BVProperties").has_value());
    bv::core::io::SerializedFileStatus status = 0;
    EXPECT_FALSE(SerializedNode::readFromFile(path, "BVProperties", status).has_value());
    EXPECT_EQ(status, bv::core::io::fileHeaderMismatch);

    // One byte of the payload changed: the checksum refuses it.
    std::string file = bv::core::testing::readWholeFile(path);
    // Flipping the lowest bit changes the byte whatever its value and keeps the file's length, so
    // size and header still fit and the checksum alone can notice.
    file[file.size() - 12] = static_cast<char>(file[file.size() - 12] ^ 0x01);
    bv::core::testing::writeWholeFile(path, file);
    EXPECT_FALSE(readPresetFile(path, "Velmora").has_value());
    EXPECT_FALSE(SerializedNode::readFromFile(path, "Velmora", status).has_value());
    EXPECT_EQ(status, bv::core::io::fileChecksumMismatch);

    EXPECT_FALSE(readPresetFile(fileText(folders / "Missing.bvp"), "Velmora").has_value());
    // An empty path is what getPresetPath returns for a refused name, so such a name ends in a
    // failed save.
    EXPECT_FALSE(preset.saveToFile("", "Velmora"));
}

namespace preset_tests
{
// What no preset file can be: refused at once, before anything is read, with a reason for the user.
struct RefusedPreset
{
    const char* what;
    void (*make)(const std::string& path);
    const char* problemSays;
};

const RefusedPreset refusedPresets[] = {
    {"a named pipe", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
     "is not a regular file"},
    {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); }, "is not a regular file"},
    {"a huge sparse file",
     [](const std::string& path)
     {
         // The file begins with the right tag, so its size is the reason for the refusal. It is
         // stretched to 512 MiB without data being written, which takes hardly any disk space
         // where sparse files are supported.
         bv::core::testing::writeWholeFile(path, std::string("Velmora") + '\0');
         std::filesystem::resize_file(path, std::uintmax_t(512) << 20);
     },
     "is larger than a preset file of this plug-in can be"},
    {"a preset with one byte changed",
     [](const std::string& path)
     {
         Preset preset = samplePreset();
         ASSERT_TRUE(preset.saveToFile(path, "Velmora"));
         std::string file = bv::core::testing::readWholeFile(path);
         file[file.size() - 12] = static_cast<char>(file[file.size() - 12] ^ 0x01);
         bv::core::testing::writeWholeFile(path, file);
     },
     "is damaged (its checksum does not match)"},
};

TEST(Preset, WhatNoPresetFileCanBeIsRefusedAtOnceWithItsReason)
{
    const bv::plugin::testing::ScopedApplicationFolders folders;
    for (const auto& c : refusedPresets)
    {
        SCOPED_TRACE(c.what);
        const std::string path = getUserPresetsFolder() + "/Refused.bvp";
        // The folder has to exist before make runs, because neither mkfifo nor create_directory
        // creates missing parents.
        std::filesystem::create_directories(getUserPresetsFolder());
        c.make(path);
        std::string problem;
        EXPECT_FALSE(readPresetFile(path, "Velmora", problem).has_value());
        EXPECT_EQ(problem, "The preset " + path + " " + c.problemSays);
        // The cases share one path, so whatever was made there, file, pipe or folder, has to go
        // before the next one.
        std::filesystem::remove_all(path);
    }
    // A missing file is no problem to tell.
    std::string problem = "left over";
    EXPECT_FALSE(readPresetFile(getUserPresetsFolder() + "/Missing.bvp", "Velmora", problem).has_value());
    EXPECT_EQ(problem, "");
}
} // namespace preset_tests
