#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace bv::core::concurrency
{
class Singleton;

// The library's one table of per-process managers, keyed by the type name of their key type.
// Every plug-in instance of the library shares it. The registry keeps one reference to each
// manager; whoever looks one up may keep it alive beyond a clearing.
//
// Threads: the system registers, looks up and clears on the message thread, but a Linux host may
// create instances on another thread than the one that runs the framework's messages, so every
// operation may be called from any thread. The mutex guards the table only: a manager is never
// constructed or destroyed while it is held, so managers may use the registry in their own
// constructors and destructors.
class SingletonRegistry
{
public:
    using Factory = std::function<std::shared_ptr<Singleton>()>;

    static SingletonRegistry& instance();

    ~SingletonRegistry();

    // The entry under key, or an empty pointer.
    std::shared_ptr<Singleton> find(const std::string& key) const;

    // Builds an object with the factory and stores it under key when key has no entry yet; true when it
    // stored one. When two threads race for the same key, the loser's object is dropped and it gets false.
    bool insertIfAbsent(const std::string& key, const Factory& factory);

    // Removes every entry; managers whose last reference was the registry's are destroyed.
    void clear();

private:
    SingletonRegistry() = default;

    mutable std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<Singleton>> entries;
};
} // namespace bv::core::concurrency
