#include "bv/core/concurrency/Dispatcher.h"

namespace bv::core::concurrency::detail
{
// At process exit the system has already ended the worker without a word to its thread library,
// and at FreeLibrary it holds the loader lock that the worker's end would need: a join would wait
// for good either way. A worker still running then is left as it is; it waits without a time limit
// and is never woken again.
bool mayJoinAtUnload()
{
    return false;
}
} // namespace bv::core::concurrency::detail
