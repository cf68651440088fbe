// Writes a node to a checksummed file in a temporary folder, reads it back, and shows the status
// the reader gives for the good file, a copy with one payload byte changed and a file of another
// header.
#include "ChecksummedFileDemo.h"

#include "bv/core/io/ChecksummedFile.h"
#include "bv/core/io/Serialization.h"
#include "bv/core/io/SerializedNode.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

using namespace bv::core::io;

namespace
{
// Both the writing and the reading side take this text, so the good and damaged files pass the
// header check and the foreign one, written under another header, does not.
constexpr std::string_view header = "BVProperties";

bool report(const char* label, const std::string& path)
{
    // Filled in by readFromFile and printed whether or not a node came back; the result of report
    // depends on the node alone.
    SerializedFileStatus status = 0;
    const auto node = SerializedNode::readFromFile(path, header, status);
    std::printf("  %-8s %s: status %d (%s)\n", label, node ? "read" : "refused", static_cast<int>(status),
                node ? "read in full" : describeFileStatus(status, "a settings file").c_str());
    return node.has_value();
}
} // namespace

bool runChecksummedFileDemo()
{
    // mkdtemp needs the six trailing X and overwrites them in place, so after the call folder
    // holds the name of the directory it made.
    std::string folder = (std::filesystem::temp_directory_path() / "bv-demo-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr)
        return false;
    const auto good = folder + "/good.settings";
    const auto damaged = folder + "/damaged.settings";
    const auto foreign = folder + "/foreign.bvp";

    SerializedNode node;
    node.setVersion(1);
    node.writeString("name", 0, "Velmora demo");
    writeValue(node, 1.5, "default_zoom");
    bool ok = node.writeToFile(header, good) && node.writeToFile("Velmora", foreign);

    std::ifstream goodStream(good, std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(goodStream), {});
    std::printf("\nChecksummed file: %zu bytes under the header \"%.*s\"\n", bytes.size(),
                static_cast<int>(header.size()), header.data());
    // Flipping the lowest bit changes the last byte without changing the length, as 0x40 would
    // become 0x41. The check is needed because back() on an empty string is undefined.
    if (!bytes.empty())
        bytes.back() = static_cast<char>(bytes.back() ^ 0x01);
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // report opens it.
    std::ofstream(damaged, std::ios::binary) << bytes;

    // report stands left of && so that all three lines are printed even after an earlier failure.
    ok = report("good", good) && ok;
    ok = !report("damaged", damaged) && ok;
    ok = !report("foreign", foreign) && ok;

    std::error_code ignored;
    // The error_code overload doesn't throw for a file system error, and a folder that can't be
    // removed leaves the result as it is.
    std::filesystem::remove_all(folder, ignored);
    return ok;
}
