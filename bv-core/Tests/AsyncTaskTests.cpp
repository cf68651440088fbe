/*
 * Exercises a task that runs one job, following it from start through wait to destruction. The
 * tests watch it through the future that start returns and through its token, a shared_ptr whose
 * state can still be read once the task is gone.
 */
#include "bv/core/concurrency/AsyncTask.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

using bv::core::concurrency::AsyncTask;

TEST(AsyncTask, RunsTheJobAndMarksItFinished)
{
    AsyncTask task;
    bool ran = false;
    // The job writes to a local by reference, so ran may be read only after done.get() has
    // returned.
    auto done = task.start([&](AsyncTask::Token* token)
                           { ran = token != nullptr && token->getState() == AsyncTask::Token::running; });
    ASSERT_TRUE(done.valid());
    done.get();
    task.wait();
    EXPECT_TRUE(ran);
    EXPECT_EQ(task.getToken()->getState(), AsyncTask::Token::finished);
    EXPECT_FALSE(task.start([](AsyncTask::Token*) {}).valid()); // one job per task
}

TEST(AsyncTask, TeardownAsksARunningJobToStopAndWaitsForIt)
{
    std::promise<void> started;
    std::shared_ptr<const AsyncTask::Token> token;
    bool sawStop = false;
    {
        AsyncTask task;
        ASSERT_TRUE(task.start(
                            [&](AsyncTask::Token* jobToken)
                            {
                                started.set_value();
                                while (!jobToken->shouldStop())
                                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                sawStop = jobToken->getState() == AsyncTask::Token::stopRequested;
                            })
                        .valid());
        // Without this wait the task could be destroyed before its job had begun, and the stop of
        // a running job would go untested.
        started.get_future().wait();
        token = task.getToken();
    }
    // Reading the flag without a lock relies on the destructor having waited for the job, which
    // wrote it through a reference.
    EXPECT_TRUE(sawStop);
    EXPECT_EQ(token->getState(), AsyncTask::Token::finished);
}

TEST(AsyncTask, TeardownLeavesAFinishedTokenFinished)
{
    std::shared_ptr<const AsyncTask::Token> token;
    {
        AsyncTask task;
        task.start([](AsyncTask::Token*) {}).get();
        task.wait();
        token = task.getToken();
        ASSERT_EQ(token->getState(), AsyncTask::Token::finished);
    }
    // The job was over before teardown, so the destructor must not replace the finished state with
    // a stop request.
    EXPECT_EQ(token->getState(), AsyncTask::Token::finished);
}

TEST(AsyncTask, AThrowingJobHandsItsExceptionToTheFuture)
{
    AsyncTask task;
    auto done = task.start([](AsyncTask::Token*) { throw std::runtime_error("broken image"); });
    // The exception surfaces at get(), on the thread that asks for the result.
    EXPECT_THROW(done.get(), std::runtime_error);
}

TEST(AsyncTask, TaskWithoutJobTearsDownAtOnce)
{
    // Before start there is no token, and both wait and requestStop must return without one.
    AsyncTask task;
    EXPECT_EQ(task.getToken(), nullptr);
    task.wait();
    task.requestStop();
}
