#pragma once

#include "bv/core/ui/Point2D.h"
#include "bv/core/ui/Rect2D.h"

#include <cstdint>
#include <string>
#include <vector>

// Facts about the machine for the help screen's support request, and the display areas that popups
// are placed in. Message thread (the display areas need the framework's desktop); the rest may be
// called from any thread.
namespace bv::core::system
{
// Milliseconds since 1970-01-01 UTC.
std::int64_t currentTimeMillis();

// ((installed physical memory in MiB) + 1) / 1024.
double getTotalMemoryGB();
double totalMemoryGBFromBytes(std::uint64_t bytes);

// The processor's vendor text, one space and its brand text (trimmed; empty when the processor
// reports none).
std::string getCpuDescription();
int getNumLogicalCpus();

// The name of the framework's operating-system type: "Windows 2000" ... "Windows 10", "Linux", and
// "Unknown OS" for any other.
std::string getOperatingSystemName();
// The kernel's release ("6.1.0-18-amd64") on Linux; empty on Windows.
std::string getKernelRelease();
std::string operatingSystemNameFor(int frameworkOperatingSystemType);

// The user area (without task bars, logical pixels) of the display that contains the point, or the
// main display's when none does.
ui::Rect2D getDisplayUserArea(const ui::Point2D& point);
// The user area of the main display; (0, 0, 0, 0) when there is none.
ui::Rect2D getMainDisplayUserArea();

namespace detail
{
struct DisplayArea
{
    ui::Rect2D totalArea;
    ui::Rect2D userArea;
    bool isMain = false;
};

// The choice behind the two functions above, on a given list of displays. The point is truncated
// to whole pixels; a display holds the pixels from its left and top edges up to, not including,
// its right and bottom edges.
ui::Rect2D userAreaContaining(const std::vector<DisplayArea>& displays, const ui::Point2D& point);
ui::Rect2D mainUserArea(const std::vector<DisplayArea>& displays);
} // namespace detail
} // namespace bv::core::system
