#include "bv/core/files/SmallFile.h"

#include "bv/core/files/WindowsText.h"

#include <windows.h>

#include <algorithm>

namespace bv::core::files
{
namespace
{
class ReadHandle
{
public:
    explicit ReadHandle(HANDLE h) : handle(h) {}
    ~ReadHandle()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
    ReadHandle(const ReadHandle&) = delete;
    ReadHandle& operator=(const ReadHandle&) = delete;
    HANDLE get() const { return handle; }

private:
    HANDLE handle;
};
} // namespace

SmallFile readSmallFile(std::string_view path, std::uint64_t maxLength)
{
    SmallFile result;
    if (path.empty() || path.find('\0') != std::string_view::npos)
        return result;
    const auto widePath = windows::widePath(path);
    if (widePath.empty())
        return result;

    // A folder cannot be opened as a file at all; anything else is examined on what was opened, so
    // that a file swapped in between cannot slip past.
    const DWORD attributes = GetFileAttributesW(widePath.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    {
        result.check = SmallFileCheck::notRegular;
        return result;
    }
    const ReadHandle file(CreateFileW(widePath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE)
    {
        const auto error = GetLastError();
        result.check = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? SmallFileCheck::missing
                                                                                       : SmallFileCheck::unreadable;
        return result;
    }
    // A pipe, a console or a device is never read for its content.
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileType(file.get()) != FILE_TYPE_DISK || GetFileInformationByHandle(file.get(), &information) == 0 ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    {
        result.check = SmallFileCheck::notRegular;
        return result;
    }
    result.size = (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    if (result.size > maxLength)
    {
        result.check = SmallFileCheck::tooLarge;
        return result;
    }

    // Room for one byte more than the file had, to see a file that grew, up to one byte past the
    // bound.
    const std::size_t limit = static_cast<std::size_t>(maxLength) + 1;
    result.bytes.resize(static_cast<std::size_t>(result.size) + 1);
    std::size_t got = 0;
    while (got < limit)
    {
        if (got == result.bytes.size())
            result.bytes.resize(std::min(limit, 2 * result.bytes.size()));
        const auto wanted = static_cast<DWORD>(std::min<std::size_t>(result.bytes.size() - got, 1u << 30));
        DWORD count = 0;
        if (ReadFile(file.get(), result.bytes.data() + got, wanted, &count, nullptr) == 0)
        {
            result.bytes.clear();
            result.check = SmallFileCheck::unreadable;
            return result;
        }
        if (count == 0)
            break;
        got += count;
    }
    if (got > maxLength)
    {
        result.bytes.clear();
        result.size = got;
        result.check = SmallFileCheck::tooLarge;
        return result;
    }
    result.bytes.resize(got);
    result.check = SmallFileCheck::read;
    return result;
}
} // namespace bv::core::files
