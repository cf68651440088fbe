/*
 * Defines the observer interface's virtual destructor out of line, in one place.
 */
#include "bv/core/concurrency/AbstractObserver.h"

namespace bv::core::concurrency
{
AbstractObserver::~AbstractObserver() = default;
} // namespace bv::core::concurrency
