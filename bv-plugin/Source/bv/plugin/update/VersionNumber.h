#pragma once

#include <cstdint>
#include <string_view>
#include <tuple>

namespace bv::plugin
{
// A version major.minor.patch, ordered major first. {-1, -1, -1} stands for a text that is no version.
struct VersionNumber
{
    int64_t major = -1;
    int64_t minor = -1;
    int64_t patch = -1;

    bool operator<(const VersionNumber& other) const
    {
        return std::tie(major, minor, patch) < std::tie(other.major, other.minor, other.patch);
    }
    bool operator==(const VersionNumber& other) const
    {
        return major == other.major && minor == other.minor && patch == other.patch;
    }
};

// The text split at every "." (empty pieces count): with three pieces or more, the leading decimal
// integers of the first three (a piece without digits gives 0, a number too large for 64 bits the
// largest one); with fewer, {-1, -1, -1}.
VersionNumber parseVersion(std::string_view text);

// Whether version a orders before version b, as parsed by parseVersion.
bool isVersionOlder(std::string_view a, std::string_view b);
} // namespace bv::plugin
