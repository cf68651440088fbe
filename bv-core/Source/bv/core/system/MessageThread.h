#pragma once

#include <atomic>
#include <functional>

namespace bv::core::system
{
// Runs the function at once on the framework's message thread; from any other thread posts a copy
// of it there and returns without waiting (dropped when there is no message loop). In dispatch
// mode 2 it runs at once on any thread. An empty function throws std::bad_function_call.
//
// The one service here meant for any thread.
void callOnMessageThread(const std::function<void()>& function);

// The process-wide dispatch mode, 0 until someone changes it.
std::atomic<int>& messageThreadDispatchMode();
} // namespace bv::core::system
