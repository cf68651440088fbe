#include "bv/core/files/Path.h"

#include <juce_core/juce_core.h>

#include <dlfcn.h>

#include <algorithm>
#include <limits>

namespace bv::core::files
{
class Path::Wrapper
{
public:
    explicit Wrapper(juce::File fileToHold) : file(std::move(fileToHold)) {}

    const juce::File file;
};

namespace
{
juce::String toJuce(std::string_view text)
{
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

// A child name may not climb out of its folder, name the folder itself or be cut short by a NUL.
bool isSafeChildName(std::string_view name)
{
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos)
        return false;
    if (name.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return false;
    std::size_t start = 0;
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

std::string lastComponent(const std::string& text)
{
    const auto separator = text.rfind(pathSeparator().front());
    return separator == std::string::npos ? text : text.substr(separator + 1);
}
} // namespace

std::string_view pathSeparator()
{
    static const std::string separator(1, static_cast<char>(juce::File::getSeparatorChar()));
    return separator;
}

Path::Path() = default;

Path::Path(std::string_view utf8Text)
{
    if (utf8Text.empty())
        return;
    auto text = toJuce(utf8Text);
    // Built by hand rather than with the framework's child lookup, which would also expand a
    // leading "~" of a relative text.
    if (!text.startsWith(juce::String(pathSeparator().data(), pathSeparator().size())))
        text = juce::File::addTrailingSeparator(juce::File::getCurrentWorkingDirectory().getFullPathName()) + text;
    wrapper = std::make_shared<const Wrapper>(juce::File(text));
}

Path::Path(std::shared_ptr<const Wrapper> wrapperToShare) : wrapper(std::move(wrapperToShare)) {}

Path::~Path() = default;

bool Path::isEmpty() const
{
    return wrapper == nullptr || wrapper->file.getFullPathName().isEmpty();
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

std::string Path::getFileName(bool withExtension) const
{
    auto name = lastComponent(toString());
    if (!withExtension)
    {
        const auto dot = name.rfind('.');
        if (dot != std::string::npos && dot > 0)
            name.resize(dot);
    }
    return name;
}

std::string Path::getExtension() const
{
    const auto name = lastComponent(toString());
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

Path Path::getChild(std::string_view name) const
{
    if (isEmpty() || !isSafeChildName(name))
        return {};
    const auto& folder = wrapper->file;
    const juce::File child(juce::File::addTrailingSeparator(folder.getFullPathName()) + toJuce(name));
    // The name was checked component by component; this catches anything the normalisation of the
    // framework could still turn into a path outside the folder.
    if (!child.isAChildOf(folder))
        return {};
    return Path(std::make_shared<const Wrapper>(child));
}

Path Path::getCommonFilesChild(std::string_view maker, std::string_view product) const
{
    std::string name(maker);
    name += pathSeparator();
    name += product;
    return getChild(name);
}

Path Path::getParent() const
{
    if (isEmpty())
        return {};
    const auto text = toString();
    const auto separator = text.rfind(pathSeparator().front());
    if (separator == std::string::npos)
        return *this;
    if (separator == 0)
        return Path(pathSeparator());
    return Path(std::string_view(text).substr(0, separator));
}

std::string Path::toString() const
{
    return wrapper == nullptr ? std::string() : wrapper->file.getFullPathName().toStdString();
}

bool Path::operator==(const Path& other) const
{
    if (isEmpty() || other.isEmpty())
        return isEmpty() == other.isEmpty();
    return wrapper->file == other.wrapper->file;
}

bool Path::deleteFile() const
{
    return isFile() && wrapper->file.deleteFile();
}

bool Path::createDirectory() const
{
    if (isEmpty())
        return false;
    if (isDirectory())
        return true;
    if (exists())
        return false;
    return wrapper->file.createDirectory().wasOk();
}

std::ofstream Path::openForWriting() const
{
    std::ofstream stream;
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

std::vector<Path> Path::listChildren(int flags, std::string_view wildcard) const
{
    std::vector<Path> children;
    if (!isDirectory())
        return children;
    int whatToLookFor = 0;
    if ((flags & listFiles) != 0)
        whatToLookFor |= juce::File::findFiles;
    if ((flags & listFolders) != 0)
        whatToLookFor |= juce::File::findDirectories;
    if (whatToLookFor == 0)
        return children;
    if ((flags & skipHidden) != 0)
        whatToLookFor |= juce::File::ignoreHiddenFiles;

    for (const auto& child : wrapper->file.findChildFiles(whatToLookFor, false, toJuce(wildcard)))
        children.push_back(Path(std::make_shared<const Wrapper>(child)));
    std::sort(children.begin(), children.end(),
              [](const Path& a, const Path& b) { return a.toString() < b.toString(); });
    return children;
}

Path Path::getSharedDataFolder(std::string_view maker, std::string_view product)
{
    return Path(defaultCommonFilesFolder).getCommonFilesChild(maker, product);
}

Path Path::getPublicMediaFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&Path::getPublicMediaFolder), &info) == 0 || info.dli_fname == nullptr)
        return {};
    const auto libraryFolder = Path(info.dli_fname).getParent();
    auto publicMedia = libraryFolder.getChild("PublicMedia");
    return publicMedia.isDirectory() ? publicMedia : libraryFolder;
}
} // namespace bv::core::files
