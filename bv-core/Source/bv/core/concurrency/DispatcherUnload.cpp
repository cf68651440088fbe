#include "bv/core/concurrency/Dispatcher.h"

namespace bv::core::concurrency::detail
{
// The library's unload runs while its other threads still run, and their end needs nothing the
// unload holds.
bool mayJoinAtUnload()
{
    return true;
}
} // namespace bv::core::concurrency::detail
