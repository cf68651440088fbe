#pragma once

#include "bv/core/concurrency/AsyncTaskToken.h"
#include "bv/core/concurrency/Dispatcher.h"

#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

namespace bv::core::concurrency
{
// The owner of one asynchronous job, run on a dispatcher of its own. Destroying the task asks a job that
// has not finished to stop, then waits until the job has returned.
//
// Threads: start, requestStop, wait and destruction on the owner's thread (any thread but the task's own
// worker); the job runs on the worker and sees the owner only through its token.
class AsyncTask
{
public:
    using Token = AsyncTaskToken<void, void>;
    using Job = std::function<void(Token*)>;

    AsyncTask();
    ~AsyncTask();

    AsyncTask(const AsyncTask&) = delete;
    AsyncTask& operator=(const AsyncTask&) = delete;

    // Hands the job to the worker. The future is ready when the job has returned (holding what it threw,
    // if it threw); it is invalid when the task already had a job or the job is empty.
    std::future<void> start(Job job);

    // Asks the job to stop; the job decides when it returns.
    void requestStop();

    // Blocks until the job has returned; returns at once when there is no job.
    void wait();

    // The job's token, shared with the job; empty before start.
    std::shared_ptr<const Token> getToken() const;

private:
    struct JobState
    {
        Token token;
        std::promise<void> completion;
    };

    mutable std::mutex mutex;
    std::condition_variable finishedChanged;
    std::shared_ptr<JobState> jobState; // guarded by mutex
    // Last: its worker starts after, and is joined before, everything it touches.
    Dispatcher dispatcher;
};
} // namespace bv::core::concurrency
