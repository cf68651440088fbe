#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace bv::core::concurrency
{
// A named worker thread that runs queued tasks in order from a bounded lock-free ring (sequence-numbered
// cells, one compare-and-exchange per position). The mutex and the condition variable only put the
// worker to sleep and wake it.
//
// Threads: post from any thread; stop and destruction from any thread except the worker itself (there
// stop throws std::system_error with std::errc::resource_deadlock_would_occur, and a destructor would
// end the process). Tasks run on the worker.
class Dispatcher
{
public:
    using Task = std::function<void()>;

    static constexpr std::size_t defaultCapacity = 65536;

    // Starts the worker. The capacity is rounded up to a power of two. Throws std::system_error
    // (std::errc::resource_unavailable_try_again) when the thread cannot be started.
    explicit Dispatcher(std::string name, std::size_t capacity = defaultCapacity);
    ~Dispatcher();

    Dispatcher(const Dispatcher&) = delete;
    Dispatcher& operator=(const Dispatcher&) = delete;

    // Queues a task and wakes the worker. False, and the task is dropped, when the ring is full, the
    // task is empty or the dispatcher has been stopped.
    bool post(Task task);

    // Lets the worker finish every task already queued, and every task of a post that returns true, then
    // joins it. A second call does nothing.
    void stop();
    // Starts the worker again after a stop, accepting tasks again; does nothing while it runs. Not
    // while another thread stops or posts.
    void restart();

    bool isRunning() const { return worker.joinable(); }
    const std::string& getName() const { return name; }
    std::size_t getCapacity() const { return ring.capacity; }

private:
    struct Cell
    {
        std::atomic<std::int64_t> sequence{0};
        Task task;
    };

    // Ring description and the two positions each on cache lines of their own: producers and the
    // consumer hammer the positions, and the description is read by both.
    static constexpr std::size_t cacheLineSeparation = 128;

    struct alignas(cacheLineSeparation) Ring
    {
        std::size_t capacity = 0;
        std::size_t mask = 0;
        std::unique_ptr<Cell[]> cells;
    };

    // Counts a post from before it reads the refusal until its task is in its cell (or refused), and
    // wakes the worker when it ends.
    class PostUnderWay
    {
    public:
        explicit PostUnderWay(Dispatcher& owner) : dispatcher(owner) {}
        ~PostUnderWay();

        PostUnderWay(const PostUnderWay&) = delete;
        PostUnderWay& operator=(const PostUnderWay&) = delete;

    private:
        Dispatcher& dispatcher;
    };

    void run();
    bool tryTake(Task& task);
    bool hasQueuedTask() const;

    Ring ring;
    alignas(cacheLineSeparation) std::atomic<std::uint64_t> enqueuePosition{0};
    alignas(cacheLineSeparation) std::atomic<std::uint64_t> dequeuePosition{0};

    alignas(cacheLineSeparation) std::mutex mutex;
    std::condition_variable wakeUp;
    bool stopRequested = false;            // guarded by mutex
    std::atomic<bool> refusesTasks{false}; // lets post refuse without taking the mutex
    std::atomic<int> postsUnderWay{0};     // posts past the empty-task test that have not ended yet
    std::string name;
    std::thread worker;
};

// The process-wide dispatcher "global_dispatcher": built at library load (or by the first call, whichever
// comes first) and stopped when the library is unloaded.
//
// Its worker must have ended before the library is unloaded wherever a join at unload cannot
// return: Windows ends a process's other threads before it unloads its libraries, and holds the
// loader lock while it unloads one (which a thread needs to end). So the plug-in stops the worker
// when its last instance goes (stopGlobalDispatcher) and starts it again with a new first instance
// (startGlobalDispatcher); on Windows a worker still running at unload is left as it is rather than
// joined. Both from the message thread.
Dispatcher& globalDispatcher();
void startGlobalDispatcher();
void stopGlobalDispatcher();

namespace detail
{
// Whether a dispatcher whose worker still runs may be stopped and joined while the library is
// unloaded (DispatcherUnload.cpp, DispatcherUnloadWindows.cpp).
bool mayJoinAtUnload();
} // namespace detail
} // namespace bv::core::concurrency
