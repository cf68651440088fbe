#pragma once

#include <memory>
#include <string>
#include <thread>

namespace bv::plugin
{
class CheckUpdatesDelegate;

// One update check running on a worker thread of its own (an UpdateCheckTask). The worker reaches
// its delegate only through a guard that abandon() closes, so an owner that goes away is never
// called afterwards. abandon() also cancels the request and joins the worker: no thread of the
// library may outlive the instance that started it, since the host may unload the library next.
//
// Threads: the owner creates, joins, abandons and destroys it on one thread (the message thread);
// the delegate is called on the worker thread.
class UpdateCheckThread
{
public:
    // Starts the worker; throws std::system_error when no thread can be created.
    UpdateCheckThread(std::string url, std::string productName, std::string currentVersion,
                      CheckUpdatesDelegate* delegate);
    // Abandons a worker that is still running.
    ~UpdateCheckThread();

    UpdateCheckThread(const UpdateCheckThread&) = delete;
    UpdateCheckThread& operator=(const UpdateCheckThread&) = delete;

    bool joinable() const { return thread.joinable(); }
    // Waits for the worker to report and end.
    void join();
    // Cuts the worker off from its delegate (waiting for a report in progress), cancels its request
    // and waits for the worker to end. A cancelled request returns within about a second (the
    // network layer's longest wait between two looks at the cancellation), not after its time-out.
    void abandon();
    // Whether the worker has reported and is about to end.
    bool isFinished() const;

private:
    struct Shared;

    std::shared_ptr<Shared> shared;
    std::thread thread;
};

// Starts a check of the version file at url for productName against currentVersion that reports to
// delegate; throws std::system_error (resource unavailable) when no thread can be created.
std::unique_ptr<UpdateCheckThread> startUpdateCheckThread(std::string url, std::string productName,
                                                          std::string currentVersion, CheckUpdatesDelegate* delegate);
} // namespace bv::plugin
