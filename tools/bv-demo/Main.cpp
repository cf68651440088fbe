// Serialises a few of the core value types into one node, prints the node's flat form as hex,
// parses that form back and prints what it read.
#include "ChecksummedFileDemo.h"

#include "bv/core/io/Serialization.h"
#include "bv/core/math/Vector3DType.h"
#include "bv/core/ui/Color.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace bv::core;

namespace
{
using Direction = math::Vector3DType<double>;

// Prints rows of an offset, up to 16 byte values and the same bytes as text. For 20 bytes there
// are two rows, at 00000000 and 00000010, the second with 4 bytes and 12 blanks. No bytes print
// nothing.
void printHex(const std::vector<std::uint8_t>& bytes)
{
    constexpr std::size_t bytesPerLine = 16;
    for (std::size_t offset = 0; offset < bytes.size(); offset += bytesPerLine)
    {
        std::printf("%08zx ", offset);
        std::string text;
        // Runs over the full row even past the end of the data: each missing byte prints three
        // blanks, the width of a space and two digits, which keeps the text column aligned.
        for (std::size_t i = offset; i < offset + bytesPerLine; ++i)
        {
            if (i < bytes.size())
            {
                std::printf(" %02x", bytes[i]);
                // Only printable ASCII is shown as itself; control bytes, 0x7f and everything
                // above become a dot, so the row can't be broken by a newline in the data.
                text += bytes[i] >= 0x20 && bytes[i] < 0x7f ? static_cast<char>(bytes[i]) : '.';
            }
            else
                std::printf("   ");
        }
        std::printf("  |%s|\n", text.c_str());
    }
}

void printDirection(const char* label, const Direction& direction)
{
    // The spherical form is derived from x, y and z at the time of printing, so a wrong coordinate
    // after reading shows in both halves of the line.
    const auto spherical = direction.toSpherical();
    std::printf("  %-10s (%g, %g, %g)  radius %g, azimuth %g rad, elevation %g rad\n", label, direction.x, direction.y,
                direction.z, spherical.radius, spherical.azimuth, spherical.elevation);
}
// One object stored as a child; a missing or damaged child marks the node it was read from.
void readObject(io::SerializedNode& node, const io::SerializationContext& context, io::Serializable& object,
                const char* name)
{
    const auto child = node.readChild(name, 0);
    if (child == nullptr)
    {
        node.setError();
        return;
    }
    object.deserialize(context, *child);
    // The error flag of the child is separate from that of its parent. Copying it up lets main ask
    // the top node alone whether an object failed to read.
    if (child->hasError())
        node.setError();
}

// The writing side of readObject.
void writeObject(io::SerializedNode& node, const io::SerializationContext& context, const io::Serializable& object,
                 const char* name)
{
    // The object writes into a node of its own, so its entry names can't clash with those of the
    // parent. Ownership then moves to the parent, and child is empty afterwards.
    auto child = std::make_unique<io::SerializedNode>();
    object.serialize(context, *child);
    node.writeChild(std::move(child), name, 0);
}
} // namespace

int main()
{
    const io::SerializationContext context;

    const Direction front(0.0, 1.0, 0.0);
    const ui::Color accent = ui::Color::fromBytes(255, 128, 0, 1.0);
    // The two speakers stand 30 degrees to either side of front: x is the sine, 0.5, and y the
    // cosine, about 0.866. Their length is 1, since 0.25 + 0.75 = 1.
    const double cos30 = std::sqrt(3.0) / 2.0;
    const std::vector<Direction> speakers = {{-0.5, cos30, 0.0}, {0.5, cos30, 0.0}};
    const std::vector<bool> mutes = {false, true, false};

    io::SerializedNode node;
    node.setVersion(1);
    node.writeString("name", 0, "Velmora demo");
    io::writeValue(node, 0.75, "gain");
    io::writeOptional(node, std::optional<std::int64_t>(42), "slot");
    io::writeBoolVector(node, mutes, "mutes");
    writeObject(node, context, front, "front");
    writeObject(node, context, accent, "accent");
    io::writeObjectVector(node, context, speakers, "speakers");

    const auto flat = node.toByteVector();
    std::printf("Flat form: %zu bytes, %zu entries\n", flat.size(), node.getEntries().size());
    printHex(flat);

    // From here on only the flat bytes are used; the node written above plays no part in the
    // reading.
    auto read = io::SerializedNode::fromByteVector(flat);
    std::string name;
    // The targets start out different from what was written, 0.0 against 0.75 for gain, so a value
    // that was not read stands out in the printout.
    double gain = 0.0;
    std::optional<std::int64_t> slot;
    std::vector<bool> readMutes;
    Direction readFront;
    ui::Color readAccent;
    std::vector<Direction> readSpeakers;
    // Each read uses the name its value was written under; a name changed on one side has to
    // change on the other.
    read.readString(name, "name", 0);
    io::readValue(read, gain, "gain");
    io::readOptional(read, slot, "slot");
    io::readBoolVector(read, readMutes, "mutes");
    readObject(read, context, readFront, "front");
    readObject(read, context, readAccent, "accent");
    io::readObjectVector(read, context, readSpeakers, "speakers");

    std::printf("\nRead back (version %llu, %s):\n", static_cast<unsigned long long>(read.getVersion()),
                read.hasError() ? "with errors" : "no errors");
    std::printf("  %-10s \"%s\"\n", "name", name.c_str());
    std::printf("  %-10s %g\n", "gain", gain);
    if (slot)
        std::printf("  %-10s %lld\n", "slot", static_cast<long long>(*slot));
    else
        std::printf("  %-10s (none)\n", "slot");
    std::printf("  %-10s", "mutes");
    for (const bool mute : readMutes)
        std::printf(" %s", mute ? "on" : "off");
    std::printf("\n");
    printDirection("front", readFront);
    std::printf("  %-10s r %g, g %g, b %g, a %g (ARGB 0x%08llx)\n", "accent", readAccent.r, readAccent.g, readAccent.b,
                readAccent.a, static_cast<unsigned long long>(readAccent.toARGB()));
    // The temporary label string lives until the call ends, so its c_str() is valid throughout
    // printDirection.
    for (std::size_t i = 0; i < readSpeakers.size(); ++i)
        printDirection(("speaker " + std::to_string(i)).c_str(), readSpeakers[i]);

    // Compares the bytes of the parsed node with those it was parsed from. The decoded variables
    // are not compared, only printed above. The error flag is asked after the reads so that a
    // failure in readObject counts too.
    const bool same = read.toByteVector() == flat && !read.hasError();
    std::printf("\nRound trip %s\n", same ? "identical" : "DIFFERS");
    // Stored before the exit status is formed, so the file demo runs even when the round trip
    // differs.
    const bool filesOk = runChecksummedFileDemo();
    return same && filesOk ? 0 : 1;
}
