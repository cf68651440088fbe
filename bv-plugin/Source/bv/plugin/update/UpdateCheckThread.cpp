/*
 * Runs an UpdateCheckTask on its own thread and passes its single report on through Shared, which
 * stands between the task and the owner's delegate. Owner and worker each hold a reference to
 * Shared, and its mutex guards the target pointer and the finished flag.
 */
#include "bv/plugin/update/UpdateCheckThread.h"

#include "bv/plugin/update/CheckUpdatesDelegate.h"
#include "bv/plugin/update/FetchCancellation.h"
#include "bv/plugin/update/UpdateCheckTask.h"

#include <mutex>
#include <utility>

namespace bv::plugin
{
// What the worker and its owner share.
struct UpdateCheckThread::Shared : CheckUpdatesDelegate
{
    void updateCheckFinished(int status, const std::optional<std::string>& downloadAddress) override
    {
        // The lock is held during the delegate's call, which is what makes abandon() wait for a
        // report in progress. The delegate must therefore not call abandon() or isFinished() from
        // inside the report, as the mutex is not recursive.
        const std::lock_guard<std::mutex> lock(mutex);
        if (target != nullptr)
            target->updateCheckFinished(status, downloadAddress);
    }

    mutable std::mutex mutex;
    CheckUpdatesDelegate* target = nullptr;
    bool finished = false;
    FetchCancellation cancellation;
};

UpdateCheckThread::UpdateCheckThread(std::string url, std::string productName, std::string currentVersion,
                                     CheckUpdatesDelegate* delegate)
    : shared(std::make_shared<Shared>())
{
    shared->target = delegate;
    UpdateCheckTask task{std::move(url), std::move(productName), std::move(currentVersion), shared.get()};
    thread = std::thread(
        [state = shared, task = std::move(task)]() mutable
        {
            task.run(&state->cancellation);
            const std::lock_guard<std::mutex> lock(state->mutex);
            state->finished = true;
        });
}

UpdateCheckThread::~UpdateCheckThread()
{
    abandon();
}

void UpdateCheckThread::join()
{
    if (thread.joinable())
        thread.join();
}

void UpdateCheckThread::abandon()
{
    if (!thread.joinable())
        return;
    {
        // Released before the join below, because the worker needs this mutex to report and to set
        // finished.
        const std::lock_guard<std::mutex> lock(shared->mutex);
        shared->target = nullptr;
    }
    // Cancelled after the target is cleared, so the failure that a cancellation causes reaches
    // nobody.
    shared->cancellation.cancel();
    thread.join();
}

bool UpdateCheckThread::isFinished() const
{
    const std::lock_guard<std::mutex> lock(shared->mutex);
    return shared->finished;
}

std::unique_ptr<UpdateCheckThread> startUpdateCheckThread(std::string url, std::string productName,
                                                          std::string currentVersion, CheckUpdatesDelegate* delegate)
{
    return std::make_unique<UpdateCheckThread>(std::move(url), std::move(productName), std::move(currentVersion),
                                               delegate);
}
} // namespace bv::plugin
