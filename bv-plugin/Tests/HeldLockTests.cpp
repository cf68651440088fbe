#include "bv/core/concurrency/HeldLock.h"
#include "bv/plugin/parameter/ParameterGestureController.h"
#include "bv/plugin/wrapper/AudioFXProcessor.h"
#include "bv/plugin/wrapper/BvPluginProcessor.h"

#include <gtest/gtest.h>

#include <mutex>
#include <type_traits>

namespace held_lock_tests
{
using bv::core::concurrency::HeldLock;
using bv::plugin::parameter::ParameterGestureController;
using bv::plugin::wrapper::AudioFXProcessor;
using bv::plugin::wrapper::BvPluginProcessor;

using ConfigurationLock = AudioFXProcessor::ConfigurationLock;
using StateLock = BvPluginProcessor::StateLock;
using GestureLock = ParameterGestureController::Lock;

// Everything a caller outside the owner could hand a ...Locked helper (whose proof parameter is a
// const reference to the lock type) in place of the owner's own lock: nothing of it makes one.
template <typename Proof> constexpr bool onlyTheOwnerMakesOne()
{
    using UniqueLock = std::unique_lock<std::mutex>;
    return !std::is_default_constructible_v<Proof> && !std::is_constructible_v<Proof, std::mutex&> &&
           !std::is_constructible_v<Proof, UniqueLock> && !std::is_constructible_v<Proof, UniqueLock&> &&
           !std::is_convertible_v<UniqueLock, const Proof&> && !std::is_convertible_v<UniqueLock&, const Proof&> &&
           !std::is_constructible_v<Proof, std::mutex&, std::defer_lock_t> &&
           !std::is_constructible_v<Proof, std::mutex&, std::adopt_lock_t> &&
           !std::is_constructible_v<Proof, std::mutex&, std::try_to_lock_t> && !std::is_copy_constructible_v<Proof> &&
           !std::is_move_constructible_v<Proof> && !std::is_copy_assignable_v<Proof>;
}

static_assert(onlyTheOwnerMakesOne<ConfigurationLock>());
static_assert(onlyTheOwnerMakesOne<StateLock>());
static_assert(onlyTheOwnerMakesOne<GestureLock>());

// One owner's lock is no proof for another's helpers.
static_assert(!std::is_convertible_v<const StateLock&, const ConfigurationLock&>);
static_assert(!std::is_convertible_v<const ConfigurationLock&, const StateLock&>);
static_assert(!std::is_convertible_v<const GestureLock&, const StateLock&>);
static_assert(!std::is_convertible_v<const StateLock&, const GestureLock&>);
static_assert(!std::is_convertible_v<const GestureLock&, const ConfigurationLock&>);

namespace
{
// An owner as the processors are: its locking entry is the one place its proof comes from.
class Owner
{
public:
    using Lock = HeldLock<Owner>;
    Lock lock() { return Lock(mutex); }

    // What the owner's code around a host call does: lets go of its lock and takes it again.
    template <typename Check> void whileReleased(Lock& held, Check check)
    {
        held.unlock();
        check();
        held.relock();
    }

    std::mutex mutex;
};
} // namespace

TEST(HeldLock, HoldsItsOwnersMutexForAsLongAsItLivesAndNoOther)
{
    Owner owner;
    Owner other;
    {
        Owner::Lock held = owner.lock();
        EXPECT_TRUE(held.holds(owner.mutex));
        EXPECT_FALSE(held.holds(other.mutex));
        EXPECT_FALSE(owner.mutex.try_lock());
        owner.whileReleased(held,
                            [&]
                            {
                                EXPECT_FALSE(held.holds(owner.mutex));
                                ASSERT_TRUE(owner.mutex.try_lock());
                                owner.mutex.unlock();
                            });
        EXPECT_TRUE(held.holds(owner.mutex));
    }
    ASSERT_TRUE(owner.mutex.try_lock());
    owner.mutex.unlock();
}
} // namespace held_lock_tests
