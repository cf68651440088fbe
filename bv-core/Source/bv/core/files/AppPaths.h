#pragma once

#include "bv/core/files/Path.h"

#include <string>
#include <string_view>

namespace bv::core::files
{
// The three folders of the system, computed once per process. Empty until initialise has run.
//
// Written by the plug-in processor's constructor and read afterwards on that same (message)
// thread; there is no lock.
struct AppPaths
{
    // Read-only data installed with the product (factory presets): <common>/<maker>/<product>.
    std::string sharedDataFolder;
    // The settings file and the "Presets" folder: <user application data>/<maker>/<product>.
    std::string userDataFolder;
    // <user application data>/<maker>.
    std::string makerDataFolder;

    static AppPaths& instance();

    // Fills the record and creates the two user folders when missing (failures are not reported).
    // The user application-data folder is userApplicationDataFolder(); commonFilesFolder stands for
    // the common data folder of installed programs, so tests can point it elsewhere.
    static void initialise(std::string_view productName, std::string_view makerName,
                           std::string_view commonFilesFolder = Path::defaultCommonFilesFolder);

    // The user's application-data folder, the platform's own (on Linux $XDG_CONFIG_HOME when it
    // names an absolute path, else ~/.config, as the XDG base directories have it).
    static std::string userApplicationDataFolder();
};
} // namespace bv::core::files
