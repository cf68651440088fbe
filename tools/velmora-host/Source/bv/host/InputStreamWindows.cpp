#include "bv/host/InputStream.h"

#include "bv/host/CommandSupport.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

namespace bv::host
{
// The standard input is a stream unless it is a file on a disk; every other input is read as a
// file. The stream is read in binary mode: the audio's bytes as they are.
std::pair<int, bool> inputStreamOf(const std::string& path, const juce::File&)
{
    if (!CommandSupport::isStandardStream(path))
        return {-1, false};
    if (GetFileType(GetStdHandle(STD_INPUT_HANDLE)) == FILE_TYPE_DISK)
        return {-1, false};
    _setmode(0, _O_BINARY);
    return {0, false};
}

bool isSameFileOnDisk(const juce::File& first, const juce::File& second)
{
    const auto identity = [](const juce::File& file, BY_HANDLE_FILE_INFORMATION& information)
    {
        const HANDLE handle = CreateFileW(file.getFullPathName().toWideCharPointer(), 0,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return false;
        const bool known = GetFileInformationByHandle(handle, &information) != 0;
        CloseHandle(handle);
        return known;
    };
    BY_HANDLE_FILE_INFORMATION one{};
    BY_HANDLE_FILE_INFORMATION other{};
    return identity(first, one) && identity(second, other) && one.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
           one.nFileIndexHigh == other.nFileIndexHigh && one.nFileIndexLow == other.nFileIndexLow;
}
} // namespace bv::host
