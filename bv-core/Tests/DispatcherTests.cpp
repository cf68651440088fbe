#include "bv/core/concurrency/Dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

using bv::core::concurrency::Dispatcher;

namespace
{
// A gate that tasks wait on, so that a test decides when the worker may go on.
class Gate
{
public:
    void open() { opened.set_value(); }
    void wait() { waiter.wait(); }

private:
    std::promise<void> opened;
    std::shared_future<void> waiter{opened.get_future().share()};
};
} // namespace

TEST(Dispatcher, ConstructedAndStoppedAtOnceEndsItsWorker)
{
    Dispatcher dispatcher("idle");
    EXPECT_TRUE(dispatcher.isRunning());
    EXPECT_EQ(dispatcher.getName(), "idle");
    EXPECT_EQ(dispatcher.getCapacity(), 65536u);
    dispatcher.stop();
    EXPECT_FALSE(dispatcher.isRunning());
    dispatcher.stop(); // a second stop does nothing
}

TEST(Dispatcher, RunsTasksInQueueOrderOnItsWorker)
{
    std::mutex orderMutex;
    std::vector<int> order;
    std::thread::id workerId;
    {
        Dispatcher dispatcher("ordered");
        for (int i = 0; i < 100; ++i)
            ASSERT_TRUE(dispatcher.post(
                [&, i]
                {
                    const std::lock_guard<std::mutex> lock(orderMutex);
                    order.push_back(i);
                    workerId = std::this_thread::get_id();
                }));
    }
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    EXPECT_NE(workerId, std::this_thread::get_id());
}

TEST(Dispatcher, StopRunsEveryPendingTaskBeforeTheWorkerEnds)
{
    Gate gate;
    std::vector<int> order;
    Dispatcher dispatcher("pending");
    ASSERT_TRUE(dispatcher.post(
        [&]
        {
            gate.wait();
            order.push_back(0);
        }));
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(dispatcher.post([&order, i] { order.push_back(i); }));

    auto stopped = std::async(std::launch::async, [&] { dispatcher.stop(); });
    // stop must be waiting for the blocked task, not returning with tasks still queued.
    EXPECT_EQ(stopped.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    gate.open();
    stopped.get();

    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_FALSE(dispatcher.isRunning());
}

// Producers post while the dispatcher stops: every post that says it queued its task must see that task
// run, wherever the worker was when the stop came (between an empty look at the ring and taking its mutex,
// say). Many short lives, so the stop falls at many moments.
TEST(Dispatcher, EveryTaskAPostAcceptedRunsWhenAStopComesAtAnyMoment)
{
    for (int life = 0; life < 300; ++life)
    {
        std::atomic<int> ran{0};
        std::atomic<int> accepted{0};
        {
            Dispatcher dispatcher("racing", 64);
            std::atomic<bool> started{false};
            std::atomic<bool> stopping{false};
            std::vector<std::thread> producers;
            for (int p = 0; p < 2; ++p)
                producers.emplace_back(
                    [&]
                    {
                        started.store(true);
                        for (;;)
                        {
                            if (dispatcher.post([&] { ++ran; }))
                                ++accepted;
                            else if (stopping.load())
                                break;
                        }
                    });
            while (!started.load())
                std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::microseconds(life % 50));
            stopping.store(true);
            dispatcher.stop();
            for (auto& producer : producers)
                producer.join();
        }
        ASSERT_EQ(ran.load(), accepted.load()) << "life " << life;
    }
}

TEST(Dispatcher, FullRingRefusesTasksUntilTheWorkerFreesCells)
{
    Gate gate;
    std::atomic<int> ran{0};
    Dispatcher dispatcher("small", 3); // rounded up to 4 cells
    EXPECT_EQ(dispatcher.getCapacity(), 4u);

    // The first task is taken out of the ring and blocks the worker; four more fill every cell.
    std::promise<void> started;
    ASSERT_TRUE(dispatcher.post(
        [&]
        {
            started.set_value();
            gate.wait();
            ++ran;
        }));
    started.get_future().wait();
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(dispatcher.post([&] { ++ran; })) << "task " << i;
    EXPECT_FALSE(dispatcher.post([&] { ++ran; }));

    gate.open();
    dispatcher.stop();
    EXPECT_EQ(ran.load(), 5);
}

TEST(Dispatcher, RefusesEmptyTasksAndTasksAfterStop)
{
    Dispatcher dispatcher("refusing");
    EXPECT_FALSE(dispatcher.post({}));
    dispatcher.stop();
    EXPECT_FALSE(dispatcher.post([] {}));
}

TEST(Dispatcher, ManyProducersLoseNoTaskAndNoWakeUp)
{
    constexpr int producerCount = 4;
    constexpr int tasksPerProducer = 5000;
    std::atomic<int> ran{0};
    Dispatcher dispatcher("busy");
    {
        std::vector<std::thread> producers;
        for (int p = 0; p < producerCount; ++p)
            producers.emplace_back(
                [&]
                {
                    for (int i = 0; i < tasksPerProducer; ++i)
                    {
                        while (!dispatcher.post([&] { ran.fetch_add(1, std::memory_order_relaxed); }))
                        if (i % 64 == 0)
                            std::this_thread::sleep_for(std::chrono::microseconds(50)); // let the worker fall asleep
                    }
                });
        for (auto& producer : producers)
            producer.join();
    }

    // Without a lost wake-up every task runs while the dispatcher is still live, before stop wakes it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ran.load() < producerCount * tasksPerProducer && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(ran.load(), producerCount * tasksPerProducer);
}

TEST(Dispatcher, StopOnItsOwnWorkerReportsADeadlock)
{
    std::promise<std::error_code> reported;
    Dispatcher dispatcher("self");
    ASSERT_TRUE(dispatcher.post(
        [&]
        {
            try
            {
                dispatcher.stop();
                reported.set_value({});
            }
            catch (const std::system_error& error)
            {
                reported.set_value(error.code());
            }
        }));
    EXPECT_EQ(reported.get_future().get(), std::errc::resource_deadlock_would_occur);
    dispatcher.stop();
    EXPECT_FALSE(dispatcher.isRunning());
}

TEST(Dispatcher, GlobalDispatcherIsRunningWithItsName)
{
    auto& global = bv::core::concurrency::globalDispatcher();
    EXPECT_EQ(&global, &bv::core::concurrency::globalDispatcher());
    EXPECT_EQ(global.getName(), "global_dispatcher");
    EXPECT_TRUE(global.isRunning());
    EXPECT_EQ(global.getCapacity(), 65536u);
}

TEST(Dispatcher, GlobalDispatcherEndsItsWorkerAndStartsAgain)
{
    // The plug-in's last instance ends the worker before its library may be unloaded, and a new first
    // instance starts it again: tasks posted then run, tasks posted in between are refused.
    using namespace bv::core::concurrency;
    stopGlobalDispatcher();
    EXPECT_FALSE(globalDispatcher().isRunning());
    EXPECT_FALSE(globalDispatcher().post([] {}));
    stopGlobalDispatcher();

    startGlobalDispatcher();
    EXPECT_TRUE(globalDispatcher().isRunning());
    std::promise<std::thread::id> ran;
    ASSERT_TRUE(globalDispatcher().post([&ran] { ran.set_value(std::this_thread::get_id()); }));
    auto future = ran.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_NE(future.get(), std::this_thread::get_id());
    startGlobalDispatcher();
    EXPECT_TRUE(globalDispatcher().isRunning());
}
