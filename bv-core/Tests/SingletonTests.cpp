/*
 * Exercises a process-wide registry that holds shared managers by key type: registering, looking
 * up by key or by key and derived type, and clearing. The registry is static, so the fixture
 * empties it before and after each test; otherwise a manager left behind would make a later
 * registration under the same key return false. The small manager structs serve as keys and as
 * stored objects. Two of them keep static members that outlive the clearing, which is how the
 * tests observe destruction.
 */
#include "bv/core/concurrency/Singleton.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using bv::core::concurrency::Singleton;

namespace
{
struct FirstManager : Singleton
{
    int value = 0;
};

struct SecondManager : Singleton
{
};

struct BaseColorManager : Singleton
{
};

struct ColorManager : BaseColorManager
{
};

struct BaseApplication : Singleton
{
    virtual std::string name() const { return "base"; }
};

struct PluginApplication : BaseApplication
{
    std::string name() const override { return "plugin"; }
};

// Counts how many managers of its kind exist, to see the registry destroy them.
struct CountedManager : Singleton
{
    static inline int alive = 0;
    CountedManager() { ++alive; }
    ~CountedManager() override { --alive; }
};

// Looks another manager up while it is being destroyed, as toolkit managers may.
struct ReentrantManager : Singleton
{
    // Writes the result of the lookup into a static, because the object itself is gone when the
    // test checks it.
    ~ReentrantManager() override { lookupDuringDestruction = Singleton::get<FirstManager>() != nullptr; }
    static inline bool lookupDuringDestruction = false;
};

class SingletonRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override { Singleton::clearRegistry(); }
    void TearDown() override { Singleton::clearRegistry(); }
};
} // namespace

TEST_F(SingletonRegistryTest, LookupBeforeRegistrationIsEmpty)
{
    EXPECT_EQ(Singleton::get<FirstManager>(), nullptr);
}

TEST_F(SingletonRegistryTest, RegisterThenLookupByType)
{
    EXPECT_TRUE((Singleton::registerInstance<FirstManager>()));
    EXPECT_TRUE((Singleton::registerInstance<SecondManager>()));

    const auto first = Singleton::get<FirstManager>();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(Singleton::get<SecondManager>(), nullptr);
    // The two types are unrelated, so both pointers are cast to the shared base before their
    // addresses are compared.
    EXPECT_NE(static_cast<Singleton*>(first.get()), static_cast<Singleton*>(Singleton::get<SecondManager>().get()));
}

TEST_F(SingletonRegistryTest, SecondRegistrationKeepsTheFirstManager)
{
    ASSERT_TRUE((Singleton::registerInstance<FirstManager>()));
    Singleton::get<FirstManager>()->value = 42;

    // A taken key makes registration return false; the 42 written before shows that the stored
    // object was not replaced.
    EXPECT_FALSE((Singleton::registerInstance<FirstManager>()));
    EXPECT_EQ(Singleton::get<FirstManager>()->value, 42);
}

TEST_F(SingletonRegistryTest, TwoUsersShareOneInstance)
{
    ASSERT_TRUE((Singleton::registerInstance<FirstManager>()));
    const auto user1 = Singleton::get<FirstManager>();
    const auto user2 = Singleton::get<FirstManager>();
    ASSERT_EQ(user1, user2);

    user1->value = 7;
    EXPECT_EQ(user2->value, 7);
    EXPECT_EQ(user1.use_count(), 3); // the registry's reference and the two users'
}

TEST_F(SingletonRegistryTest, ManagerUnderItsBaseKey)
{
    ASSERT_TRUE((Singleton::registerInstance<BaseApplication, PluginApplication>()));

    const auto application = Singleton::get<BaseApplication>();
    ASSERT_NE(application, nullptr);
    EXPECT_EQ(application->name(), "plugin");
    // The second type argument asks for the object under the first key, cast to that type.
    EXPECT_NE((Singleton::get<BaseApplication, PluginApplication>()), nullptr);
    EXPECT_EQ(Singleton::get<PluginApplication>(), nullptr); // nothing under its own key
}

TEST_F(SingletonRegistryTest, LookupAsADerivedTypeNeedsThatType)
{
    ASSERT_TRUE((Singleton::registerInstance<BaseColorManager>()));
    EXPECT_NE(Singleton::get<BaseColorManager>(), nullptr);
    // The key is found, but the object is a plain BaseColorManager, so the cast fails and gives
    // null.
    EXPECT_EQ((Singleton::get<BaseColorManager, ColorManager>()), nullptr);
}

TEST_F(SingletonRegistryTest, ClearingDestroysManagersNobodyHolds)
{
    ASSERT_TRUE((Singleton::registerInstance<CountedManager>()));
    EXPECT_EQ(CountedManager::alive, 1);

    Singleton::clearRegistry();
    EXPECT_EQ(CountedManager::alive, 0);
    EXPECT_EQ(Singleton::get<CountedManager>(), nullptr);
}

TEST_F(SingletonRegistryTest, HeldManagerOutlivesTheClearingAndAFreshOneFollows)
{
    ASSERT_TRUE((Singleton::registerInstance<CountedManager>()));
    auto held = Singleton::get<CountedManager>();

    Singleton::clearRegistry();
    EXPECT_EQ(CountedManager::alive, 1);
    EXPECT_EQ(Singleton::get<CountedManager>(), nullptr);

    ASSERT_TRUE((Singleton::registerInstance<CountedManager>()));
    // The held reference keeps the old object allocated, so the new one cannot reuse its address
    // and the comparison is meaningful.
    EXPECT_NE(Singleton::get<CountedManager>(), held);
    EXPECT_EQ(CountedManager::alive, 2);

    held.reset();
    EXPECT_EQ(CountedManager::alive, 1);
}

TEST_F(SingletonRegistryTest, ManagerMayUseTheRegistryWhileDestroyed)
{
    ASSERT_TRUE((Singleton::registerInstance<ReentrantManager>()));
    // Preset to true so that false proves the destructor ran: no FirstManager is registered, so
    // its lookup finds null.
    ReentrantManager::lookupDuringDestruction = true;
    Singleton::clearRegistry(); // would deadlock if the table's lock were held while destroying
    EXPECT_FALSE(ReentrantManager::lookupDuringDestruction);
}
