#include "bv/plugin/update/UpdateCheckTask.h"

#include "bv/plugin/update/CheckUpdatesDelegate.h"
#include "bv/plugin/update/FetchCancellation.h"
#include "bv/plugin/update/UpdateAddress.h"
#include "bv/plugin/update/VersionNumber.h"

#include <juce_core/juce_core.h>

#include <pugixml.hpp>

#include <array>
#include <optional>

namespace bv::plugin
{
namespace
{
constexpr int statusFailed = 2;
constexpr int statusUpdateAvailable = 1;
constexpr int statusUpToDate = 0;

// Detaches the stream from the cancellation before the stream goes away, whichever way the fetch ends.
class AttachedStream
{
public:
    explicit AttachedStream(FetchCancellation* cancellation_) : cancellation(cancellation_) {}
    ~AttachedStream()
    {
        if (cancellation != nullptr)
            cancellation->detach();
    }
    AttachedStream(const AttachedStream&) = delete;
    AttachedStream& operator=(const AttachedStream&) = delete;

private:
    FetchCancellation* cancellation;
};

// The whole reply, or nothing when there is no usable answer; a reply beyond the bound is reported
// as too large, since a version file never is.
enum class ReplyError
{
    none,
    noConnection,
    tooLarge
};

ReplyError readReply(const std::string& url, FetchCancellation* cancellation, std::string& reply)
{
    if (!isAllowedRequestAddress(url))
        return ReplyError::noConnection;

    juce::WebInputStream stream(juce::URL(juce::String::fromUTF8(url.data(), static_cast<int>(url.size()))), false);
    stream.withConnectionTimeout(updateConnectionTimeoutMs).withNumRedirectsToFollow(updateMaxRedirects);
    if (cancellation != nullptr && !cancellation->attach(stream))
        return ReplyError::noConnection;
    const AttachedStream attached(cancellation);

    if (!stream.connect(nullptr) || stream.isError())
        return ReplyError::noConnection;
    const int httpStatus = stream.getStatusCode();
    if (httpStatus < 200 || httpStatus > 299)
        return ReplyError::noConnection;

    std::array<char, 4096> chunk{};
    while (!stream.isExhausted())
    {
        const int count = stream.read(chunk.data(), static_cast<int>(chunk.size()));
        if (count <= 0)
            break;
        if (reply.size() + static_cast<size_t>(count) > maxUpdateReplyBytes)
            return ReplyError::tooLarge;
        reply.append(chunk.data(), static_cast<size_t>(count));
    }
    if (stream.isError() || (cancellation != nullptr && cancellation->isCancelled()))
        return ReplyError::noConnection;
    return ReplyError::none;
}

// Every piece of text inside the element, in document order. Walks the tree without recursion, so a
// deeply nested reply cannot exhaust the worker's stack.
std::string allTextInside(const pugi::xml_node& element)
{
    std::string text;
    pugi::xml_node node = element.first_child();
    while (node)
    {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
            text += node.value();
        if (node.first_child())
        {
            node = node.first_child();
            continue;
        }
        while (node != element && !node.next_sibling())
            node = node.parent();
        if (node == element)
            break;
        node = node.next_sibling();
    }
    return text;
}

std::string_view trimmed(std::string_view text)
{
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}
} // namespace

int fetchUpdateInfo(const std::string& url, const std::string& productName, std::string& version,
                    std::string& downloadAddress, FetchCancellation* cancellation)
{
    std::string reply;
    switch (readReply(url, cancellation, reply))
    {
    case ReplyError::none:
        break;
    case ReplyError::noConnection:
        return fetchNoConnection;
    case ReplyError::tooLarge:
        return fetchNotXml;
    }

    pugi::xml_document document;
    // The default options expand no entities beyond the predefined ones and never load anything.
    if (!document.load_buffer(reply.data(), reply.size()))
        return fetchNotXml;
    const pugi::xml_node root = document.document_element();
    if (!root)
        return fetchNotXml;

    pugi::xml_node product = root;
    if (productName != root.name())
        product = root.child(productName.c_str());
    if (!product)
        return fetchNoProductElement;
    const pugi::xml_node versionElement = product.child("version");
    if (!versionElement)
        return fetchNoVersionElement;
    const pugi::xml_node downloadElement = product.child("download_url");
    if (!downloadElement)
        return fetchNoDownloadElement;

    version = allTextInside(versionElement);
    downloadAddress = allTextInside(downloadElement);
    return fetchSucceeded;
}

void UpdateCheckTask::run(FetchCancellation* cancellation)
{
    std::string version;
    std::string address;
    if (fetchUpdateInfo(url, productName, version, address, cancellation) != fetchSucceeded)
    {
        delegate->updateCheckFinished(statusFailed, std::nullopt);
        return;
    }
    // The address is opened in the user's browser: only the maker's own https pages qualify, whatever
    // the reply says. Blanks around the element's text are layout, not part of the address.
    const std::string_view downloadAddress = trimmed(address);
    if (!isAcceptedDownloadAddress(downloadAddress, url))
    {
        delegate->updateCheckFinished(statusFailed, std::nullopt);
        return;
    }
    const int status = isVersionOlder(currentVersion, version) ? statusUpdateAvailable : statusUpToDate;
    delegate->updateCheckFinished(status, std::string(downloadAddress));
}
} // namespace bv::plugin
