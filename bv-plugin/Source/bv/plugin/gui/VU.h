#pragma once

#include "bv/core/ui/Color.h"
#include "bv/core/ui/Rect2D.h"
#include "bv/gui/base/View.h"
#include "bv/plugin/gui/ItemMenu.h"
#include "bv/plugin/gui/ItemMenuDelegate.h"
#include "bv/plugin/gui/VULabels.h"
#include "bv/plugin/gui/VUTicks.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace bv::plugin::gui
{
class VUDelegate;

// The editor's multichannel peak meter: per channel a bar of coloured segments with a clip indicator
// above it, dB ticks on both sides and a dB scale on the left. The bars show a held level that falls
// by the decay factor at every update unless a higher peak arrives; a segment is lit when the level
// held before the update lies above its threshold. A left click clears the clip indicators; a right
// click opens the channel-order menu, which the owner keeps and hands over with setOrderMenu.
//
// While the menu is open the meter's frame grows to hold it and the meter listens to presses
// anywhere, so that a press elsewhere closes it.
//
// Message thread only; the owner reads the levels from the processor's atomics and passes plain values.
class VU : public bv::gui::base::View, public ItemMenuDelegate
{
public:
    // maxChannels bounds the channel count for the meter's life; the per-channel storage is sized once
    // here, so updates never allocate.
    VU(std::int64_t segmentCount, std::uint64_t maxChannels);
    ~VU() override;

    VU(const VU&) = delete;
    VU& operator=(const VU&) = delete;

    void setDelegate(VUDelegate* newDelegate) { delegate = newDelegate; }

    // Counts above the meter's maximum are shown as the maximum; negative counts as none.
    void setChannelCount(std::int64_t count);
    std::int64_t channelCount() const { return channels; }

    // Linear block peaks and clip flags (non-zero: the channel clipped), indexed by channel. Channels
    // beyond either vector keep what they showed.
    void setLevels(const std::vector<double>& levels, const std::vector<double>& clips);
    // Puts the meter at rest once: empty bars, clip indicators cleared.
    void reset();
    void repaintIfNeeded();
    void resetClipIndicators();

    // At least one segment.
    void setSegmentCount(std::int64_t count);
    std::int64_t segmentCount() const { return segments; }
    // position 0 (bottom) to 1 (top).
    void addColourStop(double position, const core::ui::Color& colour);
    // Opaque blue for an index outside the bar.
    core::ui::Color segmentColour(std::size_t index) const;

    // Units.
    void setClipGap(double units);
    // Units from the meter's origin that the open menu stays inside; the width also bounds the menu's.
    void setMenuAreaWidth(double units);
    void setMenuAreaHeight(double units);
    void enableOrderMenu() { hasOrderMenu = true; }
    // Not owned: it becomes a subview of the meter, hidden, with the meter as its delegate.
    void setOrderMenu(ItemMenu* menu);

    // --- BaseView operations
    void setScale(double newScale) override;
    // The rectangle of the bars (units); the meter adds its tick and label margins around it.
    void setUnscaledFrame(const core::ui::Rect2D& barsFrame) override;
    void applyScale(double factor) override;
    void draw(bv::gui::base::GraphicsContext& context) override;
    void mouseDown(const bv::gui::base::ViewMouseEvent& event) override;
    void rightMouseDown(const bv::gui::base::ViewMouseEvent& event) override;

    // --- ItemMenuDelegate
    // Id 0 clears the clip indicators, id 1 asks for film order, any other id for buffer order.
    void itemMenuItemSelected(ItemMenu& menu, const ItemMenuItem& item) override;

    // --- State, as drawn
    // Linear amplitudes, index 0 the top segment.
    const std::vector<double>& thresholds() const { return segmentThresholds; }
    std::int64_t litSegments(std::size_t channel) const;
    double heldLevel(std::size_t channel) const;
    bool isClipped(std::size_t channel) const;
    bool needsRepaintFlag() const { return needsRepaint; }
    bool isAtRest() const { return isReset; }
    // Pixels.
    double segmentHeight() const { return segmentHeightPixels; }
    double barWidth() const { return barWidthPixels; }
    bool isOrderMenuOpen() const { return orderMenu != nullptr && !orderMenu->isHidden(); }
    // Pixels in meter coordinates.
    const core::ui::Rect2D& menuRect() const { return openMenuRect; }
    const core::ui::Rect2D& closedFrame() const { return closedMeterFrame; }
    // The bars' own unscaled frame, as last given to setUnscaledFrame (the view adds its tick margins).
    const core::ui::Rect2D& barsFrame() const { return barsRect; }

    // Sides, as the tick and label views use them: 1 left, 2 right, 3 both.
    static constexpr int leftSide = 1;
    static constexpr int rightSide = 2;
    // The margin a side with ticks or labels adds to the bars (units).
    static constexpr double sideMargin = 12.0;
    // The dB scale runs this far below the bars (units).
    static constexpr double labelOverhang = 12.0;

private:
    void computeThresholds();
    void computeGeometry(double factor);
    void rebuildSegmentColours();
    std::int64_t litSegmentsFor(double value) const;
    void closeOrderMenu();

    VUDelegate* delegate = nullptr;
    int ticksSides = 3;
    int labelsSides = 1;
    std::unique_ptr<VUTicks> leftTicks;
    std::unique_ptr<VUTicks> rightTicks;
    std::unique_ptr<VULabels> leftLabels;
    std::unique_ptr<VULabels> rightLabels;
    core::ui::Rect2D closedMeterFrame;
    core::ui::Rect2D barsRect;
    bool needsRepaint = true;
    bool isReset = false;
    bool hasOrderMenu = false;
    core::ui::Rect2D openMenuRect;
    ItemMenu* orderMenu = nullptr;
    double menuAreaWidth = 0.0;
    double menuAreaHeight = 0.0;
    std::vector<double> segmentThresholds;
    std::vector<core::ui::Color> segmentColours;
    // The stops as added; each position keeps its own colour when the segment count changes.
    std::vector<double> colourStopPositions;
    std::vector<core::ui::Color> colourStopColours;
    std::map<std::int64_t, core::ui::Color> colourStops;
    std::int64_t channels = 1;
    std::int64_t segments;
    std::size_t maxChannels;
    core::ui::Color clipColour{250.0 / 255.0, 97.0 / 255.0, 86.0 / 255.0, 1.0};
    core::ui::Color unlitColour{0.05, 0.05, 0.05, 1.0};
    double segmentGap = 1.0;
    double channelGap = 1.0;
    double clipGap = 3.0;
    double clipHeight = 2.0;
    double segmentHeightPixels = 0.0;
    double barWidthPixels = 0.0;
    double decay = 0.8;
    // The left margin of the bars (units) and the factor the frame was last made at.
    double leftMargin = 0.0;
    double appliedScale = 1.0;
    std::vector<std::int64_t> lit;
    std::vector<double> display;
    std::vector<double> previous;
    std::vector<bool> clipFlags;
    bool listensGlobally = false;
};
} // namespace bv::plugin::gui
