/*
 * Builds the address of the version file and decides which addresses the update check may request
 * or pass on. Both checks go through split(), which reduces an address to a lower-case scheme and
 * host or refuses it, so that they compare the same normalised parts. The configured web site is
 * fixed when the library is built.
 */
#include "bv/plugin/update/UpdateAddress.h"

#include "bv/core/io/TextUtilities.h"

#include <optional>

#ifndef BV_UPDATE_CHECK_WEB_SITE
#define BV_UPDATE_CHECK_WEB_SITE ""
#endif

namespace bv::plugin
{
namespace
{
struct AddressParts
{
    std::string scheme; // lower case
    std::string host;   // lower case, without port and IPv6 brackets
};

bool isPlainText(std::string_view address)
{
    if (address.empty() || address.size() > maxUpdateAddressLength)
        return false;
    // The cast matters where char is signed: bytes from 0x80 up would otherwise be negative and
    // count as blanks rather than as non-ASCII.
    for (const char c : address)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f)
            return false;
    return true;
}

// Scheme and host of an absolute address, or nothing for anything this check does not trust.
std::optional<AddressParts> split(std::string_view address)
{
    if (!isPlainText(address))
        return std::nullopt;
    const size_t schemeEnd = address.find("://");
    if (schemeEnd == std::string_view::npos || schemeEnd == 0)
        return std::nullopt;
    const std::string_view rest = address.substr(schemeEnd + 3);
    // The authority ends at the first slash, question mark or hash. Without one, find_first_of
    // gives npos and substr takes the whole rest.
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // User information could make an address read as one host and go to another.
    if (authority.empty() || authority.find('@') != std::string_view::npos ||
        authority.find('\\') != std::string_view::npos)
        return std::nullopt;

    std::string_view host = authority;
    if (host.front() == '[')
    {
        const size_t close = host.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        const std::string_view afterBracket = host.substr(close + 1);
        if (!afterBracket.empty() && afterBracket.front() != ':')
            return std::nullopt;
        // For "[::1]:8080" close is 4, so the three characters from index 1 remain: "::1".
        host = host.substr(1, close - 1);
    }
    else
    {
        // Cuts off a port: "localhost:8080" leaves "localhost".
        host = host.substr(0, host.find(':'));
    }
    if (host.empty())
        return std::nullopt;
    return AddressParts{core::io::toLowerCase(address.substr(0, schemeEnd)), core::io::toLowerCase(host)};
}

bool isLoopbackHost(std::string_view host)
{
    return host == "127.0.0.1" || host == "localhost" || host == "::1";
}
} // namespace

std::string_view getConfiguredWebSite()
{
    return BV_UPDATE_CHECK_WEB_SITE;
}

std::string getUpdateCheckUrl(std::string_view productName)
{
    std::string_view site = getConfiguredWebSite();
    // Trailing slashes go first, since the path appended below begins with one. A site made of
    // slashes alone ends up empty and gives no address.
    while (!site.empty() && site.back() == '/')
        site.remove_suffix(1);
    if (site.empty() || productName.empty())
        return {};
    std::string url(site);
    url += "/version/";
    url += productName;
    url += ".xml";
    return url;
}

bool isAllowedRequestAddress(std::string_view address)
{
    const auto parts = split(address);
    if (!parts)
        return false;
    return parts->scheme == "https" || (parts->scheme == "http" && isLoopbackHost(parts->host));
}

bool isAcceptedDownloadAddress(std::string_view address, std::string_view versionFileAddress)
{
    const auto parts = split(address);
    const auto origin = split(versionFileAddress);
    // The hosts must be equal as a whole, so a subdomain of the version file's host is refused.
    return parts && origin && parts->scheme == "https" && parts->host == origin->host;
}
} // namespace bv::plugin
