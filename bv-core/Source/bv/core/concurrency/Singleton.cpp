/*
 * Empties the one shared registry, which destroys managers outside its lock.
 */
#include "bv/core/concurrency/Singleton.h"

namespace bv::core::concurrency
{
Singleton::~Singleton() = default;

void Singleton::clearRegistry()
{
    SingletonRegistry::instance().clear();
}
} // namespace bv::core::concurrency
