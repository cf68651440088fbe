/*
 * Turns per-channel peak levels into bars of lit segments and runs the meter's pop-up menu.
 * setLevels decays the held levels and converts them to lit-segment counts through a table of
 * linear thresholds; draw paints those counts with sizes that computeGeometry worked out
 * beforehand. Level updates set a flag that repaintIfNeeded later turns into a single repaint.
 * Thresholds, colours and pixel sizes depend on the segment count, so setSegmentCount recomputes
 * them together. Opening the menu enlarges the frame and registers a global mouse listener;
 * closeOrderMenu undoes both.
 */
#include "bv/plugin/gui/VU.h"

#include "bv/core/concurrency/Singleton.h"
#include "bv/gui/base/GraphicsContext.h"
#include "bv/gui/base/MouseListenerMask.h"
#include "bv/gui/base/MouseManager.h"
#include "bv/plugin/gui/VUDelegate.h"

#include <algorithm>
#include <cmath>

namespace bv::plugin::gui
{
namespace
{
using bv::core::ui::Color;
using bv::core::ui::Rect2D;

const Color noStopColour{0.0, 0.0, 1.0, 1.0};

constexpr double menuMinimumWidth = 50.0;

bool hasSide(int sides, int side)
{
    return sides == side || sides == (VU::leftSide | VU::rightSide);
}

// The dB value of threshold i of n: -0.1 dB at the top, then straight lines through -6 dB at index
// n/4 - 1, -18 dB at n/2 - 1, -36 dB at 3n/4 - 1 and -60 dB at the bottom. Each stretch is used only
// for the indices it holds, so its length is at least one and no division is by zero, also for bars
// of fewer than eight segments, where some stretches hold no index at all.
double thresholdDb(std::int64_t i, std::int64_t n)
{
    if (i == 0)
        return -0.1;
    const std::int64_t q = n / 4;
    const std::int64_t m = n / 2;
    const std::int64_t k = 3 * n / 4;
    // With n = 40 the stretches end at indices 9, 19, 29 and 39, so index 10 gives -6 - 12 x 1/10
    // = -7.2 dB. With n = 4 the first stretch holds nothing beyond index 0, and indices 1 to 3
    // give -18, -36 and -60 dB.
    if (i <= q - 1)
        return -6.0 * double(i) / double(q - 1);
    if (i <= m - 1)
        return -6.0 - 12.0 * double(i - q + 1) / double(m - q);
    if (i <= k - 1)
        return -18.0 - 18.0 * double(i - m + 1) / double(k - m);
    return -36.0 - 24.0 * double(i - k + 1) / double(n - k);
}

// floor((n - 1) x position + 1): the first segment, counted from the bottom, above a stop.
std::int64_t stopKey(double position, std::int64_t n)
{
    const double key = std::floor(double(n - 1) * position + 1.0);
    // Positions outside 0..1 (or not numbers) would name segments that do not exist.
    if (!(key >= 0.0))
        return 0;
    // The bound is tested before the cast because converting a double too large for the integer
    // type is undefined. With n = 10, position 0.5 gives floor(5.5) = 5 and position 1 gives 10,
    // one past the last index.
    return key > double(n) ? n : std::int64_t(key);
}
} // namespace

// maxChannels is declared ahead of the per-channel vectors in the class, so it is already set when
// it sizes them; keep that order. A segment count below one becomes one, which keeps the divisions
// by it valid.
VU::VU(std::int64_t segmentCount, std::uint64_t maximumChannels)
    : leftTicks(std::make_unique<VUTicks>()), rightTicks(std::make_unique<VUTicks>()),
      leftLabels(std::make_unique<VULabels>()), rightLabels(std::make_unique<VULabels>()),
      segments(std::max<std::int64_t>(segmentCount, 1)), maxChannels(std::size_t(maximumChannels)), lit(maxChannels, 0),
      display(maxChannels, 0.0), previous(maxChannels, 0.0), clipFlags(maxChannels, false)
{
    setDrawsBackground(false);
    channels = std::min<std::int64_t>(channels, std::int64_t(maxChannels));
    addSubview(leftTicks.get());
    addSubview(rightTicks.get());
    addSubview(leftLabels.get());
    addSubview(rightLabels.get());
    // All four side views exist whatever the side settings say; a side without ticks or labels
    // just hides its view, so later code can use the pointers unchecked.
    leftTicks->setHidden(!hasSide(ticksSides, leftSide));
    rightTicks->setHidden(!hasSide(ticksSides, rightSide));
    leftLabels->setHidden(!hasSide(labelsSides, leftSide));
    rightLabels->setHidden(!hasSide(labelsSides, rightSide));

    segmentColours.assign(std::size_t(segments), noStopColour);
    computeThresholds();
    computeGeometry(scale());
}

VU::~VU()
{
    // The menu belongs to the owner and may be gone already: only the listener entry is undone here.
    if (listensGlobally)
        if (const auto mouse = core::concurrency::Singleton::get<bv::gui::base::MouseManager>())
            mouse->removeGlobalListener(this);
}

// The per-channel storage is not resized or cleared: a channel dropped here keeps its level and
// clip flag and shows them again if the count rises.
void VU::setChannelCount(std::int64_t count)
{
    const auto clamped = std::clamp<std::int64_t>(count, 0, std::int64_t(maxChannels));
    if (clamped == channels)
        return;
    channels = clamped;
    computeGeometry(appliedScale);
    needsRepaint = true;
}

void VU::setLevels(const std::vector<double>& levels, const std::vector<double>& clips)
{
    const auto count = std::min({std::size_t(channels), levels.size(), clips.size()});
    for (std::size_t c = 0; c < count; ++c)
    {
        const bool clipped = clips[c] != 0.0;
        if (clipped != clipFlags[c])
        {
            clipFlags[c] = clipped;
            needsRepaint = true;
        }
        previous[c] = display[c];
        // The decay applies per call, so the fall speed follows the update rate: a held 1.0 drops
        // to 0.8, then 0.64, under silence. The decayed value must stay the first argument, since
        // std::max then returns it when the level is not a number.
        display[c] = std::max(display[c] * decay, std::abs(levels[c]));
        // The bar follows the value held before this update.
        const auto litNow = litSegmentsFor(previous[c]);
        if (litNow != lit[c])
        {
            lit[c] = litNow;
            needsRepaint = true;
        }
    }
    isReset = false;
}

void VU::reset()
{
    // An owner may call this repeatedly while idle: the delegate is told once, and the next
    // setLevels arms it again.
    if (isReset)
        return;
    std::fill(display.begin(), display.end(), 0.0);
    std::fill(previous.begin(), previous.end(), 0.0);
    std::fill(lit.begin(), lit.end(), 0);
    resetClipIndicators();
    isReset = true;
}

void VU::repaintIfNeeded()
{
    if (!needsRepaint)
        return;
    repaint();
    needsRepaint = false;
}

// The delegate is called on every request, even when no flag was set, so it must not call back
// here from vuResetRequested.
void VU::resetClipIndicators()
{
    std::fill(clipFlags.begin(), clipFlags.end(), false);
    if (delegate != nullptr)
        delegate->vuResetRequested(*this);
    needsRepaint = true;
}

void VU::setSegmentCount(std::int64_t count)
{
    const auto n = std::max<std::int64_t>(count, 1);
    if (n == segments)
        return;
    segments = n;
    // The colour table must have its new size before rebuildSegmentColours, which writes to it by
    // index up to the segment count.
    segmentColours.resize(std::size_t(n), noStopColour);
    computeThresholds();
    computeGeometry(appliedScale);
    rebuildSegmentColours();
    // The old counts refer to the former thresholds. The held levels stay, so the next setLevels
    // lights the bars again.
    std::fill(lit.begin(), lit.end(), 0);
    needsRepaint = true;
}

void VU::addColourStop(double position, const Color& colour)
{
    // The raw position is kept beside its colour because the segment key derived from it changes
    // with the segment count.
    colourStopPositions.push_back(position);
    colourStopColours.push_back(colour);
    rebuildSegmentColours();
}

Color VU::segmentColour(std::size_t index) const
{
    return index < segmentColours.size() ? segmentColours[index] : noStopColour;
}

// Only the bars' sizes are recomputed here; the tick and label views take the new gap at the next
// setUnscaledFrame.
void VU::setClipGap(double units)
{
    clipGap = units;
    computeGeometry(appliedScale);
}

void VU::setMenuAreaWidth(double units)
{
    menuAreaWidth = units;
    if (orderMenu != nullptr)
        orderMenu->setMaxWidth(units);
}

void VU::setMenuAreaHeight(double units)
{
    menuAreaHeight = units;
}

void VU::setOrderMenu(ItemMenu* menu)
{
    if (menu == orderMenu)
        return;
    // The outgoing menu is still used here, so it must be alive when it is replaced. It is closed
    // while orderMenu still points to it, since closeOrderMenu acts on that pointer.
    if (orderMenu != nullptr)
    {
        closeOrderMenu();
        removeSubview(orderMenu);
    }
    orderMenu = menu;
    if (orderMenu == nullptr)
        return;
    addSubview(orderMenu);
    orderMenu->dismiss();
    orderMenu->setDelegate(this);
    // Zero means that no width has been given yet; setMenuAreaWidth passes a later one on to the
    // menu itself.
    if (menuAreaWidth > 0.0)
        orderMenu->setMaxWidth(menuAreaWidth);
}

void VU::setScale(double newScale)
{
    if (newScale != scale())
        BaseView::setScale(newScale);
    if (hasOrderMenu && orderMenu != nullptr)
    {
        orderMenu->dismiss();
        orderMenu->setScale(newScale);
    }
    leftTicks->setScale(newScale);
    rightTicks->setScale(newScale);
    leftLabels->setScale(newScale);
    rightLabels->setScale(newScale);
}

void VU::setUnscaledFrame(const Rect2D& barsFrame)
{
    leftMargin = hasSide(ticksSides, leftSide) || hasSide(labelsSides, leftSide) ? sideMargin : 0.0;
    const double rightMargin = hasSide(ticksSides, rightSide) || hasSide(labelsSides, rightSide) ? sideMargin : 0.0;
    if (hasOrderMenu && orderMenu != nullptr)
    {
        orderMenu->setMinWidth(menuMinimumWidth);
        // A placeholder; rightMouseDown gives the menu its real size and place when it opens.
        orderMenu->setUnscaledFrame({0.0, 0.0, 1.0, 1.0});
    }
    barsRect = barsFrame;
    const double w = barsFrame.width;
    const double h = barsFrame.height;
    // The ticks start where the bars' top segment does, below the clip indicator.
    const double top = clipGap + clipHeight;
    const double rightX = w + leftMargin + 1.0;
    leftTicks->setUnscaledFrame({0.0, top, 11.0, h - top});
    leftLabels->setUnscaledFrame({0.0, top, 11.0, h - top + labelOverhang});
    rightTicks->setUnscaledFrame({rightX, top, 11.0, h - top});
    rightLabels->setUnscaledFrame({rightX, top, 11.0, h - top + labelOverhang});

    // With margins of 12 on both sides, bars at {100, 10, 40, 200} give a meter frame of {88, 10,
    // 64, 212}. barsRect and leftMargin are set beforehand because applyScale and draw work from
    // them.
    BaseView::setUnscaledFrame(
        {barsFrame.x - leftMargin, barsFrame.y, w + leftMargin + rightMargin, h + labelOverhang});
    applyScale(scale());
}

void VU::applyScale(double factor)
{
    // Closing must come first: it restores the previous closed frame, which would otherwise
    // overwrite the one set below.
    closeOrderMenu();
    appliedScale = factor;
    setFrame(unscaledFrame() * factor);
    closedMeterFrame = frame();
    computeGeometry(factor);
}

void VU::draw(bv::gui::base::GraphicsContext& context)
{
    if (isHidden())
        return;
    const double s = appliedScale;
    const double step = segmentGap * s + segmentHeightPixels;
    double x = leftMargin * s;
    for (std::size_t c = 0; c < std::size_t(channels); ++c)
    {
        const auto litCount = std::clamp<std::int64_t>(lit[c], 0, segments);
        // Segment 0 sits at the bottom and y falls towards the top, where the clip indicator
        // occupies the first clipHeight units.
        double y = s * barsRect.height - segmentHeightPixels;
        for (std::int64_t j = 0; j < segments; ++j)
        {
            context.setColor(j < litCount ? segmentColours[std::size_t(j)] : unlitColour);
            context.fillRect({x, y, barWidthPixels, segmentHeightPixels});
            y -= step;
        }
        context.setColor(clipFlags[c] ? clipColour : unlitColour);
        context.fillRect({x, 0.0, barWidthPixels, clipHeight * s});
        x += channelGap * s + barWidthPixels;
    }
}

void VU::mouseDown(const bv::gui::base::ViewMouseEvent& event)
{
    if (isOrderMenuOpen())
    {
        // While the menu is open, a press outside it only closes it and leaves the clip indicators
        // alone; a press inside is left to the menu.
        if (!openMenuRect.contains({event.x, event.y}))
            closeOrderMenu();
        return;
    }
    closeOrderMenu();
    // A press elsewhere that still reaches the meter as a listener is no click on it.
    if (event.fromGlobalListener && !event.inside)
        return;
    resetClipIndicators();
}

void VU::rightMouseDown(const bv::gui::base::ViewMouseEvent& event)
{
    const auto& bounds = frame();
    if (event.x < 0.0 || event.y < 0.0 || event.x > bounds.width || event.y > bounds.height)
    {
        closeOrderMenu();
        return;
    }
    if (!hasOrderMenu || orderMenu == nullptr)
        return;
    // With the menu open, the frame also covers the area added for it; a right click there,
    // outside the meter proper, does not move the menu.
    if (event.x > closedMeterFrame.width || event.y > closedMeterFrame.height)
        return;

    const double s = appliedScale;
    const double w = orderMenu->naturalWidth();
    const double f = orderMenu->getListHeight();
    // The menu opens at the pointer but is pushed back inside the menu area: in an area 300 wide,
    // an 80-wide menu clicked at x = 250 starts at 220. The rectangle is in pixels, hence the
    // division by the scale below.
    openMenuRect = {std::min(menuAreaWidth * s - w, event.x), std::min(menuAreaHeight * s - f, event.y), w, f};
    if (s > 0.0)
        orderMenu->setUnscaledFrame(openMenuRect * (1.0 / s));
    // The origin stays put, so event coordinates keep their meaning. Growing from the click point
    // is enough, because the menu never starts to the right of it or below it.
    setFrame({closedMeterFrame.x, closedMeterFrame.y, std::max(w + event.x, closedMeterFrame.width),
              std::max(f + event.y, closedMeterFrame.height)});
    // A right click while the menu is open only moves it; the listener is already registered then.
    if (orderMenu->isHidden())
    {
        orderMenu->open(0);
        if (const auto mouse = core::concurrency::Singleton::get<bv::gui::base::MouseManager>())
        {
            mouse->addGlobalListener(this,
                                     bv::gui::base::mouseListener::leftDown | bv::gui::base::mouseListener::rightDown);
            listensGlobally = true;
            setIsGlobalListener(true);
        }
    }
}

void VU::itemMenuItemSelected(ItemMenu&, const ItemMenuItem& item)
{
    if (item.id == 0)
        resetClipIndicators();
    else if (delegate != nullptr)
        delegate->vuOrderSelected(*this, item.id == 1);
    // Closing comes last and still restores the frame if the delegate has dismissed the menu
    // during the call.
    closeOrderMenu();
}

// The state getters check against the maximum channel count, not the current one, so a channel
// that is not shown still reports its stored state.
std::int64_t VU::litSegments(std::size_t channel) const
{
    return channel < lit.size() ? lit[channel] : 0;
}

double VU::heldLevel(std::size_t channel) const
{
    return channel < display.size() ? display[channel] : 0.0;
}

bool VU::isClipped(std::size_t channel) const
{
    return channel < clipFlags.size() && clipFlags[channel];
}

// Converts dB to linear amplitude, so levels are compared without taking logarithms at each
// update: -6 dB becomes about 0.501.
void VU::computeThresholds()
{
    segmentThresholds.resize(std::size_t(segments));
    for (std::int64_t i = 0; i < segments; ++i)
        segmentThresholds[std::size_t(i)] = std::pow(10.0, thresholdDb(i, segments) / 20.0);
}

void VU::computeGeometry(double factor)
{
    const double s = factor;
    const double n = double(segments);
    // For bars 200 units high with 40 segments at scale 1 this is (200 - 38 - 3 - 2) / 40 = 3.925
    // pixels.
    segmentHeightPixels = (s * barsRect.height - (n - 2.0) * segmentGap * s - clipGap * s - clipHeight * s) / n;
    barWidthPixels =
        channels > 0 ? (s * barsRect.width - double(channels - 1) * channelGap * s) / double(channels) : 0.0;
}

void VU::rebuildSegmentColours()
{
    colourStops.clear();
    // Stops that fall on the same key share one entry, and the one added last wins.
    for (std::size_t i = 0; i < colourStopPositions.size(); ++i)
        colourStops[stopKey(colourStopPositions[i], segments)] = colourStopColours[i];

    if (colourStops.empty())
    {
        std::fill(segmentColours.begin(), segmentColours.end(), noStopColour);
        return;
    }
    if (colourStops.size() == 1)
    {
        std::fill(segmentColours.begin(), segmentColours.end(), colourStops.begin()->second);
        return;
    }
    // Each stop colours the segments from the previous stop's key up to just below its own; those from
    // the last key upwards keep their colour.
    std::int64_t from = 0;
    // The map iterates in ascending key order, whatever order the stops were added in. With 10
    // segments, stops at 0.5 and 1 have keys 5 and 10: the first colours segments 0 to 4, the
    // second 5 to 9.
    for (const auto& [key, colour] : colourStops)
    {
        for (std::int64_t j = from; j < key && j < segments; ++j)
            segmentColours[std::size_t(j)] = colour;
        from = key;
    }
}

// Thresholds run from the top down, so the first one exceeded gives the highest lit segment, and
// everything below it counts too. With 40 segments, 0.5 first exceeds index 10 (about 0.437),
// which lights 30. A value equal to a threshold does not light its segment.
std::int64_t VU::litSegmentsFor(double value) const
{
    for (std::int64_t i = 0; i < segments; ++i)
        if (value > segmentThresholds[std::size_t(i)])
            return segments - i;
    return 0;
}

void VU::closeOrderMenu()
{
    // The owner may have dismissed the menu itself (rebuilding it does): the frame and the listener
    // entry are undone all the same.
    const bool menuShown = isOrderMenuOpen();
    // With nothing to undo, the frame is left untouched, so callers may call this at any time.
    if (!menuShown && !listensGlobally)
        return;
    setFrame(closedMeterFrame);
    if (menuShown)
        orderMenu->dismiss();
    if (listensGlobally)
    {
        if (const auto mouse = core::concurrency::Singleton::get<bv::gui::base::MouseManager>())
            mouse->removeGlobalListener(this);
        listensGlobally = false;
        setIsGlobalListener(false);
    }
}
} // namespace bv::plugin::gui
