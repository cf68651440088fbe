/*
 * Runs one job per task object on a private dispatcher. The owner, the queued lambda and the
 * tokens handed out share one JobState: its token carries the stop request, its promise the
 * outcome. The state stays set after the job ends, so a second start is refused.
 */
#include "bv/core/concurrency/AsyncTask.h"

#include <exception>
#include <utility>

namespace bv::core::concurrency
{
namespace
{
// One job at a time, so the ring needs no more than a cell or two.
constexpr std::size_t asyncTaskRingCapacity = 2;
} // namespace

AsyncTask::AsyncTask() : dispatcher("async_task", asyncTaskRingCapacity) {}

AsyncTask::~AsyncTask()
{
    std::shared_ptr<JobState> state;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        state = jobState;
    }
    if (state != nullptr)
    {
        state->token.requestStop();
        finishedChanged.notify_all();
    }

    // The worker finishes the job it runs and any queued one before it is joined.
    dispatcher.stop();

    const std::lock_guard<std::mutex> lock(mutex);
    jobState.reset();
}

std::future<void> AsyncTask::start(Job job)
{
    if (!job)
        return {};

    auto state = std::make_shared<JobState>();
    std::future<void> result = state->completion.get_future();
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (jobState != nullptr)
            return {};
        // Published before the post, so requestStop and wait already see a job that is still
        // queued.
        jobState = state;
    }

    const bool queued = dispatcher.post(
        [this, state, job = std::move(job)]
        {
            state->token.markRunning();
            try
            {
                job(&state->token);
                // The future turns ready before the token reads finished, so a caller back from
                // get() may still see running.
                state->completion.set_value();
            }
            catch (...)
            {
                // Stored for the future; an exception escaping the worker's thread function would
                // end the process.
                state->completion.set_exception(std::current_exception());
            }
            {
                // Under the mutex, so wait cannot test the old state and then sleep through the
                // notification.
                const std::lock_guard<std::mutex> lock(mutex);
                state->token.markFinished();
            }
            finishedChanged.notify_all();
        });

    if (!queued)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        jobState.reset();
        return {};
    }
    return result;
}

void AsyncTask::requestStop()
{
    const std::lock_guard<std::mutex> lock(mutex);
    if (jobState != nullptr)
        jobState->token.requestStop();
}

void AsyncTask::wait()
{
    std::unique_lock<std::mutex> lock(mutex);
    finishedChanged.wait(lock, [this] { return jobState == nullptr || jobState->token.getState() == Token::finished; });
}

std::shared_ptr<const AsyncTask::Token> AsyncTask::getToken() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    if (jobState == nullptr)
        return nullptr;
    // Points at the token but owns the whole JobState, so it stays valid after the task is
    // destroyed.
    return std::shared_ptr<const Token>(jobState, &jobState->token);
}
} // namespace bv::core::concurrency
