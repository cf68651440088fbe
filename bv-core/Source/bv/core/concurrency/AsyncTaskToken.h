#pragma once

#include <atomic>
#include <cstdint>

namespace bv::core::concurrency
{
// The handle through which a running job learns that it must stop. Result and Progress name the types
// of what a job hands back and reports on the way; the system only uses void, void.
//
// Threads: the owner requests a stop from its thread while the job polls on its worker; the state word
// is the only thing they share.
template <typename Result, typename Progress> class AsyncTaskToken
{
public:
    enum State : std::uint32_t
    {
        created = 0,
        running = 1,
        stopRequested = 2,
        finished = 3
    };

    // Kept as the first field: the state word is all a job and its owner exchange.
    std::atomic<std::uint32_t> state{created};

    State getState() const { return static_cast<State>(state.load(std::memory_order_acquire)); }

    // True once the owner asked the job to stop or the job is over.
    bool shouldStop() const
    {
        const auto current = getState();
        return current == stopRequested || current == finished;
    }

    // Asks the job to stop unless a stop was asked already or the job is over; true when this call asked.
    bool requestStop()
    {
        auto current = state.load(std::memory_order_acquire);
        while (current != stopRequested && current != finished)
            if (state.compare_exchange_weak(current, stopRequested, std::memory_order_acq_rel))
                return true;
        return false;
    }

    // The job's worker marks the start; a stop asked before the job ran stays asked.
    void markRunning()
    {
        auto expected = static_cast<std::uint32_t>(created);
        state.compare_exchange_strong(expected, running, std::memory_order_acq_rel);
    }

    void markFinished() { state.store(finished, std::memory_order_release); }
};
} // namespace bv::core::concurrency
