#pragma once

#include <cstdint>

namespace bv::gui::base
{
// The identity of a command: one of the standard edit commands below, which editable views answer
// through BaseView::canPerformCommand and BaseView::performCommand, or an application command of
// the shortcut table and the menus.
using CommandId = std::int64_t;

inline constexpr CommandId commandCut = 100000;
inline constexpr CommandId commandCopy = 100001;
inline constexpr CommandId commandPaste = 100002;
inline constexpr CommandId commandSelectAll = 100003;
} // namespace bv::gui::base
