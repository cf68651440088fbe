#include "bv/core/files/TemporarySibling.h"

#include "bv/core/files/Path.h"
#include "bv/core/files/ProcessIdentity.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <random>
#include <string_view>
#include <system_error>

namespace bv::core::files
{
namespace
{
namespace fs = std::filesystem;

constexpr std::string_view temporaryExtension = ".tmp";

bool isDigits(std::string_view text)
{
    if (text.empty())
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The writer's process id of a name this file's writer made; 0 for any other name.
std::int64_t writerOf(std::string_view name)
{
    if (name.size() < 2 || name.front() != '.' || name.size() <= temporaryExtension.size() ||
        name.substr(name.size() - temporaryExtension.size()) != temporaryExtension)
        return 0;
    name.remove_prefix(1);
    name.remove_suffix(temporaryExtension.size());
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return 0;
    std::string_view tag = name.substr(dot + 1);
    const auto dash = tag.find('-');
    if (dash == std::string_view::npos)
        return 0;
    const std::string_view pid = tag.substr(0, dash);
    std::string_view rest = tag.substr(dash + 1);
    // The unique part: one number, or two (an older writer added a random one).
    const auto secondDash = rest.find('-');
    if (!isDigits(rest.substr(0, secondDash)) ||
        (secondDash != std::string_view::npos && !isDigits(rest.substr(secondDash + 1))))
        return 0;
    if (!isDigits(pid) || pid.size() > 10)
        return 0;
    const long long value = std::stoll(std::string(pid));
    return value > std::numeric_limits<std::uint32_t>::max() ? 0 : value;
}
} // namespace

std::string temporarySiblingName(const std::string& target)
{
    static std::atomic<unsigned> counter{0};
    // The random part keeps a name from an earlier process with the same id from being taken again.
    static const unsigned processSalt = std::random_device{}();
    const auto separator = target.rfind(pathSeparator().front());
    const auto folder = separator == std::string::npos ? std::string() : target.substr(0, separator + 1);
    const auto name = separator == std::string::npos ? target : target.substr(separator + 1);
    return folder + "." + name + "." + std::to_string(currentProcessId()) + "-" + std::to_string(counter.fetch_add(1)) + "-" +
           std::to_string(processSalt) + std::string(temporaryExtension);
}

void removeStaleTemporarySiblings(const std::string& folder)
{
    std::error_code error;
    fs::directory_iterator entry(fs::u8path(folder), fs::directory_options::skip_permission_denied, error);
    const auto now = fs::file_time_type::clock::now();
    for (const fs::directory_iterator end; !error && entry != end; entry.increment(error))
    {
        const std::int64_t writer = writerOf(entry->path().filename().u8string());
        std::error_code statusError;
        if (writer <= 0 || !entry->is_regular_file(statusError) || statusError)
            continue;
        const auto modified = entry->last_write_time(statusError);
        const bool old = !statusError && now - modified > staleTemporaryAge;
        // A file of this process may be a save still running, on any thread and for any instance
        // (saves hold no lock), so one of its own goes only when it is old: left over from an
        // earlier process that had the same id.
        if (old || (writer != currentProcessId() && !isProcessRunning(writer)))
            fs::remove(entry->path(), statusError);
    }
}
} // namespace bv::core::files
