#pragma once

#include <cstdint>

namespace bv::gui::base
{
// The pointer shapes a view can ask for. The mouse manager maps each kind to a framework cursor;
// values outside the list show the normal arrow.
enum class CursorKind : std::int64_t
{
    Arrow = 0,
    Text = 1,
    Crosshair = 2,
    ClosedHand = 3,
    OpenHand = 4,
    PointingHand = 5,
    PointingHandArrows = 6,
    Reserved7 = 7,
    Move = 8,
    ArrowLeftBar = 9,
    ArrowRightBar = 10,
    UpDownBar = 11,
    ArrowUpBar = 12,
    ArrowDownBar = 13,
    Zoom = 14,
    Rotate = 15,
    MoveSmall = 16,
    Eraser = 17,
    Pencil = 18,
    UpDownSmall = 19,
    LeftBracketLeft = 20,
    LeftBracketRight = 21,
    LeftBracketBoth = 22,
    RightBracketLeft = 23,
    RightBracketRight = 24,
    RightBracketBoth = 25,
    HorizontalArrowsBoxA = 26,
    HorizontalArrowsBoxB = 27,
    VerticalArrowsBoxA = 28,
    VerticalArrowsBoxB = 29,
    CopyHand = 30,
    ResizeCorner = 31
};
} // namespace bv::gui::base
