/*
 * Decides whether a text is an http or https address and passes accepted ones to a launcher. The
 * check runs over the characters of the whole text first and then isolates the host, which must
 * not be empty. The replaceable launcher lives in one process-wide slot behind a mutex; while it
 * is empty, the system launcher is used.
 */
#include "bv/core/system/Browser.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace bv::core::system
{
namespace
{
bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The unreserved and reserved characters of RFC 3986 and "%", less the quote, dollar, parentheses
// and semicolon: harmless without a shell, but what an address from outside would use to break out
// of a careless one further down the line; a real address carries them percent-escaped.
bool isAddressCharacter(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    // strchr also matches the terminating zero of its list, so a zero byte has to be excluded
    // first.
    return c != '\0' && std::strchr("-._~:/?#[]@!&*+,=%", c) != nullptr;
}

// Only text is lowered, so prefix must be given in lower case.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
    {
        auto c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

struct LauncherSlot
{
    std::mutex mutex;
    BrowserLauncher launcher;
};

LauncherSlot& launcherSlot()
{
    static LauncherSlot slot;
    return slot;
}
} // namespace

bool isWebAddress(std::string_view text)
{
    std::size_t schemeLength = 0;
    if (startsWithIgnoringCase(text, "https://"))
        schemeLength = 8;
    else if (startsWithIgnoringCase(text, "http://"))
        schemeLength = 7;
    else
        return false;

    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (!isAddressCharacter(text[i]))
            return false;
        // The length test comes first so that both digits can be read: a text ending in "%4" is
        // refused.
        if (text[i] == '%' && (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2])))
            return false;
    }

    const auto authorityEnd = std::min(text.find_first_of("/?#", schemeLength), text.size());
    auto host = text.substr(schemeLength, authorityEnd - schemeLength);
    if (const auto at = host.rfind('@'); at != std::string_view::npos)
        host.remove_prefix(at + 1);
    if (!host.empty() && host.front() == '[')
    {
        // A bracketed host contains colons itself, so it is handled before the port is cut off;
        // "[]" has close == 1 and fails.
        const auto close = host.find(']');
        return close != std::string_view::npos && close > 1;
    }
    host = host.substr(0, host.find(':'));
    return !host.empty();
}

bool openUrlInBrowser(std::string_view text)
{
    if (!isWebAddress(text))
        return false;
    // The launcher is copied under the lock and called after its release, so a slow launcher
    // blocks nobody and may itself call setBrowserLauncher.
    BrowserLauncher launcher;
    {
        auto& slot = launcherSlot();
        const std::lock_guard<std::mutex> lock(slot.mutex);
        launcher = slot.launcher;
    }
    const std::string address(text);
    return launcher ? launcher(address) : launchWithSystemBrowser(address);
}

void setBrowserLauncher(BrowserLauncher launcher)
{
    auto& slot = launcherSlot();
    const std::lock_guard<std::mutex> lock(slot.mutex);
    slot.launcher = std::move(launcher);
}
} // namespace bv::core::system
