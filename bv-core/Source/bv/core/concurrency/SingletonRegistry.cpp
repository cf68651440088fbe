#include "bv/core/concurrency/SingletonRegistry.h"

#include "bv/core/concurrency/Singleton.h"

namespace bv::core::concurrency
{
SingletonRegistry& SingletonRegistry::instance()
{
    static SingletonRegistry registry;
    return registry;
}

SingletonRegistry::~SingletonRegistry()
{
    clear();
}

std::shared_ptr<Singleton> SingletonRegistry::find(const std::string& key) const
{
    const std::lock_guard<std::mutex> lock(mutex);
    const auto entry = entries.find(key);
    return entry != entries.end() ? entry->second : nullptr;
}

bool SingletonRegistry::insertIfAbsent(const std::string& key, const Factory& factory)
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (entries.count(key) != 0)
            return false;
    }

    // Declared before the lock, so that an object that lost a race is destroyed after the unlock.
    std::shared_ptr<Singleton> created = factory();
    if (created == nullptr)
        return false;

    const std::lock_guard<std::mutex> lock(mutex);
    return entries.try_emplace(key, std::move(created)).second;
}

void SingletonRegistry::clear()
{
    std::unordered_map<std::string, std::shared_ptr<Singleton>> removed;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        removed.swap(entries);
    }
    // removed goes out of scope here, outside the lock: a manager's destructor may use the registry.
}
} // namespace bv::core::concurrency
