#pragma once

#include <cstddef>
#include <string>

namespace bv::plugin
{
class CheckUpdatesDelegate;
class FetchCancellation;

// Results of fetchUpdateInfo.
enum FetchResult : int
{
    fetchSucceeded = 0,
    fetchNotXml = -1, // the reply is no XML document, or is larger than maxUpdateReplyBytes
    fetchNoProductElement = -2,
    fetchNoVersionElement = -3,
    fetchNoDownloadElement = -4,
    fetchNoConnection = -5 // no request allowed or possible, no answer, or an HTTP error status
};

// The most the version file may hold; a larger reply is refused without being read further.
constexpr size_t maxUpdateReplyBytes = 64 * 1024;
constexpr int updateConnectionTimeoutMs = 5000;
constexpr int updateMaxRedirects = 5;

// Fetches the version file at url (a plain GET, 5000 ms connection time-out, up to 5 redirects, no
// extra headers) and reads the product element: the root when it is named productName, else the
// root's first child of that name. On success the texts of its "version" and "download_url"
// children (all text inside each) are copied out; on failure both outputs keep their values. An
// address isAllowedRequestAddress refuses is never requested. A cancellation, when given, can end
// the request from another thread (fetchNoConnection).
int fetchUpdateInfo(const std::string& url, const std::string& productName, std::string& version,
                    std::string& downloadAddress, FetchCancellation* cancellation = nullptr);

// The job of one update-check thread.
struct UpdateCheckTask
{
    std::string url;
    std::string productName;
    std::string currentVersion;
    CheckUpdatesDelegate* delegate = nullptr; // never null

    // Fetches and reports exactly once: status 2 without an address when the fetch fails or the
    // download address is not one isAcceptedDownloadAddress takes; otherwise 1 when currentVersion
    // is older than the fetched version, else 0, each with the download address.
    void run(FetchCancellation* cancellation = nullptr);
};
} // namespace bv::plugin
