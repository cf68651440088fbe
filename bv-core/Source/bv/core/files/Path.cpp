/*
 * Takes path text apart, joins checked child names, and compares, changes and lists entries
 * through the framework's file object. Names and parents are worked out on the text from toString,
 * the rest on the shared wrapper. That wrapper is null in a default-built Path, so isEmpty, or a
 * test such as isFile that includes it, has to come before any direct use of it.
 */
#include "bv/core/files/Path.h"

#include "bv/core/files/PathPlatform.h"

#include <algorithm>

namespace bv::core::files
{
namespace
{
std::string lastComponent(const std::string& text)
{
    // Text without a separator is all name; text that ends in one, such as the root "/", gives an
    // empty name.
    const auto separator = text.rfind(pathSeparator().front());
    return separator == std::string::npos ? text : text.substr(separator + 1);
}
} // namespace

Path::Path() = default;

Path::Path(std::shared_ptr<const Wrapper> wrapperToShare) : wrapper(std::move(wrapperToShare)) {}

Path::~Path() = default;

bool Path::isEmpty() const
{
    return wrapper == nullptr || wrapper->file.getFullPathName().isEmpty();
}

std::string Path::getFileName(bool withExtension) const
{
    auto name = lastComponent(toString());
    if (!withExtension)
    {
        // "a.tar.gz" becomes "a.tar", while ".profile" stays whole because its only dot is at
        // position 0.
        const auto dot = name.rfind('.');
        if (dot != std::string::npos && dot > 0)
            name.resize(dot);
    }
    return name;
}

std::string Path::getExtension() const
{
    const auto name = lastComponent(toString());
    // A leading dot counts here, unlike in getFileName: ".profile" is its own extension, so name
    // without extension plus extension does not always give the full name back.
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

Path Path::getChild(std::string_view name) const
{
    if (isEmpty() || !detail::isSafeChildName(name))
        return {};
    const auto& folder = wrapper->file;
    // addTrailingSeparator adds a separator only where none stands, so a child of the root does
    // not start with two.
    const juce::File child(juce::File::addTrailingSeparator(folder.getFullPathName()) + detail::toJuce(name));
    // The name was checked component by component; this catches anything the normalisation of the
    // framework could still turn into a path outside the folder.
    if (!child.isAChildOf(folder))
        return {};
    return Path(std::make_shared<const Wrapper>(child));
}

Path Path::getParent() const
{
    if (isEmpty())
        return {};
    const auto text = toString();
    // "/a/b" is cut at 2 and gives "/a"; "/a" has its separator at 0, where a cut would leave
    // empty text, so the root is returned instead.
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
    // Two empty paths are equal whether or not they have a wrapper; past this test both wrappers
    // can be dereferenced.
    if (isEmpty() || other.isEmpty())
        return isEmpty() == other.isEmpty();
    return wrapper->file == other.wrapper->file;
}

bool Path::deleteFile() const
{
    // The isFile test keeps folders out and makes a missing file a failure.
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
    // skipHidden only narrows a search, so given alone it finds nothing.
    if (whatToLookFor == 0)
        return children;
    if ((flags & skipHidden) != 0)
        whatToLookFor |= juce::File::ignoreHiddenFiles;

    // The false keeps the search from descending into subfolders.
    for (const auto& child : wrapper->file.findChildFiles(whatToLookFor, false, detail::toJuce(wildcard)))
        children.push_back(Path(std::make_shared<const Wrapper>(child)));
    // The order is by bytes, not by number or language: "Pad10" comes before "Pad2", and "B"
    // before "a".
    std::sort(children.begin(), children.end(),
              [](const Path& a, const Path& b) { return a.toString() < b.toString(); });
    return children;
}

Path Path::getSharedDataFolder(std::string_view maker, std::string_view product)
{
    return Path(defaultCommonFilesFolder).getCommonFilesChild(maker, product);
}
} // namespace bv::core::files
