#pragma once

#include <optional>
#include <string>

namespace bv::plugin::wrapper
{
// The processor core's only way to its editor. The editor registers itself with the core's
// setDelegate and clears the registration first thing in its destructor; the core calls it only while
// it is registered, and clearing waits for a call in progress.
//
// Threads: zoomChangeRequest arrives on the thread that changed the zoom: the message thread for the
// editor's own zoom, the host's thread for a zoom that a host state brings, called after the core's
// state lock is released; updateCheckResult on the update-check thread. The editor hands both to the
// message thread before it touches a view. Neither may wait for the message thread.
class BvPluginProcessorDelegate
{
public:
    virtual void zoomChangeRequest(double zoom) = 0;
    // status 0 up to date, 1 update available (with the download address), 2 check failed.
    virtual void updateCheckResult(int status, const std::optional<std::string>& downloadAddress) = 0;
    virtual ~BvPluginProcessorDelegate() = default;
};
} // namespace bv::plugin::wrapper
