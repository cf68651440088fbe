/*
 * Builds a Path from text, tests what it names, opens streams on it and finds the folder of the
 * running library. The constructor leaves the wrapper null for empty text, and the tests and
 * streams check isEmpty before they use it. Child lookups, including those for common data and
 * public media, pass through getChild and so through isSafeChildName.
 */
#include "bv/core/files/PathPlatform.h"

#include <dlfcn.h>

#include <algorithm>
#include <limits>

// Path on POSIX: "/" separates the components, and any other byte but NUL may stand in a name.
namespace bv::core::files
{
std::string_view pathSeparator()
{
    // Static, because the returned view points into this string and must outlive the call.
    static const std::string separator(1, static_cast<char>(juce::File::getSeparatorChar()));
    return separator;
}

namespace detail
{
bool isSafeChildName(std::string_view name)
{
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos)
        return false;
    // toJuce casts the length to int, so a name too long for that is refused before it gets there.
    if (name.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return false;
    std::size_t start = 0;
    // The loop takes one component per turn: "a/.." gives "a" from 0 and ".." from 2, which is
    // refused. Empty components, as in "a//b", pass.
    while (start <= name.size())
    {
        const auto end = std::min(name.find('/', start), name.size());
        const auto component = name.substr(start, end - start);
        if (component == "." || component == "..")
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
    auto text = detail::toJuce(utf8Text);
    // Built by hand rather than with the framework's child lookup, which would also expand a
    // leading "~" of a relative text.
    if (!text.startsWith(juce::String(pathSeparator().data(), pathSeparator().size())))
        text = juce::File::addTrailingSeparator(juce::File::getCurrentWorkingDirectory().getFullPathName()) + text;
    wrapper = std::make_shared<const Wrapper>(juce::File(text));
}

bool Path::exists() const
{
    return !isEmpty() && wrapper->file.exists();
}

bool Path::isFile() const
{
    return !isEmpty() && wrapper->file.existsAsFile();
}

bool Path::isDirectory() const
{
    return !isEmpty() && wrapper->file.isDirectory();
}

Path Path::getCommonFilesChild(std::string_view maker, std::string_view product) const
{
    // The joined name is checked as a whole by getChild: an empty maker puts "/" in front and is
    // refused, as is ".." in either part.
    std::string name(maker);
    name += pathSeparator();
    name += product;
    return getChild(name);
}

std::ofstream Path::openForWriting() const
{
    std::ofstream stream;
    // Set by hand so that an empty path looks to the caller like a failed open.
    if (isEmpty())
        stream.setstate(std::ios::failbit);
    else
        stream.open(toString(), std::ios::binary | std::ios::out | std::ios::trunc);
    return stream;
}

std::ifstream Path::openForReading() const
{
    std::ifstream stream;
    if (isEmpty())
        stream.setstate(std::ios::failbit);
    else
        stream.open(toString(), std::ios::binary | std::ios::in);
    return stream;
}

Path Path::getPublicMediaFolder()
{
    Dl_info info{};
    // Looking up this function's own address finds the library that contains it, which need not be
    // the host program's file.
    if (dladdr(reinterpret_cast<const void*>(&Path::getPublicMediaFolder), &info) == 0 || info.dli_fname == nullptr)
        return {};
    const auto libraryFolder = Path(info.dli_fname).getParent();
    auto publicMedia = libraryFolder.getChild("PublicMedia");
    return publicMedia.isDirectory() ? publicMedia : libraryFolder;
}
} // namespace bv::core::files
