#pragma once

#include <mutex>

namespace bv::core::concurrency
{
// A lock of one owner's mutex, held for as long as it lives, that only the owner can make: its
// locking entry (lockState, lockConfiguration) is then the one place a HeldLock<Owner> comes from.
// A helper that needs the owner's mutex held takes a const HeldLock<Owner>& as its proof, so a call
// with no lock, a deferred or adopted std::unique_lock, or another owner's lock does not compile.
// The owner may let go of it for a while (unlock, then lock again, around a call made without it);
// no one else can.
//
// Threads: as the std::unique_lock it wraps: one thread at a time, the one that took it.
template <typename Owner, typename Mutex = std::mutex> class HeldLock
{
public:
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    HeldLock& operator=(HeldLock&&) = delete;

    // Whether this holds that mutex now, for the owner's assertions.
    bool holds(const Mutex& mutex) const { return lock.owns_lock() && lock.mutex() == &mutex; }

private:
    friend Owner;

    explicit HeldLock(Mutex& mutex) : lock(mutex) {}
    HeldLock(HeldLock&&) noexcept = default;

    void unlock() { lock.unlock(); }
    void relock() { lock.lock(); }

    std::unique_lock<Mutex> lock;
};
} // namespace bv::core::concurrency
