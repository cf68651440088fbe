#pragma once

#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bv::core::files
{
// The one separator every join of path pieces uses ("/" on Linux, "\" on Windows).
std::string_view pathSeparator();

// A file-system path built from UTF-8 text. Copies share one immutable wrapper around the
// framework's file object, so a Path is a cheap value that any thread may copy and read.
//
// An empty Path (default-constructed, built from empty text, or a refused child) names nothing:
// it does not exist, every test on it is false and every change to the file system fails.
class Path
{
public:
    // Flags of listChildren; they combine.
    static constexpr int listFiles = 1;
    static constexpr int listFolders = 2;
    static constexpr int skipHidden = 4;

    // Where installed programs keep their read-only data (factory presets) on this platform: on
    // Windows the program-files folder, whose "Common Files" holds it (getCommonFilesChild).
#ifdef _WIN32
    static constexpr std::string_view defaultCommonFilesFolder = "C:\\Program Files";
#else
    static constexpr std::string_view defaultCommonFilesFolder = "/usr/local/share";
#endif

    Path();
    // An absolute text is used as it is (normalised); a relative one is taken from the current
    // working folder.
    explicit Path(std::string_view utf8Text);
    Path(const Path&) = default;
    Path& operator=(const Path&) = default;
    Path(Path&&) noexcept = default;
    Path& operator=(Path&&) noexcept = default;
    ~Path();

    bool isEmpty() const;
    bool exists() const;
    bool isFile() const;
    bool isDirectory() const;

    // The text after the last separator; without the extension, the part from the last dot is
    // dropped unless that dot is the name's first character.
    std::string getFileName(bool withExtension = true) const;
    // From the last dot of the file name, dot included; empty when the name has no dot.
    std::string getExtension() const;

    // The entry called name inside this folder. The name may hold subfolders ("Live/Pad.bvp"), but it
    // comes from outside (preset names from a host state), so it may not leave the folder: an empty
    // or absolute name, a "." or ".." component or a NUL byte gives an empty Path. On Windows "\"
    // separates components as "/" does, and a ":" (a drive, a stream), a component that Windows
    // would shorten (a trailing dot or space) and a device name (CON, NUL, COM1, LPT1 ..., with or
    // without an extension) give an empty Path too.
    Path getChild(std::string_view name) const;
    // This path taken as the common data folder: its maker/product child (on Windows, its
    // "Common Files\maker\product" child).
    Path getCommonFilesChild(std::string_view maker, std::string_view product) const;
    // The folder holding this path; the root is its own parent.
    Path getParent() const;

    std::string toString() const;

    bool operator==(const Path& other) const;
    bool operator!=(const Path& other) const { return !(*this == other); }

    // Deletes a file (never a folder); true when it existed and is gone.
    bool deleteFile() const;
    // True when the folder is there afterwards; false when a file stands in its place.
    bool createDirectory() const;

    // Binary streams; when the file cannot be opened the stream is returned in the failed state.
    std::ofstream openForWriting() const;
    std::ifstream openForReading() const;

    // The direct children whose names match the wildcard, sorted by their path text so that every
    // listing of one folder comes out in the same order.
    std::vector<Path> listChildren(int flags, std::string_view wildcard) const;

    // The product's folder under defaultCommonFilesFolder.
    static Path getSharedDataFolder(std::string_view maker, std::string_view product);
    // "PublicMedia" beside the library that holds this code when that folder exists, else the
    // library's own folder.
    static Path getPublicMediaFolder();

    class Wrapper;

private:
    explicit Path(std::shared_ptr<const Wrapper> wrapper);

    std::shared_ptr<const Wrapper> wrapper;
};
} // namespace bv::core::files
