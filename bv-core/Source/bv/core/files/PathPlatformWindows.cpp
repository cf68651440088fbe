#include "bv/core/files/PathPlatform.h"

#include "bv/core/io/TextUtilities.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>

// Path on Windows: UTF-16 paths underneath, "\" between the components ("/" is taken as one too),
// the file-attribute query for the existence and type tests, and streams opened on the UTF-16 path.
namespace bv::core::files
{
namespace
{
constexpr std::string_view separators = "\\/";

char upperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9 name devices in every folder, whatever follows
// them from a dot on (NUL.txt is the device too), and so do the superscript digits ¹ ² ³ after COM
// and LPT.
bool isDeviceName(std::string_view component)
{
    const auto stem = component.substr(0, component.find('.'));
    // Windows drops trailing spaces before it compares ("NUL .txt").
    auto end = stem.size();
    while (end > 0 && stem[end - 1] == ' ')
        --end;
    std::string upper;
    for (std::size_t i = 0; i < end; ++i)
        upper += upperAscii(stem[i]);
    static constexpr std::array<std::string_view, 4> plain{"CON", "PRN", "AUX", "NUL"};
    if (std::find(plain.begin(), plain.end(), upper) != plain.end())
        return true;
    if (upper.size() < 4 || (upper.compare(0, 3, "COM") != 0 && upper.compare(0, 3, "LPT") != 0))
        return false;
    const auto digit = std::string_view(upper).substr(3);
    if (digit.size() == 1)
        return digit[0] >= '0' && digit[0] <= '9';
    return digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

std::wstring wide(const std::string& utf8)
{
    const auto text = io::utf8ToWide(utf8);
    return std::wstring(text.begin(), text.end());
}

DWORD attributesOf(const Path& path)
{
    const auto text = wide(path.toString());
    return text.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(text.c_str());
}
} // namespace

std::string_view pathSeparator()
{
    static const std::string separator(1, '\\');
    return separator;
}

namespace detail
{
bool isSafeChildName(std::string_view name)
{
    if (name.empty() || separators.find(name.front()) != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        return false;
    // A colon makes a drive-relative path ("C:x") or names a stream of a file ("a:b").
    if (name.find(':') != std::string_view::npos)
        return false;
    if (name.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return false;
    std::size_t start = 0;
    while (start <= name.size())
    {
        const auto end = std::min(name.find_first_of(separators, start), name.size());
        const auto component = name.substr(start, end - start);
        // Windows drops a component's trailing dots and spaces (".. " is ".."); an empty component
        // (two separators in a row, or one at the end) names no file.
        if (component.empty() || component.back() == '.' || component.back() == ' ' || isDeviceName(component))
            return false;
        start = end + 1;
    }
    return true;
}
} // namespace detail

Path::Path(std::string_view utf8Text)
{
    if (utf8Text.empty())
        return;
    // "/" is taken for "\"; a drive ("C:\") or a root ("\", "\\server") makes the text
    // absolute, as the framework reads it.
    auto text = detail::toJuce(utf8Text).replaceCharacter('/', '\\');
    if (!juce::File::isAbsolutePath(text))
        text = juce::File::addTrailingSeparator(juce::File::getCurrentWorkingDirectory().getFullPathName()) + text;
    wrapper = std::make_shared<const Wrapper>(juce::File(text));
}

bool Path::exists() const
{
    return !isEmpty() && attributesOf(*this) != INVALID_FILE_ATTRIBUTES;
}

bool Path::isFile() const
{
    const auto attributes = isEmpty() ? INVALID_FILE_ATTRIBUTES : attributesOf(*this);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool Path::isDirectory() const
{
    const auto attributes = isEmpty() ? INVALID_FILE_ATTRIBUTES : attributesOf(*this);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

Path Path::getCommonFilesChild(std::string_view maker, std::string_view product) const
{
    std::string name = "Common Files\\";
    name += maker;
    name += pathSeparator();
    name += product;
    return getChild(name);
}

std::ofstream Path::openForWriting() const
{
    std::ofstream stream;
    const auto text = isEmpty() ? std::wstring() : wide(toString());
    if (text.empty())
        stream.setstate(std::ios::failbit);
    else
        stream.open(text.c_str(), std::ios::binary | std::ios::out | std::ios::trunc);
    return stream;
}

std::ifstream Path::openForReading() const
{
    std::ifstream stream;
    const auto text = isEmpty() ? std::wstring() : wide(toString());
    if (text.empty())
        stream.setstate(std::ios::failbit);
    else
        stream.open(text.c_str(), std::ios::binary | std::ios::in);
    return stream;
}

Path Path::getPublicMediaFolder()
{
    HMODULE module = nullptr;
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(&Path::getPublicMediaFolder), &module) == 0)
        return {};
    std::wstring name(32768, L'\0');
    const auto length = GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0 || length >= name.size())
        return {};
    const auto utf8 = io::wideToUtf8(std::u16string(name.begin(), name.begin() + length));
    const auto libraryFolder = Path(utf8).getParent();
    auto publicMedia = libraryFolder.getChild("PublicMedia");
    return publicMedia.isDirectory() ? publicMedia : libraryFolder;
}
} // namespace bv::core::files
