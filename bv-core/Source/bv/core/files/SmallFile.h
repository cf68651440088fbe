#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bv::core::files
{
// What readSmallFile found at a path.
enum class SmallFileCheck
{
    read,       // the whole file is in the bytes
    missing,    // nothing at the path
    unreadable, // there, but it could not be opened or read
    notRegular, // a folder, a named pipe, a device or a socket: never opened for its content
    tooLarge    // a regular file larger than the bound
};

struct SmallFile
{
    SmallFileCheck check = SmallFileCheck::missing;
    // The file's size as the file system gives it (0 when it is not a regular file).
    std::uint64_t size = 0;
    std::string bytes;
};

// The whole content of a regular file of at most maxLength bytes. The path is opened without
// waiting (a named pipe without a writer would block an open and a read for good) and examined on
// what was opened, so a file swapped in between cannot slip past; its size is checked before
// anything is read, and a file that grows past the bound while it is read is refused as well.
//
// Threads: any; it keeps nothing.
SmallFile readSmallFile(std::string_view path, std::uint64_t maxLength);
} // namespace bv::core::files
