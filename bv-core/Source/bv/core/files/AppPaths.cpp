/*
 * Derives the product's folders from the maker and product names and keeps them in one
 * process-wide record.
 */
#include "bv/core/files/AppPaths.h"

#include <juce_core/juce_core.h>

namespace bv::core::files
{
AppPaths& AppPaths::instance()
{
    // Built by the first call; the language makes that construction thread-safe, but not later
    // writes to the fields.
    static AppPaths paths;
    return paths;
}

void AppPaths::initialise(std::string_view productName, std::string_view makerName, std::string_view commonFilesFolder)
{
    const auto sharedData = Path(commonFilesFolder).getCommonFilesChild(makerName, productName);

    const Path userApplicationData(userApplicationDataFolder());
    const auto makerData = userApplicationData.getChild(makerName);
    const auto userData = makerData.getChild(productName);
    // Parent first: for maker "M" and product "P", M must exist before M/P is made inside it.
    makerData.createDirectory();
    userData.createDirectory();

    auto& paths = instance();
    paths.sharedDataFolder = sharedData.toString();
    paths.userDataFolder = userData.toString();
    paths.makerDataFolder = makerData.toString();
}

#if !defined(__linux__)
std::string AppPaths::userApplicationDataFolder()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getFullPathName().toStdString();
}
#endif
} // namespace bv::core::files
