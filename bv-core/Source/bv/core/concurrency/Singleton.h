#pragma once

#include "bv/core/concurrency/SingletonRegistry.h"

#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>

namespace bv::core::concurrency
{
// Base of every per-process manager. Managers are reached by type through the library's
// SingletonRegistry instead of global variables; see there for the threads that may call.
class Singleton
{
public:
    virtual ~Singleton();

    // The manager stored under Key's entry as a Result, or an empty pointer when there is none or the
    // stored object is no Result. The pointer shares ownership with the registry.
    template <typename Key, typename Result = Key> static std::shared_ptr<Result> get()
    {
        static_assert(std::is_base_of_v<Singleton, Result>, "a registry lookup yields a Singleton");
        return std::dynamic_pointer_cast<Result>(SingletonRegistry::instance().find(keyOf<Key>()));
    }

    // Creates a default-constructed Concrete under Key's entry when that entry is free; true when it did.
    template <typename Key, typename Concrete = Key> static bool registerInstance()
    {
        static_assert(std::is_base_of_v<Singleton, Concrete>, "only Singletons are registered");
        static_assert(std::is_base_of_v<Key, Concrete>, "a manager is stored under its own type or a base type");
        return SingletonRegistry::instance().insertIfAbsent(keyOf<Key>(), [] { return std::make_shared<Concrete>(); });
    }

    // Empties the registry, as when the last plug-in instance of the library goes.
    static void clearRegistry();

    // The registry key of a type: the platform's run-time type name of that class.
    template <typename Key> static std::string keyOf() { return typeid(Key).name(); }
};
} // namespace bv::core::concurrency
