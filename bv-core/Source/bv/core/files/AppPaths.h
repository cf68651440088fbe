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
    // The user application-data folder is the framework's (~/.config here); commonFilesFolder
    // stands for the common data folder of installed programs, so tests can point it elsewhere.
    static void initialise(std::string_view productName, std::string_view makerName,
                           std::string_view commonFilesFolder = Path::defaultCommonFilesFolder);
};
} // namespace bv::core::files
