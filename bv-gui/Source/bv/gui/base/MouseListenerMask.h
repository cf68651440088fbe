#pragma once

#include <cstdint>

namespace bv::gui::base
{
// The events a global mouse listener asks for, as bits of one 64-bit word.
using MouseListenerMask = std::int64_t;

namespace mouseListener
{
// Left presses anywhere.
inline constexpr MouseListenerMask leftDown = 0x1;
// Every move; the hit view itself gets this copy only when it also asks for entry or exit.
inline constexpr MouseListenerMask moved = 0x8;
// The pointer comes inside the listener's bounds.
inline constexpr MouseListenerMask entered = 0x10;
// The pointer leaves the listener's bounds.
inline constexpr MouseListenerMask exited = 0x20;
// Presses of any other button anywhere.
inline constexpr MouseListenerMask rightDown = 0x40;
// A press or a wheel event on a view that is neither the listener nor inside it.
inline constexpr MouseListenerMask downOutside = 0x200;
} // namespace mouseListener
} // namespace bv::gui::base
