#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace bv::plugin
{
// The longest address the update check sends or accepts.
constexpr size_t maxUpdateAddressLength = 2048;

// The maker's web site as the build was configured (empty when none was given).
std::string_view getConfiguredWebSite();

// The address of the product's version file on the maker's web site: the site, "/version/", the
// product name and ".xml". Empty when the build names no web site: the update check then sends
// nothing and reports a failure.
std::string getUpdateCheckUrl(std::string_view productName);

// Whether the update check may send its request to this address: https with a host, printable ASCII
// without blanks, not longer than maxUpdateAddressLength, no user information. Plain http is allowed
// only towards this machine (127.0.0.1, localhost, [::1]), which nobody else can answer for.
bool isAllowedRequestAddress(std::string_view address);

// Whether a download address read from the version file may be offered to the user: https, on the
// same host as the version file's address, printable ASCII without blanks, not longer than
// maxUpdateAddressLength, no user information.
bool isAcceptedDownloadAddress(std::string_view address, std::string_view versionFileAddress);
} // namespace bv::plugin
