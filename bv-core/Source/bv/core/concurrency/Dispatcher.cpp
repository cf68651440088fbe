#include "bv/core/concurrency/Dispatcher.h"

#include <system_error>
#include <utility>

namespace bv::core::concurrency
{
namespace
{
std::size_t roundUpToPowerOfTwo(std::size_t value)
{
    std::size_t result = 1;
    while (result < value)
        result <<= 1;
    return result;
}
} // namespace

Dispatcher::Dispatcher(std::string dispatcherName, std::size_t capacity) : name(std::move(dispatcherName))
{
    ring.capacity = roundUpToPowerOfTwo(capacity);
    ring.mask = ring.capacity - 1;
    ring.cells = std::make_unique<Cell[]>(ring.capacity);
    for (std::size_t i = 0; i < ring.capacity; ++i)
        ring.cells[i].sequence.store(static_cast<std::int64_t>(i), std::memory_order_relaxed);

    worker = std::thread([this] { run(); });
}

Dispatcher::~Dispatcher()
{
    stop();
}

bool Dispatcher::post(Task task)
{
    if (!task)
        return false;

    // Counted before the refusal is read, both sequentially consistent: either this post sees the stop's
    // refusal, or the worker, once it has seen the stop, sees this post and waits for it to finish.
    postsUnderWay.fetch_add(1);
    const PostUnderWay underWay(*this);
    if (refusesTasks.load())
        return false;

    std::uint64_t position = enqueuePosition.load(std::memory_order_relaxed);
    Cell* cell = nullptr;
    for (;;)
    {
        cell = &ring.cells[position & ring.mask];
        const std::int64_t sequence = cell->sequence.load(std::memory_order_acquire);
        const std::int64_t difference = sequence - static_cast<std::int64_t>(position);
        if (difference == 0)
        {
            if (enqueuePosition.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
                break;
        }
        else if (difference < 0)
        {
            return false; // full: the consumer has not freed this cell of the previous lap yet
        }
        else
        {
            position = enqueuePosition.load(std::memory_order_relaxed);
        }
    }

    cell->task = std::move(task);
    cell->sequence.store(static_cast<std::int64_t>(position + 1), std::memory_order_release);
    return true;
}

Dispatcher::PostUnderWay::~PostUnderWay()
{
    // Ending the post under the mutex orders its task, if it queued one, before the worker's next look at
    // the ring and the count under the same mutex: either the worker sees them there, or it is already
    // waiting and gets the notification.
    {
        const std::lock_guard<std::mutex> lock(dispatcher.mutex);
        dispatcher.postsUnderWay.fetch_sub(1);
    }
    dispatcher.wakeUp.notify_one();
}

void Dispatcher::stop()
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stopRequested = true;
        refusesTasks.store(true);
    }
    wakeUp.notify_one();

    if (!worker.joinable())
        return;
    if (worker.get_id() == std::this_thread::get_id())
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur),
                                "a dispatcher cannot be stopped from its own worker");
    worker.join();
}

void Dispatcher::restart()
{
    if (worker.joinable())
        return;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stopRequested = false;
        refusesTasks.store(false);
    }
    worker = std::thread([this] { run(); });
}

bool Dispatcher::tryTake(Task& task)
{
    std::uint64_t position = dequeuePosition.load(std::memory_order_relaxed);
    for (;;)
    {
        Cell& cell = ring.cells[position & ring.mask];
        const std::int64_t sequence = cell.sequence.load(std::memory_order_acquire);
        const std::int64_t difference = sequence - static_cast<std::int64_t>(position + 1);
        if (difference == 0)
        {
            if (dequeuePosition.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
            {
                // Moving keeps taking a task free of allocation.
                task = std::move(cell.task);
                cell.task = nullptr;
                cell.sequence.store(static_cast<std::int64_t>(position + ring.mask + 1), std::memory_order_release);
                return true;
            }
        }
        else if (difference < 0)
        {
            return false;
        }
        else
        {
            position = dequeuePosition.load(std::memory_order_relaxed);
        }
    }
}

bool Dispatcher::hasQueuedTask() const
{
    const std::uint64_t position = dequeuePosition.load(std::memory_order_relaxed);
    const std::int64_t sequence = ring.cells[position & ring.mask].sequence.load(std::memory_order_acquire);
    return sequence - static_cast<std::int64_t>(position + 1) >= 0;
}

void Dispatcher::run()
{
    for (;;)
    {
        Task task;
        if (tryTake(task))
        {
            task();
            continue;
        }

        // The ring and the posts under way are tested again under the mutex: a task posted after tryTake
        // and before this lock is seen here, because its post ends under the mutex before it notifies. A
        // stop seen here may have come after tasks that tryTake missed, so it ends the worker only once
        // the ring is empty and no post that got past the refusal is still filling its cell.
        std::unique_lock<std::mutex> lock(mutex);
        const auto drained = [this] { return !hasQueuedTask() && postsUnderWay.load() == 0; };
        wakeUp.wait(lock, [&] { return hasQueuedTask() || (stopRequested && drained()); });
        if (stopRequested && drained())
            return;
    }
}

namespace
{
// Owns the global dispatcher until the library is unloaded, and then ends it unless its worker still
// runs where a join at unload would never return (detail::mayJoinAtUnload).
class GlobalDispatcherHolder
{
public:
    GlobalDispatcherHolder() : dispatcher(new Dispatcher("global_dispatcher")) {}
    ~GlobalDispatcherHolder()
    {
        if (!dispatcher->isRunning() || detail::mayJoinAtUnload())
            delete dispatcher;
    }
    GlobalDispatcherHolder(const GlobalDispatcherHolder&) = delete;
    GlobalDispatcherHolder& operator=(const GlobalDispatcherHolder&) = delete;

    Dispatcher* const dispatcher;
};
} // namespace

Dispatcher& globalDispatcher()
{
    static GlobalDispatcherHolder holder;
    return *holder.dispatcher;
}

void startGlobalDispatcher()
{
    globalDispatcher().restart();
}

void stopGlobalDispatcher()
{
    globalDispatcher().stop();
}

namespace
{
// Starts the global dispatcher's worker when the library is loaded rather than at first use.
[[maybe_unused]] const Dispatcher& globalDispatcherAtLoad = globalDispatcher();
} // namespace
} // namespace bv::core::concurrency
