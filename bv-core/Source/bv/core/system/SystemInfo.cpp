/*
 * Gathers facts about the machine and chooses the display area for a point. The processor text
 * comes from the CPUID instruction on x86 and from JUCE elsewhere. The conversions from bytes to
 * GB and from system type to name take their input as arguments, so they give the same answer on
 * every machine. Both display queries build a fresh list with frameworkDisplays() and pass it to
 * the functions in detail, where the choice is made without touching the desktop.
 */
#include "bv/core/system/SystemInfo.h"

#include <juce_core/juce_core.h>
#include <juce_gui_basics/juce_gui_basics.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

namespace bv::core::system
{
namespace
{
#if defined(__x86_64__) || defined(__i386__)
// CPUID returns text as the raw bytes of its registers, lowest byte first, which is also their
// order in memory on x86.
void appendRegister(std::string& text, unsigned int value)
{
    char bytes[4];
    std::memcpy(bytes, &value, 4);
    text.append(bytes, 4);
}

std::string trimmed(const std::string& text)
{
    const auto isSpace = [](char c)
    { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}
#endif

// True when a cast to int is defined. The cast drops the fraction, so the open bounds lie one
// beyond the int range: 2147483647.9 passes and becomes 2147483647, while 2147483648.0, NaN and
// the infinities fail.
bool truncatesToInt(double value)
{
    return std::isfinite(value) && value > static_cast<double>(std::numeric_limits<int>::min()) - 1.0 &&
           value < static_cast<double>(std::numeric_limits<int>::max()) + 1.0;
}

ui::Rect2D toRect(const juce::Rectangle<int>& area)
{
    return {static_cast<double>(area.getX()), static_cast<double>(area.getY()), static_cast<double>(area.getWidth()),
            static_cast<double>(area.getHeight())};
}

std::vector<detail::DisplayArea> frameworkDisplays()
{
    std::vector<detail::DisplayArea> displays;
    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
        displays.push_back({toRect(display.totalArea), toRect(display.userArea), display.isMain});
    return displays;
}
} // namespace

std::int64_t currentTimeMillis()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

double totalMemoryGBFromBytes(std::uint64_t bytes)
{
    // The shift drops any part of a MiB. 16 GiB are 16384 MiB, which gives 16385 / 1024 =
    // 16.0009765625; zero bytes give 1 / 1024, not 0.
    const auto mebibytes = static_cast<std::uint32_t>(bytes >> 20);
    return (static_cast<double>(mebibytes) + 1.0) / 1024.0;
}

std::string getCpuDescription()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    std::string vendor;
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) != 0)
    {
        // Leaf 0 holds the twelve letters in the order EBX, EDX, ECX; appending in register order
        // would scramble the name.
        appendRegister(vendor, ebx);
        appendRegister(vendor, edx);
        appendRegister(vendor, ecx);
    }
    std::string brand;
    // The brand text spans three leaves of 16 bytes, so it is read only when the highest extended
    // leaf reaches the last of them. Otherwise brand stays empty and the result ends in the space.
    if (__get_cpuid_max(0x80000000u, nullptr) > 0x80000003u)
    {
        for (unsigned int leaf = 0x80000002u; leaf <= 0x80000004u; ++leaf)
        {
            __get_cpuid(leaf, &eax, &ebx, &ecx, &edx);
            for (const auto value : {eax, ebx, ecx, edx})
                appendRegister(brand, value);
        }
        // The 48 characters are padded with NULs.
        brand = trimmed(brand.substr(0, brand.find('\0')));
    }
    return vendor + " " + brand;
#else
    return (juce::SystemStats::getCpuVendor() + " " + juce::SystemStats::getCpuModel().trim()).toStdString();
#endif
}

int getNumLogicalCpus()
{
    return juce::SystemStats::getNumCpus();
}

std::string operatingSystemNameFor(int frameworkOperatingSystemType)
{
    switch (frameworkOperatingSystemType)
    {
    case juce::SystemStats::Win2000:
        return "Windows 2000";
    case juce::SystemStats::WinXP:
        return "Windows XP";
    case juce::SystemStats::WinVista:
        return "Windows Vista";
    case juce::SystemStats::Windows7:
        return "Windows 7";
    case juce::SystemStats::Windows8_0:
        return "Windows 8.0";
    case juce::SystemStats::Windows8_1:
        return "Windows 8.1";
    case juce::SystemStats::Windows10:
        return "Windows 10";
    case juce::SystemStats::Linux:
        return "Linux";
    default:
        return "Unknown OS";
    }
}

std::string getOperatingSystemName()
{
    return operatingSystemNameFor(static_cast<int>(juce::SystemStats::getOperatingSystemType()));
}

ui::Rect2D getDisplayUserArea(const ui::Point2D& point)
{
    return detail::userAreaContaining(frameworkDisplays(), point);
}

ui::Rect2D getMainDisplayUserArea()
{
    return detail::mainUserArea(frameworkDisplays());
}

namespace detail
{
ui::Rect2D userAreaContaining(const std::vector<DisplayArea>& displays, const ui::Point2D& point)
{
    // A coordinate that int cannot hold skips the search and goes straight to the main display.
    if (truncatesToInt(point.x) && truncatesToInt(point.y))
    {
        // Truncation goes toward zero, so -0.5 becomes 0 and counts as lying on a display that
        // starts at 0.
        const auto x = static_cast<double>(static_cast<int>(point.x));
        const auto y = static_cast<double>(static_cast<int>(point.y));
        for (const auto& display : displays)
        {
            const auto& area = display.totalArea;
            // With displays at 0..1920 and 1920..3840, x = 1919.9 belongs to the first and 1920 to
            // the second. Where areas overlap, the earlier display in the list wins.
            if (x >= area.x && y >= area.y && x < area.x + area.width && y < area.y + area.height)
                return display.userArea;
        }
    }
    return mainUserArea(displays);
}

ui::Rect2D mainUserArea(const std::vector<DisplayArea>& displays)
{
    for (const auto& display : displays)
        if (display.isMain)
            return display.userArea;
    return {};
}
} // namespace detail
} // namespace bv::core::system
