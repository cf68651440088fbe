/*
 * Checks what a settings store reads from and writes to its file, from both sides: through the
 * store alone, and against entries built or inspected by hand with SerializedNode. Constructing a
 * store already loads the file, so each test puts the file in place first and then looks at the
 * values. The binary form is written under the header "BVProperties"; an older XML form is taken
 * over at construction and becomes binary with the next save. Every test that touches the disk
 * works in a temporary folder of its own, so no test depends on another.
 */
#include "FilesTestSupport.h"

#include "bv/core/files/AppPaths.h"
#include "bv/core/io/ChecksummedFile.h"
#include "bv/core/io/Serialization.h"
#include "bv/core/io/SerializedNode.h"
#include "bv/core/io/SettingsStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using bv::core::io::SerializedNode;
using bv::core::io::SettingsStore;
using bv::core::io::SettingsValue;
using bv::core::testing::TemporaryFolder;
using bv::core::testing::writeWholeFile;

namespace
{
// One value the way the settings file stores it.
void appendValue(SerializedNode& root, std::uint64_t index, const std::string& key, char tag, double number)
{
    // The three entries belong together only through their shared index. The number is written as
    // a double whatever the tag says, so a tag of another kind gives an entry whose type and data
    // disagree.
    root.writeString("key", index, key);
    bv::core::io::writeValue(root, tag, "type", index);
    bv::core::io::writeValue(root, number, "value", index);
}

// Gives each entry as name@index in the order the node holds them, for example "key@1", so that
// one comparison covers names, indices and order.
std::vector<std::string> entryNames(const SerializedNode& node)
{
    std::vector<std::string> names;
    for (const auto& entry : node.getEntries())
        names.push_back(entry.getName() + "@" + std::to_string(entry.getIndex()));
    return names;
}
} // namespace

TEST(SettingsStore, RoundTripOfAllFourKinds)
{
    TemporaryFolder folder;
    // The test makes neither subfolder, so the save has to create them.
    const auto path = folder / "Brevant/Velmora/Velmora.settings";
    {
        SettingsStore store(path);
        EXPECT_TRUE(store.values.empty());
        store.values["vu_order"] = true;
        // Needs more than 32 bits, so a value cut to an int on the way would not compare equal.
        store.values["count"] = std::int64_t(-1234567890123);
        store.values["default_zoom"] = 1.5;
        store.values["name"] = std::string("Gro\xC3\x9F Saal");
        // An empty string has to come back as a key that is present; the size check of 5 below
        // would catch it being dropped.
        store.values["empty"] = std::string();
        ASSERT_TRUE(store.save());
        EXPECT_FALSE(store.isDirty());
    }
    // The first store is gone by now, so these values can only come from the file.
    const SettingsStore loaded(path);
    ASSERT_EQ(loaded.values.size(), 5u);
    EXPECT_EQ(loaded.values.at("vu_order"), SettingsValue(true));
    EXPECT_EQ(loaded.values.at("count"), SettingsValue(std::int64_t(-1234567890123)));
    EXPECT_EQ(loaded.values.at("default_zoom"), SettingsValue(1.5));
    EXPECT_EQ(loaded.values.at("name"), SettingsValue(std::string("Gro\xC3\x9F Saal")));
    EXPECT_EQ(loaded.values.at("empty"), SettingsValue(std::string()));
    EXPECT_FALSE(loaded.isDirty());
}

TEST(SettingsStore, SavedRootNodeLayout)
{
    TemporaryFolder folder;
    const auto path = folder / "Velmora.settings";
    SettingsStore store(path);
    store.values["default_zoom"] = 1.5;
    ASSERT_TRUE(store.save());
    // The second save has to write the whole set anew: the count becomes 2 and no entry of the
    // first save is left over.
    store.values["vu_order"] = true;
    ASSERT_TRUE(store.save());

    auto root = bv::core::io::readFromFileQuiet(path, "BVProperties");
    ASSERT_TRUE(root.has_value());
    const auto names = entryNames(*root);
    // Two entries for the whole file (version and count) and three for each value: 2 + 2 * 3 = 8.
    ASSERT_EQ(names.size(), 8u);
    // Entries are expected by index first and by name within an index, which is why the version
    // and the count, both at index 0, come before the first key.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 5),
              (std::vector<std::string>{"000_version@0", "count@0", "key@0", "type@0", "value@0"}));
    EXPECT_EQ(std::vector<std::string>(names.begin() + 5, names.end()),
              (std::vector<std::string>{"key@1", "type@1", "value@1"}));
    std::uint64_t count = 0;
    EXPECT_TRUE(bv::core::io::readValue(*root, count, "count"));
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(root->getVersion(), 1u);
    // The tags and sizes of the two values, whichever order the map gave them.
    for (std::uint64_t i = 0; i < 2; ++i)
    {
        std::string key;
        root->readString(key, "key", i);
        char tag = 0;
        ASSERT_TRUE(bv::core::io::readValue(*root, tag, "type", i));
        if (key == "default_zoom")
        {
            EXPECT_EQ(tag, 'd');
            double zoom = 0.0;
            // The result of read is the number of bytes it delivered: 8 for a double here, 1 for
            // the flag below.
            EXPECT_EQ(root->read(&zoom, "value", i, 8), 8);
            EXPECT_EQ(zoom, 1.5);
        }
        else
        {
            EXPECT_EQ(key, "vu_order");
            EXPECT_EQ(tag, 'b');
            std::uint8_t flag = 0;
            EXPECT_EQ(root->read(&flag, "value", i, 1), 1);
            EXPECT_EQ(flag, 1);
        }
    }
}

TEST(SettingsStore, UnknownTypeIsSkippedAndADamagedEntryEndsTheLoad)
{
    TemporaryFolder folder;
    const auto path = folder / "Velmora.settings";
    SerializedNode root;
    root.setVersion(1);
    bv::core::io::writeValue(root, std::uint64_t(5), "count");
    appendValue(root, 0, "a", 'd', 1.0);
    // No kind has the tag 'x'. The entry is dropped, but the load goes on to index 2.
    appendValue(root, 1, "b", 'x', 2.0);
    appendValue(root, 2, "c", 'd', 3.0);
    // Value 3 has one byte where a double needs eight: stored as 0.0, and nothing after it is read.
    root.writeString("key", 3, "d");
    bv::core::io::writeValue(root, 'd', "type", 3);
    bv::core::io::writeValue(root, true, "value", 3);
    // Well formed in itself, so its absence below shows that the load stopped at index 3.
    appendValue(root, 4, "e", 'd', 5.0);
    ASSERT_TRUE(root.writeToFile("BVProperties", path));

    SettingsStore store(path);
    // Ending early still counts as a successful load: the values read up to then are kept.
    EXPECT_TRUE(store.load());
    EXPECT_EQ(store.values.size(), 3u);
    EXPECT_EQ(store.values.at("a"), SettingsValue(1.0));
    EXPECT_EQ(store.values.count("b"), 0u);
    EXPECT_EQ(store.values.at("c"), SettingsValue(3.0));
    EXPECT_EQ(store.values.at("d"), SettingsValue(0.0));
    EXPECT_EQ(store.values.count("e"), 0u);
}

TEST(SettingsStore, RepeatedKeyKeepsTheLaterValueAndAHugeCountIsHarmless)
{
    TemporaryFolder folder;
    const auto path = folder / "Velmora.settings";
    SerializedNode root;
    root.setVersion(1);
    // Claims 2^62 values where two follow. The load has to end at the first missing entry and must
    // not reserve room or loop by this number.
    bv::core::io::writeValue(root, std::uint64_t(1) << 62, "count");
    appendValue(root, 0, "zoom", 'd', 1.0);
    appendValue(root, 1, "zoom", 'd', 2.0);
    ASSERT_TRUE(root.writeToFile("BVProperties", path));

    const SettingsStore store(path);
    ASSERT_EQ(store.values.size(), 1u);
    EXPECT_EQ(store.values.at("zoom"), SettingsValue(2.0));
}

TEST(SettingsStore, ForeignDamagedOrMissingFileLeavesTheStoreEmpty)
{
    TemporaryFolder folder;
    const auto path = folder / "Velmora.settings";
    SettingsStore missing(path);
    EXPECT_FALSE(missing.load());
    EXPECT_TRUE(missing.values.empty());

    SerializedNode root;
    appendValue(root, 0, "a", 'd', 1.0);
    // A readable node under another header: the header alone is enough for the load to refuse it.
    ASSERT_TRUE(root.writeToFile("Velmora", path));
    SettingsStore foreign(path);
    EXPECT_FALSE(foreign.load());
    EXPECT_TRUE(foreign.values.empty());

    // The right header with its terminating zero, so the refusal has to come from the bytes after
    // it. The zero is appended as a char because a C string would end there.
    writeWholeFile(path, std::string("BVProperties") + '\0' + std::string(200, '\xFF'));
    SettingsStore damaged(path);
    EXPECT_TRUE(damaged.values.empty());

    // A failed load keeps what the store held.
    damaged.values["kept"] = true;
    EXPECT_FALSE(damaged.load());
    EXPECT_EQ(damaged.values.at("kept"), SettingsValue(true));
}

TEST(SettingsStore, ImportsTheOlderXmlForm)
{
    TemporaryFolder folder;
    const auto path = folder / "Velmora.settings";
    writeWholeFile(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<PROPERTIES>\n"
                         "  <VALUE name=\"default_zoom\" val=\"1.25\"/>\n"
                         "  <VALUE name=\"a\" val=\"1\"/>\n"
                         "  <VALUE name=\"a\" val=\"2\"/>\n"
                         "  <VALUE val=\"no name\"/>\n"
                         "  <VALUE name=\"no value\"/>\n"
                         "  <OTHER name=\"ignored\" val=\"x\"/>\n"
                         "</PROPERTIES>\n");
    SettingsStore store(path);
    // Values taken from XML count as unsaved, so that the next save rewrites the file although no
    // value was changed.
    EXPECT_TRUE(store.isDirty());
    // Three of the six elements give a key: the repeated "a" counts once, and the one without a
    // name and the one that is no VALUE are dropped.
    ASSERT_EQ(store.values.size(), 3u);
    // XML values stay text: "1.25" arrives as a string, not as a double.
    EXPECT_EQ(store.values.at("default_zoom"), SettingsValue(std::string("1.25")));
    // The first of two equal names wins here, the reverse of the binary form, where the later one
    // does.
    EXPECT_EQ(store.values.at("a"), SettingsValue(std::string("1")));
    // A missing val attribute gives an empty string, while a missing name drops the element.
    EXPECT_EQ(store.values.at("no value"), SettingsValue(std::string()));

    // Saving turns it into the current form.
    ASSERT_TRUE(store.save());
    EXPECT_FALSE(store.isDirty());
    EXPECT_TRUE(bv::core::io::readFromFileQuiet(path, "BVProperties").has_value());
    EXPECT_EQ(SettingsStore(path).values.at("a"), SettingsValue(std::string("1")));
}

TEST(SettingsStore, XmlImportRefusesOtherDocumentsAndExpandsNoEntities)
{
    TemporaryFolder folder;
    const auto path = folder / "legacy.xml";
    writeWholeFile(path, "<SETTINGS><VALUE name=\"a\" val=\"1\"/></SETTINGS>");
    EXPECT_FALSE(SettingsStore::importLegacyXml(path).has_value());
    // Cut off inside a tag: nothing is imported, not even the attributes that were complete.
    writeWholeFile(path, "<PROPERTIES><VALUE name=\"a\" val=\"1\"");
    EXPECT_FALSE(SettingsStore::importLegacyXml(path).has_value());
    EXPECT_FALSE(SettingsStore::importLegacyXml(folder / "missing.xml").has_value());

    // Expanded, b would be ten times ten letters and secret the contents of another file. Both
    // references have to stay in the value as the plain text they were written as.
    writeWholeFile(path, "<?xml version=\"1.0\"?>\n"
                         "<!DOCTYPE PROPERTIES [<!ENTITY secret SYSTEM \"file:///etc/passwd\">"
                         "<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>\n"
                         "<PROPERTIES><VALUE name=\"x\" val=\"&secret;&b;\"/></PROPERTIES>");
    const auto imported = SettingsStore::importLegacyXml(path);
    ASSERT_TRUE(imported.has_value());
    EXPECT_EQ(imported->at("x"), SettingsValue(std::string("&secret;&b;")));

    writeWholeFile(path, "<PROPERTIES/>");
    // An empty root element is a valid import without values, unlike the refusals above, which
    // return no map at all.
    const auto empty = SettingsStore::importLegacyXml(path);
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
}

TEST(SettingsStore, FailedSaveKeepsTheStoreDirty)
{
    TemporaryFolder folder;
    const auto path = folder / "Velmora.settings";
    writeWholeFile(path, "<PROPERTIES><VALUE name=\"a\" val=\"1\"/></PROPERTIES>");
    SettingsStore store(path);
    // The import makes the store dirty without a change to its values, which gives the save below
    // something to write.
    ASSERT_TRUE(store.isDirty());
    // A folder where the file has to go.
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    EXPECT_FALSE(store.save());
    // Staying dirty is what lets a later save try again.
    EXPECT_TRUE(store.isDirty());

    // A regular file stands where a parent folder is needed, so "sub" cannot be created under it.
    writeWholeFile(folder / "blocker", "x");
    SettingsStore blocked(folder / "blocker/sub/Velmora.settings");
    blocked.values["a"] = true;
    EXPECT_FALSE(blocked.save());
}

TEST(SettingsFile, SanitizedNameInTheUserDataFolder)
{
    using bv::core::io::sanitizeFileName;
    // Each character that is not allowed becomes one dash, so the length stays the same; dots are
    // kept.
    EXPECT_EQ(sanitizeFileName("My:Plug/in?.settings"), "My-Plug-in-.settings");
    EXPECT_EQ(sanitizeFileName("a\\b*c<d>e|f\"g"), "a-b-c-d-e-f-g");
    EXPECT_EQ(sanitizeFileName("Velmora.settings"), "Velmora.settings");
    // With the slash replaced, the name can no longer lead out of the folder it is joined to.
    EXPECT_EQ(sanitizeFileName("../x"), "..-x");

    bv::core::files::AppPaths paths;
    paths.userDataFolder = "/home/u/.config/Brevant/Velmora";
    EXPECT_EQ(bv::core::io::getSettingsFile(paths, "Velmora.settings"),
              "/home/u/.config/Brevant/Velmora/Velmora.settings");
    // An empty name is no error: the result is the folder with its trailing slash.
    EXPECT_EQ(bv::core::io::getSettingsFile(paths, ""), "/home/u/.config/Brevant/Velmora/");
}
