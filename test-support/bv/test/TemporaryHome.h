#pragma once

// A home folder of its own for one test: while it lives, HOME names a fresh empty folder, so the
// settings, presets and application folders that the code under test writes never touch the user's.
// The previous HOME comes back and the folder is removed when it goes.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace bv::test
{
class TemporaryHome
{
public:
    explicit TemporaryHome(std::string_view label)
    {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = std::filesystem::temp_directory_path() /
                 ("bv-" + std::string(label) + "-" + std::to_string(::getpid()) + "-" +
                  (test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : std::string("home")));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        if (const char* home = std::getenv("HOME"))
            previousHome = home;
        ::setenv("HOME", folder.c_str(), 1);
    }

    ~TemporaryHome()
    {
        if (previousHome)
            ::setenv("HOME", previousHome->c_str(), 1);
        else
            ::unsetenv("HOME");
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    const std::filesystem::path& path() const { return folder; }

private:
    std::filesystem::path folder;
    std::optional<std::string> previousHome;
};
} // namespace bv::test
