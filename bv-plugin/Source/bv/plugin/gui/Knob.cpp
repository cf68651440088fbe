/*
 * Draws a rotary knob and turns drags, wheel steps and clicks into a normalised position that it
 * reports to a delegate. The position becomes an angle, and the angle becomes the arcs and
 * pointer; drawing then uses these cached paths and transforms. A change of size, style, highlight
 * or colour scheme goes through applyScale, which rebuilds everything, while a change of value
 * needs just updateGeometry. User edits are bracketed by a gesture start and end: a drag ends with
 * the mouse button, while wheel steps, alt-clicks and double-clicks end by a timer that further
 * input postpones.
 */
#include "bv/plugin/gui/Knob.h"

#include "bv/gui/base/BuiltInPictures.h"
#include "bv/gui/base/GraphicsContext.h"
#include "bv/gui/time/EarlyTick.h"
#include "bv/plugin/gui/KnobDelegate.h"
#include "bv/plugin/gui/KnobStyles.h"

#include <algorithm>
#include <cmath>

namespace bv::plugin::gui
{
using bv::gui::base::AffineTransform;
using bv::gui::base::GraphicsContext;
using bv::gui::base::GraphicsPath;
using bv::gui::base::Image;
using bv::gui::base::ViewMouseEvent;
using core::ui::Color;
using core::ui::Point2D;
using Role = KnobColorScheme::Role;

namespace
{
constexpr double twoPi = 6.283185307179586;
// Half the width of the short value segment, and how far the glow path runs past the value.
constexpr double valueSegmentHalfWidth = 0.09;
constexpr double glowOvershoot = 0.25;
// The glow mask's clear gap starts 12 degrees after its top; turned back by this much it ends the
// glow about 0.16 radians past the value.
constexpr double glowMaskTurnBack = 0.05;
constexpr double glowPeakAlpha = 0.3;
constexpr double highlightBrightening = 0.1;
constexpr double pointerInnerScale = 0.8;

// Geometry is computed in double and narrowed here, at the calls that take float.
float f(double value)
{
    return static_cast<float>(value);
}
} // namespace

// The style and the delegate are kept as plain pointers, so both must outlive the knob. The glow
// mask is loaded before reloadStyle because the geometry built there reads the mask's width.
Knob::Knob(gsl::not_null<const KnobStyle*> style, gsl::not_null<KnobDelegate*> knobDelegate)
    : knobStyle(style.get()), delegate(knobDelegate.get()), gestureEndTimer(this)
{
    glowMask = Image::fromEmbedded(bv::gui::base::pictures::knobGlowMask);
    reloadStyle();
}

Knob::~Knob()
{
    // Closes a gesture that is still open, so the delegate gets an end for the start it was told
    // of. It must therefore still be alive here.
    endGesture();
}

void Knob::setStyle(gsl::not_null<const KnobStyle*> newStyle)
{
    if (newStyle.get() == knobStyle)
        return;
    knobStyle = newStyle.get();
    reloadStyle();
}

void Knob::reloadStyle()
{
    knobKind = knobStyle->kind;
    loadImages();
    // Angles are in radians with 0 at the top, and the travel lies evenly on both sides of it. A
    // sweep of 0.75 gives (0.125 - 0.5) x 2 pi, about -2.36 (-135 degrees), and an end at +135
    // degrees.
    travelStart = ((1.0 - knobStyle->sweep) / 2.0 - 0.5) * twoPi;
    travelEnd = travelStart + knobStyle->sweep * twoPi;
    applyScale(scale());
}

void Knob::loadImages()
{
    for (std::size_t i = 0; i < images.size(); ++i)
        images[i] = Image::fromEmbedded(knobStyle->images[i]);
    referenceSize = images[normalImage].width();
    // currentImage points into the images array. Choosing it by dragging keeps the pressed picture
    // when the style changes in the middle of a drag.
    currentImage = &images[dragging ? pressedImage : normalImage];
}

// Sets the position from outside without telling the delegate. Values that are not finite are
// ignored, and the comparison comes after normalise, so a value clamped back to the present
// position causes no repaint.
void Knob::setValue(double newValue)
{
    if (!std::isfinite(newValue))
        return;
    const double previous = knobPosition;
    knobPosition = toNormalised(newValue);
    normalise();
    if (knobPosition == previous)
        return;
    updateGeometry();
    repaint();
}

// Clamped knobs stop at 0 and 1. Wrapping knobs keep the fractional part, so 1.25 becomes 0.25 and
// -0.25 becomes 0.75, while exactly 1.0 stays 1.0 and remains distinct from 0. With another kind
// the position is left unbounded.
void Knob::normalise()
{
    if (knobKind == KnobStyle::clamped)
        knobPosition = std::clamp(knobPosition, 0.0, 1.0);
    else if (knobKind == KnobStyle::wrapping && (knobPosition > 1.0 || knobPosition < 0.0))
        knobPosition -= std::floor(knobPosition);
}

void Knob::setEnabled(bool isEnabled)
{
    enabled = isEnabled;
    repaint();
}

void Knob::setHighlighted(bool isHighlighted)
{
    if (highlighted == isHighlighted)
        return;
    highlighted = isHighlighted;
    // The glow's colour follows the highlight.
    applyScale(scale());
    repaint();
}

void Knob::setColorSchemeIndex(std::int64_t index)
{
    schemeIndex = index;
    // The glow gradient has the scheme's colour built in, so it must be rebuilt; the other colours
    // are looked up when drawing.
    applyScale(scale());
    repaint();
}

void Knob::setArcFromEnd(bool fromEnd)
{
    valueArcFromEnd = fromEnd;
    updateGeometry();
    repaint();
}

// --- Geometry

void Knob::setUnscaledFrame(const core::ui::Rect2D& newFrame)
{
    // Stored without the toolkit's layout at scale 1, then laid out once at the current scale.
    BaseView::setUnscaledOrigin(newFrame.origin());
    BaseView::setUnscaledSize(newFrame.size());
    applyScale(scale());
}

// Recomputes all pixel geometry for scale s. The order matters: w and h come first because the
// later steps read them, and updateGeometry comes last because it needs the pointer's size and
// centroid.
void Knob::applyScale(double s)
{
    setFrame(unscaledFrame() * s);
    w = frame().width - 1.0;
    h = frame().height - 1.0;

    if (knobStyle->hasGlowRing)
    {
        glowGradient.start = Point2D{w / 2.0, h / 2.0};
        glowGradient.end = Point2D{w / 2.0, 0.0};
    }

    pointerSide = knobStyle->pointerSize * s;
    // Height of an equilateral triangle with this side. A side of 10 gives k = 8.66, the apex at
    // (5, 0), the base at y = 8.66 and the centroid two thirds down, at (5, 5.77).
    const double k = pointerSide * std::sqrt(0.75);
    pointerPath.clear();
    pointerPath.addTriangle(0.0f, f(k), f(pointerSide / 2.0), 0.0f, f(pointerSide), f(k));
    pointerCentroid = {pointerSide / 2.0, 2.0 * k / 3.0};

    double arcInset = 0.0;
    if (knobStyle->hasGlowRing)
    {
        arcInset = s * knobStyle->glowRingWidth;
        buildGlowGradient();
    }
    else if (knobStyle->drawsArcs)
    {
        arcInset = s * knobStyle->trackOuterWidth;
    }

    // The picture sits inside the ring or track. With w = 99, a total inset of 10 and a picture
    // 158 wide, the factor is 79 / 158 = 0.5. The check below avoids dividing by zero when the
    // picture has no width.
    const double imageInset = s * knobStyle->imageInset + arcInset;
    imageTransform = AffineTransform();
    if (referenceSize > 0.0)
        imageTransform.scale(f((w - 2.0 * imageInset) / referenceSize));
    imageTransform.translate(f(imageInset), f(imageInset));

    updateGeometry();
}

// Maps the position linearly onto the travel: 0 gives travelStart, 0.5 gives 0 (the top) and 1
// gives travelEnd.
double Knob::angle() const
{
    const double sweep = knobStyle->sweep;
    return (sweep * knobPosition + (1.0 - sweep) / 2.0 - 0.5) * twoPi;
}

void Knob::updateGeometry()
{
    const double currentAngle = angle();
    if (knobStyle->drawsArcs)
        buildArcs(currentAngle);
    if (knobStyle->drawsPointer)
        placePointer(currentAngle);
}

void Knob::buildArcs(double currentAngle)
{
    const double s = scale();
    const double ringWidth = knobStyle->hasGlowRing ? knobStyle->glowRingWidth : knobStyle->trackOuterWidth;
    // Radius of the stroke's centre line, chosen so that the full ring width just reaches the
    // edge. With w = 99 and a ring of 9 pixels, r is 45 and the stroke covers 40.5 to 49.5.
    const double r = (w - s * ringWidth) / 2.0;
    const float cx = f(w / 2.0);
    const float cy = f(h / 2.0);
    const auto arc = [&](GraphicsPath& path, double from, double to)
    {
        path.clear();
        path.addCentredArc(cx, cy, f(r), f(r), 0.0f, f(from), f(to));
    };

    arc(trackPath, travelStart, travelEnd);
    // A non-zero mode shows a short segment centred on the value and takes precedence over
    // valueArcFromEnd. Otherwise the arc runs from the value to the end of the travel, or from its
    // start to the value.
    if (knobStyle->valueArcMode != 0)
        arc(valuePath, currentAngle - valueSegmentHalfWidth, currentAngle + valueSegmentHalfWidth);
    else if (valueArcFromEnd)
        arc(valuePath, currentAngle, travelEnd);
    else
        arc(valuePath, travelStart, currentAngle);

    // The glow path deliberately runs past the value; the mask, scaled to the knob and turned with
    // the value, cuts it off. Drawing from the end mirrors both offsets, hence the opposite signs.
    if (knobStyle->hasGlowRing)
    {
        if (valueArcFromEnd)
            arc(glowPath, currentAngle - glowOvershoot, travelEnd);
        else
            arc(glowPath, travelStart, currentAngle + glowOvershoot);
        glowMaskTransform = AffineTransform();
        if (glowMask.width() > 0)
            glowMaskTransform.scale(f(w / glowMask.width()));
        glowMaskTransform.rotate(f(valueArcFromEnd ? currentAngle + glowMaskTurnBack : currentAngle - glowMaskTurnBack),
                                 cx, cy);
    }
}

// Moves the triangle to the top centre, then turns it about the knob's centre; the reverse order
// would shift it along the wrong direction. The inner triangle is the same one shrunk to 0.8 about
// the moved centroid, which leaves an even border.
void Knob::placePointer(double currentAngle)
{
    const double s = scale();
    pointerOuterTransform = AffineTransform();
    pointerOuterTransform.translate(f(w / 2.0 - pointerSide / 2.0), f(s * knobStyle->pointerTop));
    pointerOuterTransform.rotate(f(currentAngle), f(w / 2.0), f(h / 2.0));

    Point2D centre = pointerCentroid;
    pointerOuterTransform.apply(centre);
    pointerInnerTransform = pointerOuterTransform;
    pointerInnerTransform.scale(f(pointerInnerScale), f(pointerInnerScale), f(centre.x), f(centre.y));
}

Point2D Knob::pointerApex() const
{
    Point2D apex{pointerSide / 2.0, 0.0};
    pointerOuterTransform.apply(apex);
    return apex;
}

// Stops are fractions of the radius. With radius 50, a ring of 10 and an inner track of 2, g =
// 0.2, t = 0.02 and m = 0.9, so the glow starts at 0.8, peaks at 0.88 and 0.92 and ends at 1.
// Without a positive radius no gradient is built and drawArcs leaves the glow out.
void Knob::buildGlowGradient()
{
    const double s = scale();
    const double radius = w / 2.0;
    hasGlowGradient = radius > 0.0;
    if (!hasGlowGradient)
        return;
    const double g = s * knobStyle->glowRingWidth / radius;
    const double t = s * knobStyle->trackInnerWidth * 0.5 / radius;
    const double m = 1.0 - g / 2.0;
    const Color& glow = paletteColor(highlighted ? Role::highlight : Role::valueInner);
    const auto stop = [&](double position, double alpha) {
        return bv::gui::base::GradientStop{glow.withAlpha(alpha), f(position)};
    };

    // The glow rises from the ring's inner edge to the track, leaves the track's inner tone clear and
    // fades out towards the rim; m is the centre line of ring and track.
    glowGradient = bv::gui::base::Gradient({stop(0.0, 0.0), stop(1.0 - g, 0.0), stop(m - t, glowPeakAlpha),
                                            stop(m - t + 0.001, 0.0), stop(m + t - 0.001, 0.0),
                                            stop(m + t, glowPeakAlpha), stop(1.0, 0.0)},
                                           Point2D{w / 2.0, h / 2.0}, Point2D{w / 2.0, 0.0}, 1.0);
    glowGradient.dimByTheme = false;
}

// --- Drawing

const Color& Knob::paletteColor(int role) const
{
    const auto& schemes = knobStyle->colorSchemes;
    // An index outside the style's schemes, negative ones included, falls back to the blue scheme.
    const auto& scheme = schemeIndex >= 0 && schemeIndex < static_cast<std::int64_t>(schemes.size())
                             ? schemes[static_cast<std::size_t>(schemeIndex)]
                             : blueKnobColorScheme();
    return scheme.colors[static_cast<std::size_t>(role)];
}

Color Knob::highlightOr(int role) const
{
    return highlighted ? paletteColor(Role::highlight) : paletteColor(role);
}

// Used for the outer tones. Outer and inner parts share one highlight colour, so without the
// brightening they would merge while highlighted.
Color Knob::brightHighlightOr(int role) const
{
    return highlighted ? paletteColor(Role::highlight).withBrightnessOffset(highlightBrightening) : paletteColor(role);
}

void Knob::strokeArc(GraphicsContext& context, const GraphicsPath& path, double width)
{
    // A stroke of no width would still leave a hairline.
    if (!(width > 0.0))
        return;
    strokeType.setStrokeThickness(f(width));
    context.strokePath(path, strokeType);
}

// Paints from back to front: arcs, picture, pointer. Colour and opacity are set again before the
// picture because the arcs leave their own colour in the context.
void Knob::draw(GraphicsContext& context)
{
    if (isHidden())
        return;
    if (knobStyle->drawsArcs)
        drawArcs(context);
    context.setColor(Color(1.0, 1.0, 1.0, 1.0));
    context.setOpacity(1.0f);
    context.drawImage(*currentImage, imageTransform);
    if (knobStyle->drawsPointer)
        drawPointer(context);
}

void Knob::drawArcs(GraphicsContext& context)
{
    const double s = scale();
    context.setColor(paletteColor(enabled ? Role::trackOuter : Role::trackOuterDisabled));
    strokeArc(context, trackPath, s * knobStyle->trackOuterWidth);
    context.setColor(paletteColor(enabled ? Role::trackInner : Role::trackInnerDisabled));
    strokeArc(context, trackPath, s * knobStyle->trackInnerWidth);

    if (!enabled && !knobStyle->showsValueWhenDisabled)
        return;

    context.setColor(enabled ? brightHighlightOr(Role::valueOuter) : paletteColor(Role::valueOuterDisabled));
    strokeArc(context, valuePath, s * knobStyle->valueOuterWidth);
    context.setColor(enabled ? highlightOr(Role::valueInner) : paletteColor(Role::valueInnerDisabled));
    strokeArc(context, valuePath, s * knobStyle->valueInnerWidth);

    if (knobStyle->hasGlowRing && hasGlowGradient)
    {
        // The saved state keeps the mask's clip from also cutting the picture and pointer drawn
        // afterwards.
        context.saveState();
        context.setGradient(glowGradient);
        context.clipToImageAlpha(glowMask, glowMaskTransform);
        strokeArc(context, glowPath, s * knobStyle->glowRingWidth);
        context.restoreState();
    }
}

void Knob::drawPointer(GraphicsContext& context)
{
    context.setColor(enabled ? brightHighlightOr(Role::pointerOuter) : paletteColor(Role::pointerOuterDisabled));
    context.fillPath(pointerPath, pointerOuterTransform);
    context.setColor(enabled ? highlightOr(Role::pointerInner) : paletteColor(Role::pointerInnerDisabled));
    context.fillPath(pointerPath, pointerInnerTransform);
}

// --- Gestures

void Knob::continueOrStartGesture()
{
    if (gestureEndTimer.isRunning())
        gestureEndTimer.stop();
    else
        delegate->knobGestureStarted(*this);
}

// Records the due time beside the timer so that timerCallback can check a tick against it. The
// callers return early while dragging, so a drag's gesture is not ended by the timer.
void Knob::startGestureEndTimer()
{
    gestureEndDue = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                           std::chrono::duration<float>(gestureEndSeconds));
    gestureEndTimer.startOnce(gestureEndSeconds);
}

void Knob::beginTimedGesture()
{
    if (dragging)
        return;
    continueOrStartGesture();
    startGestureEndTimer();
}

void Knob::endGesture()
{
    // Must be read before the timer is stopped and dragging is cleared, since these two are the
    // sole record of an open gesture. With neither set, the delegate hears nothing.
    const bool open = dragging || gestureEndTimer.isRunning();
    gestureEndTimer.stop();
    if (dragging)
    {
        dragging = false;
        currentImage = &images[normalImage];
        repaint();
    }
    if (open)
        delegate->knobGestureEnded(*this);
}

void Knob::timerCallback(bv::gui::time::Timer* timer)
{
    if (timer != &gestureEndTimer || ::bv::gui::time::waitsOnUntil(gestureEndTimer, gestureEndDue))
        return;
    delegate->knobGestureEnded(*this);
}

// --- Mouse

void Knob::startDrag(const ViewMouseEvent& event)
{
    dragging = true;
    lastDragPoint = {event.screenX, event.screenY};
    currentImage = &images[pressedImage];
    continueOrStartGesture();
    repaint();
}

void Knob::mouseDown(const ViewMouseEvent& event)
{
    if (dragging)
        return;
    if (event.ctrl && event.command)
    {
        // A ctrl-click belongs to the editor (the host's parameter menu); with shift it is a fine drag.
        if (event.shift)
            startDrag(event);
        return;
    }
    // Alt alone makes a timed gesture and no drag, so the following drag and release events are
    // ignored. The gesture opens before the delegate is called, so that a change it makes falls
    // inside.
    if (event.alt && !event.shift && !event.ctrl && !event.command)
    {
        continueOrStartGesture();
        delegate->knobAltClicked(*this);
        startGestureEndTimer();
        return;
    }
    startDrag(event);
}

void Knob::mouseDragged(const ViewMouseEvent& event)
{
    if (!dragging)
        return;
    // Right and up increase the value.
    const double moved = std::trunc((event.screenX - lastDragPoint.x) - (event.screenY - lastDragPoint.y));
    lastDragPoint = {event.screenX, event.screenY};
    // Movement right and movement down cancel: 5 right and 3 up count as 8, while 5 right and 5
    // down give 0 and report nothing.
    if (moved == 0.0)
        return;
    knobPosition += moved / (event.shift ? fineDragPixelsPerRange : dragPixelsPerRange);
    normalise();
    // The delegate is told before the geometry is rebuilt, so a value it sets during the call is
    // the one drawn. It must not destroy the knob here, as the knob is used afterwards.
    delegate->knobValueChanged(*this);
    updateGeometry();
    repaint();
}

void Knob::mouseUp(const ViewMouseEvent&)
{
    if (!dragging)
        return;
    dragging = false;
    currentImage = &images[normalImage];
    repaint();
    delegate->knobGestureEnded(*this);
}

void Knob::mouseDoubleClick(const ViewMouseEvent&)
{
    // Inside a drag the reset belongs to the drag's gesture.
    if (dragging)
    {
        delegate->knobDoubleClicked(*this);
        return;
    }
    continueOrStartGesture();
    delegate->knobDoubleClicked(*this);
    startGestureEndTimer();
}

void Knob::scrollWheel(const ViewMouseEvent& event)
{
    // The parent gets the wheel event first, even during a drag, when the knob itself ignores it.
    if (auto* container = parent())
        container->scrollWheel(event);
    if (dragging)
        return;
    continueOrStartGesture();
    // An event without vertical movement still opens or prolongs the gesture but leaves the value
    // alone.
    if (event.wheelDeltaY != 0.0)
    {
        knobPosition += event.wheelDeltaY / (event.shift ? fineWheelDivisor : wheelDivisor);
        normalise();
        delegate->knobValueChanged(*this);
    }
    startGestureEndTimer();
    updateGeometry();
    repaint();
}
} // namespace bv::plugin::gui
