#pragma once

namespace bv::core::concurrency
{
// What an observer is told. It carries nothing: receiving one is the whole message.
class Notification
{
};
} // namespace bv::core::concurrency
