/*
 * Shared helpers for preset tests: a guard that redirects the application folders and a
 * field-by-field comparison of two presets.
 */
#pragma once

#include "../../bv-core/Tests/FilesTestSupport.h"

#include "bv/core/files/AppPaths.h"
#include "bv/plugin/wrapper/Preset.h"

#include <gtest/gtest.h>

#include <string>

namespace bv::plugin::testing
{
// Points the application folders at a fresh temporary folder for as long as it lives, so that preset
// tests never touch the user's own presets.
class ScopedApplicationFolders
{
public:
    // Copies the current paths before the body overwrites them. Only the root folder is created
    // here; a test makes the folders below it as needed.
    ScopedApplicationFolders() : saved(core::files::AppPaths::instance())
    {
        auto& paths = core::files::AppPaths::instance();
        paths.makerDataFolder = root / "Maker";
        paths.userDataFolder = root / "Maker/Product";
        paths.sharedDataFolder = root / "Common/Maker/Product";
    }
    ScopedApplicationFolders(const ScopedApplicationFolders&) = delete;
    ScopedApplicationFolders& operator=(const ScopedApplicationFolders&) = delete;
    // Restores the paths first; the temporary folder goes afterwards, with the members.
    ~ScopedApplicationFolders() { core::files::AppPaths::instance() = saved; }

    const std::string& rootFolder() const { return root.path(); }
    std::string operator/(const std::string& name) const { return root / name; }

private:
    core::testing::TemporaryFolder root;
    core::files::AppPaths saved;
};

// Values are compared exactly, without tolerance, since storing a preset must not change them.
// Each differing field is reported, not just the first.
inline void expectSameBase(const wrapper::Preset& a, const wrapper::Preset& b)
{
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.factory, b.factory);
    EXPECT_EQ(a.bypass, b.bypass);
    EXPECT_EQ(a.zoom, b.zoom);
    EXPECT_EQ(a.gain, b.gain);
    EXPECT_EQ(a.inputFormat, b.inputFormat);
    EXPECT_EQ(a.outputFormat, b.outputFormat);
}
} // namespace bv::plugin::testing
