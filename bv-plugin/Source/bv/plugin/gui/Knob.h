#pragma once

#include "bv/core/ui/Color.h"
#include "bv/core/ui/Point2D.h"
#include "bv/gui/base/AffineTransform.h"
#include "bv/gui/base/Gradient.h"
#include "bv/gui/base/GraphicsPath.h"
#include "bv/gui/base/GraphicsStroke.h"
#include "bv/gui/base/Image.h"
#include "bv/gui/base/View.h"
#include "bv/gui/time/Timer.h"
#include "bv/gui/time/TimerDelegate.h"
#include "bv/plugin/gui/KnobStyle.h"

#include <gsl/pointers>

#include <array>
#include <chrono>
#include <cstdint>

namespace bv::plugin::gui
{
class KnobDelegate;

// The editor's rotary control. It holds a normalised position, draws itself from a KnobStyle (body
// picture, two-tone track and value arcs, optional glow ring, triangular pointer) and turns drags,
// wheel steps, double clicks and alt-clicks into position changes and gesture boundaries for its
// delegate. It never touches a parameter itself.
//
// Angles are radians clockwise from 12 o'clock. Arcs, pointer, transforms and the glow gradient are
// rebuilt on a change of position or scale only; drawing strokes and fills what is stored.
//
// Gestures: a drag is one gesture from press to release; a run of wheel steps, double clicks,
// alt-clicks and timed gestures (beginTimedGesture) is one gesture that ends 100 ms after its last
// step. A drag that starts while such a gesture is open takes it over. A knob destroyed while a
// gesture is open ends it, so the host never keeps a gesture open.
//
// Threads: message thread only.
class Knob : public bv::gui::base::View, public virtual bv::gui::time::TimerDelegate
{
public:
    // Pixels of drag that cover the whole range, plain and with shift.
    static constexpr double dragPixelsPerRange = 200.0;
    static constexpr double fineDragPixelsPerRange = 4000.0;
    // The wheel's delta divided by these gives the position step, plain and with shift.
    static constexpr double wheelDivisor = 10.0;
    static constexpr double fineWheelDivisor = 200.0;
    static constexpr float gestureEndSeconds = 0.1f;

    Knob(gsl::not_null<const KnobStyle*> knobStyle, gsl::not_null<KnobDelegate*> knobDelegate);
    ~Knob() override;

    // Reloads pictures and angles and lays the knob out again at the current scale.
    void setStyle(gsl::not_null<const KnobStyle*> newStyle);
    const KnobStyle& style() const { return *knobStyle; }
    std::int32_t kind() const { return knobKind; }

    // No delegate call; repaints only when the position changes.
    void setValue(double newValue);
    double value() const { return toValue(knobPosition); }
    double position() const { return knobPosition; }
    double minimum() const { return minimumValue; }
    double maximum() const { return maximumValue; }
    double toValue(double normalised) const { return minimumValue + (maximumValue - minimumValue) * normalised; }
    double toNormalised(double someValue) const { return (someValue - minimumValue) / (maximumValue - minimumValue); }

    bool isEnabled() const { return enabled; }
    void setEnabled(bool isEnabled);
    bool isHighlighted() const { return highlighted; }
    void setHighlighted(bool isHighlighted);
    std::int64_t colorSchemeIndex() const { return schemeIndex; }
    void setColorSchemeIndex(std::int64_t index);
    bool arcFromEnd() const { return valueArcFromEnd; }
    void setArcFromEnd(bool fromEnd);

    // Opens a gesture, or prolongs the open timed one, to end 100 ms after the last call. During a
    // drag the drag's gesture holds and nothing is opened.
    void beginTimedGesture();
    // Ends an open gesture now: a drag stops, a pending end is sent at once.
    void endGesture();

    bool isDragging() const { return dragging; }
    bool showsPressedImage() const { return currentImage == &images[pressedImage]; }
    const bv::gui::time::Timer& gestureTimer() const { return gestureEndTimer; }

    // --- Geometry, for those who draw next to the knob
    double startAngle() const { return travelStart; }
    double endAngle() const { return travelEnd; }
    // The angle of the current position.
    double angle() const;
    // Where the pointer's apex is, in the view's pixels.
    core::ui::Point2D pointerApex() const;

    // --- BaseView operations
    void draw(bv::gui::base::GraphicsContext& context) override;
    void mouseDown(const bv::gui::base::ViewMouseEvent& event) override;
    void mouseDoubleClick(const bv::gui::base::ViewMouseEvent& event) override;
    void mouseUp(const bv::gui::base::ViewMouseEvent& event) override;
    void mouseDragged(const bv::gui::base::ViewMouseEvent& event) override;
    void scrollWheel(const bv::gui::base::ViewMouseEvent& event) override;
    void applyScale(double factor) override;
    void setUnscaledFrame(const core::ui::Rect2D& newFrame) override;

    void timerCallback(bv::gui::time::Timer* timer) override;

private:
    enum ImageIndex
    {
        normalImage = 0,
        pressedImage = 1,
        thirdImage = 2
    };

    void reloadStyle();
    void loadImages();
    void updateGeometry();
    void buildArcs(double currentAngle);
    void placePointer(double currentAngle);
    void buildGlowGradient();
    void normalise();
    void drawArcs(bv::gui::base::GraphicsContext& context);
    void drawPointer(bv::gui::base::GraphicsContext& context);
    void strokeArc(bv::gui::base::GraphicsContext& context, const bv::gui::base::GraphicsPath& path, double width);
    // A colour of the palette at the colour-scheme index (the product's blue palette when the style
    // has no palette there).
    const core::ui::Color& paletteColor(int role) const;
    core::ui::Color highlightOr(int role) const;
    core::ui::Color brightHighlightOr(int role) const;
    // Stops a pending end (the open gesture continues) or opens a gesture.
    void continueOrStartGesture();
    void startGestureEndTimer();
    void startDrag(const bv::gui::base::ViewMouseEvent& event);

    const KnobStyle* knobStyle;
    KnobDelegate* delegate;
    std::int32_t knobKind = KnobStyle::clamped;
    double knobPosition = 0.5;
    double minimumValue = 0.0;
    double maximumValue = 1.0;
    bool enabled = true;
    bool highlighted = false;
    std::int64_t schemeIndex = 0;
    bool valueArcFromEnd = false;
    bool dragging = false;
    core::ui::Point2D lastDragPoint;
    std::array<bv::gui::base::Image, 3> images;
    const bv::gui::base::Image* currentImage = &images[normalImage];
    double referenceSize = 0.0;
    bv::gui::base::Image glowMask;
    // Frame width and height less one pixel.
    double w = 0.0;
    double h = 0.0;
    double travelStart = 0.0;
    double travelEnd = 0.0;
    bv::gui::base::GraphicsPath trackPath;
    bv::gui::base::GraphicsPath valuePath;
    bv::gui::base::GraphicsPath glowPath;
    bv::gui::base::GraphicsPath pointerPath;
    core::ui::Point2D pointerCentroid;
    // Pixels: the pointer triangle's side.
    double pointerSide = 0.0;
    bv::gui::base::AffineTransform imageTransform;
    bv::gui::base::AffineTransform pointerOuterTransform;
    bv::gui::base::AffineTransform pointerInnerTransform;
    bv::gui::base::AffineTransform glowMaskTransform;
    bv::gui::base::Gradient glowGradient;
    bool hasGlowGradient = false;
    bv::gui::base::GraphicsStroke strokeType{1.0f, bv::gui::base::GraphicsStroke::curved,
                                             bv::gui::base::GraphicsStroke::rounded};
    // When a pending gesture is due to end.
    std::chrono::steady_clock::time_point gestureEndDue;
    bv::gui::time::Timer gestureEndTimer;
};
} // namespace bv::plugin::gui
