/*
 * Holds the table of all pictures and the painters of the cursors, switches, chevrons and ticks;
 * the larger editor art comes from the page and widget painters. A row gives a name, a size in
 * pixels, a description and a painter, which is called with half that size in drawn units.
 * Pictures that come in variants use a function that returns a painter with its choices captured
 * by value, while the rest name a painter directly. The cursor painters first collect their shapes
 * as a list of paths and then pass the whole list to drawGlyph, which gives them their common
 * look. Details that need another colour are painted after that call.
 */
#include "PictureTable.h"

#include "PagePainters.h"
#include "WidgetPainters.h"

namespace bv::pictures
{
namespace
{
using juce::AffineTransform;
using juce::Colour;
using juce::Graphics;
using juce::Line;
using juce::Path;
using juce::PathStrokeType;
using juce::Point;
using Parts = std::vector<Path>;

constexpr float pi = juce::MathConstants<float>::pi;

// Cursors are black glyphs with a one-unit white outline, so that they show on any background.
// Each part is outlined first and all parts are filled afterwards: overlapping parts then merge
// into one glyph, whatever the winding of their outlines.
void drawGlyph(Graphics& g, const Parts& parts, const AffineTransform& placement = {})
{
    g.setColour(juce::Colours::white);
    // The stroke is 2 units wide and centred on the edge of the shape: one unit shows outside, and
    // the black fill hides the inner one. The placements passed in only turn and shift, so the
    // outline keeps this width.
    const PathStrokeType outline(2.0f, PathStrokeType::curved, PathStrokeType::rounded);
    for (const auto& part : parts)
        g.strokePath(part, outline, placement);
    g.setColour(juce::Colours::black);
    for (const auto& part : parts)
        g.fillPath(part, placement);
}

// This and the next builders return a finished path, so that a shape can be written in place as an
// argument or as an entry of a parts list.
Path rectangle(float x, float y, float width, float height)
{
    Path path;
    path.addRectangle(x, y, width, height);
    return path;
}

Path roundedRectangle(float x, float y, float width, float height, float radius)
{
    Path path;
    path.addRoundedRectangle(x, y, width, height, radius);
    return path;
}

// The head sits at the second point. The head's width comes before its length here, the reverse of
// the order that art::drawDoubleArrow takes.
Path arrow(Point<float> from, Point<float> to, float thickness, float headWidth, float headLength)
{
    Path path;
    path.addArrow({from, to}, thickness, headWidth, headLength);
    return path;
}

Path triangle(Point<float> a, Point<float> b, Point<float> c)
{
    Path path;
    path.addTriangle(a, b, c);
    return path;
}

// Turns a line into the outline of a band. drawGlyph fills what it gets, so a ring passed as a
// bare ellipse would come out as a solid disc; as a band it keeps its open middle and gets a white
// rim on both sides.
Path stroked(const Path& centreLine, float thickness)
{
    Path path;
    PathStrokeType(thickness, PathStrokeType::mitered, PathStrokeType::butt).createStrokedPath(path, centreLine);
    return path;
}

// --- Bars, brackets and arrows -----------------------------------------------------------------

enum class Bar
{
    plain,
    // The serifs of an opening bracket point right and those of a closing one point left, as in
    // text.
    openingBracket,
    closingBracket
};

enum class Arrows
{
    left,
    right,
    both
};

// A vertical bar (or bracket) with horizontal arrows, in a square cursor. Drawn turned by a quarter
// turn clockwise when vertical is set, which makes left arrows point up and right arrows point down.
Painter barWithArrows(Bar bar, Arrows arrows, bool vertical, float barOffset = 0.0f)
{
    return [=](Graphics& g, float width, float height)
    {
        // The usual 38-pixel cursor is 19 units wide: its centre is 9.5 and the bar runs from y
        // 2.85 to y 16.15.
        const float centre = width / 2.0f;
        const float barX = centre + barOffset;
        const float margin = width * 0.15f;
        Parts parts;
        parts.push_back(rectangle(barX - 0.75f, margin, 1.5f, height - 2.0f * margin));
        const float serif = 2.5f;
        if (bar == Bar::openingBracket)
        {
            // The serif starts at the bar's outer edge, so the corner is closed, and ends 2.5
            // units from the bar's middle line; the 0.75 added to its width is the half of the bar
            // that it covers. The closing bracket mirrors this.
            parts.push_back(rectangle(barX - 0.75f, margin, serif + 0.75f, 1.5f));
            parts.push_back(rectangle(barX - 0.75f, height - margin - 1.5f, serif + 0.75f, 1.5f));
        }
        else if (bar == Bar::closingBracket)
        {
            parts.push_back(rectangle(barX - serif, margin, serif + 0.75f, 1.5f));
            parts.push_back(rectangle(barX - serif, height - margin - 1.5f, serif + 0.75f, 1.5f));
        }
        const float y = height / 2.0f;
        // The tips are measured from the picture's centre but the tails start at the bar, so
        // barOffset lengthens the arrow instead of moving it. In a 19-unit cursor an offset of 2.5
        // puts the bar at x 12, while the left tip stays at 9.5 - 7.98 = 1.52.
        const float reach = width * 0.42f;
        // Each arrow is left out only when the opposite one alone is asked for, so Arrows::both
        // passes both tests.
        if (arrows != Arrows::right)
            parts.push_back(arrow({barX, y}, {centre - reach, y}, 1.5f, 5.0f, 3.5f));
        if (arrows != Arrows::left)
            parts.push_back(arrow({barX, y}, {centre + reach, y}, 1.5f, 5.0f, 3.5f));
        // The turn is about the picture's middle and suits square pictures only, as the bar's
        // length was taken from the height. Angles run clockwise with y downwards, so a bar 2.5
        // units right of the centre ends up 2.5 units below it, with the left arrow above it
        // pointing up.
        drawGlyph(g, parts, vertical ? AffineTransform::rotation(pi / 2.0f, centre, height / 2.0f) : AffineTransform());
    };
}

void fourWayArrows(Graphics& g, float width, float height)
{
    const Point<float> centre(width / 2.0f, height / 2.0f);
    const float reach = width * 0.3f;
    Parts parts;
    for (int quarter = 0; quarter < 4; ++quarter)
    {
        // Starts with the upward arrow and turns it clockwise: in a 19-unit picture (0, -5.7)
        // becomes (5.7, 0), then (0, 5.7), then (-5.7, 0). All four share the centre, where their
        // black shafts merge into a cross.
        const auto direction = Point<float>(0.0f, -reach).rotatedAboutOrigin(float(quarter) * pi / 2.0f);
        parts.push_back(arrow(centre, centre + direction, 1.2f, 3.6f, 2.4f));
    }
    drawGlyph(g, parts);
}

void upDownArrowheads(Graphics& g, float width, float height)
{
    const float x = width / 2.0f;
    const float y = height / 2.0f;
    // The flat sides lie 1.5 units above and below the middle. Of the 3 units between them the two
    // white outlines take one each, so one clear unit keeps the heads apart.
    drawGlyph(g, {triangle({x, y - 5.0f}, {x + 3.5f, y - 1.5f}, {x - 3.5f, y - 1.5f}),
                  triangle({x, y + 5.0f}, {x - 3.5f, y + 1.5f}, {x + 3.5f, y + 1.5f})});
}

// Left and right arrows around a square whose lower-left (first) or upper-right half is filled; the
// vertical form is the horizontal one turned by a quarter turn.
Painter arrowsAroundHalfFilledSquare(bool firstHalf, bool vertical)
{
    return [=](Graphics& g, float width, float height)
    {
        // The shape is laid out lying down, length along x and across along y, whatever the
        // picture's own form. A 24 x 64 pixel cursor gives a length of 32 and an across of 12
        // units, hence a square of 7.2 that starts at x 12.4 and y 2.4.
        const float length = vertical ? height : width;
        const float across = vertical ? width : height;
        const float side = across * 0.6f;
        const float left = (length - side) / 2.0f;
        const float top = (across - side) / 2.0f;
        const float y = across / 2.0f;
        // A quarter turn about the origin takes (x, y) to (-y, x), which lies left of the picture;
        // the shift by its width brings it back. With a width of 12 the left arrow's tip at (1, 6)
        // lands at (6, 1), so left becomes up.
        const auto placement =
            vertical ? AffineTransform::rotation(pi / 2.0f).translated(width, 0.0f) : AffineTransform();

        drawGlyph(g,
                  {arrow({left - 1.0f, y}, {1.0f, y}, 1.5f, 5.0f, 3.5f),
                   arrow({left + side + 1.0f, y}, {length - 1.0f, y}, 1.5f, 5.0f, 3.5f),
                   stroked(rectangle(left, top, side, side), 1.0f)},
                  placement);
        const Point<float> topLeft(left, top), topRight(left + side, top), bottomLeft(left, top + side),
            bottomRight(left + side, top + side);
        // The half is filled after the glyph rather than as one of its parts, since drawGlyph
        // would put a white outline around it. It uses the same placement, so in the upright form
        // the lower-left half becomes the upper-left one.
        g.setColour(juce::Colours::black);
        g.fillPath(firstHalf ? triangle(topLeft, bottomRight, bottomLeft) : triangle(topLeft, topRight, bottomRight),
                   placement);
    };
}

// --- Hands ------------------------------------------------------------------------------------

Parts openHandParts(float scale, Point<float> offset)
{
    // Scaling comes before the shift, so the offset is in the picture's units. The paths are
    // scaled here, and not the drawing, so that drawGlyph still gives an enlarged hand a one-unit
    // outline.
    const auto place = AffineTransform::scale(scale).translated(offset);
    Parts parts;
    parts.push_back(roundedRectangle(5.5f, 8.5f, 10.0f, 8.0f, 3.0f));
    // Only the tips differ: each finger's height is 11 minus its top, so all four end at y 11,
    // well inside the palm that starts at y 8.5.
    const float fingerTops[] = {3.5f, 2.0f, 2.5f, 4.5f};
    // The fingers are 2.2 wide and stand 2.4 apart. The 0.2 between them is not covered by the
    // black fill, so the white outlines show through as fine lines that separate the fingers.
    for (int finger = 0; finger < 4; ++finger)
        parts.push_back(
            roundedRectangle(6.0f + 2.4f * float(finger), fingerTops[finger], 2.2f, 11.0f - fingerTops[finger], 1.1f));
    Path thumb = roundedRectangle(3.4f, 9.5f, 2.2f, 6.0f, 1.1f);
    // The pivot is the middle of the thumb's lower end, which therefore stays at the palm while
    // the negative, counter-clockwise angle leans the tip outwards to the left.
    thumb.applyTransform(AffineTransform::rotation(-0.4f, 4.5f, 15.5f));
    parts.push_back(thumb);
    for (auto& part : parts)
        part.applyTransform(place);
    return parts;
}

// The hand has fixed coordinates made for the 19-unit cursor and takes no notice of the picture's
// size; a larger picture would show it in the upper left part.
void openHand(Graphics& g, float, float)
{
    drawGlyph(g, openHandParts(1.0f, {}));
}

void closedHand(Graphics& g, float, float)
{
    Parts parts;
    // The same idea as the open hand, but with all fingers cut to 5 units and level with each
    // other. They reach from y 5.5 to y 10.5 and so overlap the palm, which starts at y 7.5, and
    // look like knuckles.
    parts.push_back(roundedRectangle(4.5f, 7.5f, 10.0f, 8.5f, 3.0f));
    for (int finger = 0; finger < 4; ++finger)
        parts.push_back(roundedRectangle(5.0f + 2.4f * float(finger), 5.5f, 2.2f, 5.0f, 1.1f));
    parts.push_back(roundedRectangle(3.0f, 9.0f, 3.0f, 2.2f, 1.1f));
    drawGlyph(g, parts);
}

// A hand whose index finger points up with its tip at fingerTip; without the thumb, the finger can
// stand at the picture's left edge.
Parts pointingHandParts(Point<float> fingerTip, bool withThumb)
{
    // The shapes below are laid out with the index finger's tip at (8.1, 2), the middle of its
    // upper end. Subtracting that point moves the tip exactly to where the caller wants it, and
    // the rest of the hand follows.
    const auto place = AffineTransform::translation(fingerTip - Point<float>(8.1f, 2.0f));
    Parts parts;
    parts.push_back(roundedRectangle(7.0f, 2.0f, 2.2f, 10.0f, 1.1f));
    // Both palms end at x 14.5. Without the thumb the palm starts at x 7, level with the index
    // finger's left side, so that nothing sticks out to the left of the finger.
    parts.push_back(roundedRectangle(withThumb ? 5.0f : 7.0f, 9.0f, withThumb ? 9.5f : 7.5f, 7.5f, 3.0f));
    // The three bent fingers are 2 wide but only 1.8 apart, so they overlap slightly and merge,
    // apart from their rounded ends.
    for (int finger = 0; finger < 3; ++finger)
        parts.push_back(roundedRectangle(9.4f + 1.8f * float(finger), 7.5f, 2.0f, 4.0f, 1.0f));
    if (withThumb)
    {
        Path thumb = roundedRectangle(3.6f, 10.0f, 2.2f, 5.0f, 1.1f);
        thumb.applyTransform(AffineTransform::rotation(-0.4f, 4.7f, 15.0f));
        parts.push_back(thumb);
    }
    for (auto& part : parts)
        part.applyTransform(place);
    return parts;
}

void pointingHand(Graphics& g, float, float)
{
    // The tip asked for is the one that the hand is laid out with, so its parts stay where they
    // are.
    drawGlyph(g, pointingHandParts({8.1f, 2.0f}, true));
}

void pointingHandWithArrows(Graphics& g, float, float)
{
    // The tip at x 3 puts the finger's left side at x 1.9, which leaves room for the one-unit
    // outline. The hand without the thumb is needed here, as the palm with it would start at x
    // -0.1.
    auto parts = pointingHandParts({3.0f, 3.0f}, false);
    // The arrows lie at y 4 in the free space right of the raised finger and above the bent ones,
    // whose tops are at y 8.5. Their tails start one unit apart and they point away from each
    // other.
    parts.push_back(arrow({13.5f, 4.0f}, {10.0f, 4.0f}, 1.0f, 3.0f, 2.0f));
    parts.push_back(arrow({14.5f, 4.0f}, {18.0f, 4.0f}, 1.0f, 3.0f, 2.0f));
    drawGlyph(g, parts);
}

void copyHand(Graphics& g, float width, float)
{
    // The hand is laid out for 19 units and shrunk to three quarters of the picture to leave a
    // corner for the plus sign. At 76 pixels the width is 38 units, so the scale is 38 / 19 * 0.75
    // = 1.5.
    const float scale = width / 19.0f * 0.75f;
    auto parts = openHandParts(scale, {0.0f, 0.0f});
    // Both coordinates come from the width, so the picture must be square. At 38 units the plus is
    // centred at 29.64 with arms of 6.08: its left end at 23.56 just clears the palm, which ends
    // at 23.25.
    const Point<float> plusCentre(width * 0.78f, width * 0.78f);
    const float arm = width * 0.16f;
    parts.push_back(rectangle(plusCentre.x - arm, plusCentre.y - 1.0f, 2.0f * arm, 2.0f));
    parts.push_back(rectangle(plusCentre.x - 1.0f, plusCentre.y - arm, 2.0f, 2.0f * arm));
    drawGlyph(g, parts);
}

// --- Tools ------------------------------------------------------------------------------------

void magnifier(Graphics& g, float width, float)
{
    const float radius = width * 0.24f;
    const Point<float> centre(width * 0.42f, width * 0.42f);
    Path ring;
    ring.addEllipse(centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
    // On the diagonal 0.72 of the radius along each axis is a distance of about 1.02 radii. The
    // handle therefore starts within the thickness of the ring, joins it without a gap and does
    // not reach into the lens.
    const auto handleStart = centre + Point<float>(radius, radius) * 0.72f;
    Path handle;
    handle.addLineSegment({handleStart, {width * 0.86f, width * 0.86f}}, 2.4f);
    // The ring goes in as a band 1.6 wide and the handle is already a filled bar, so both get the
    // same outline and merge where they meet.
    drawGlyph(g, {stroked(ring, 1.6f), handle});
}

void circularArrow(Graphics& g, float width, float height)
{
    const float radius = width * 0.3f;
    const Point<float> centre(width / 2.0f, height / 2.0f);
    Path arc;
    // The framework counts these angles clockwise from 12 o'clock: the arc starts at 0.5 and stops
    // 0.3 radians short of the full turn, which leaves an opening of 0.8 radians at the top.
    arc.addCentredArc(centre.x, centre.y, radius, radius, 0.0f, 0.5f, 2.0f * pi - 0.3f, true);
    // The arc's last point, found by turning the top of the circle through the same end angle; the
    // two angles must be changed together.
    const auto end = centre + Point<float>(0.0f, -radius).rotatedAboutOrigin(2.0f * pi - 0.3f);
    const auto tangent = Point<float>(-1.0f, 0.0f).rotatedAboutOrigin(2.0f * pi - 0.3f);
    drawGlyph(g, {stroked(arc, 1.6f), arrow(end - tangent * 0.5f, end + tangent * 2.5f, 1.6f, 4.5f, 3.0f)});
}

void pencil(Graphics& g, float width, float)
{
    // Laid along the x axis with the tip at the origin, then turned onto the diagonal.
    const float length = width * 0.85f;
    const float half = 2.2f;
    // Tip, body and end follow each other without gaps. With a 22-unit picture the length is 18.7:
    // the tip ends at x 4, the body runs on to 15.7 and the rounded end takes the last 3 units.
    Path body = rectangle(4.0f, -half, length - 7.0f, 2.0f * half);
    Path tip = triangle({0.0f, 0.0f}, {4.0f, -half}, {4.0f, half});
    Path end = roundedRectangle(length - 3.0f, -half, 3.0f, 2.0f * half, 1.0f);
    // The turn is about the origin, where the tip lies, so the tip is moved by the shift alone and
    // ends at exactly (0.7, 0.7), near the upper left corner.
    const auto place = AffineTransform::rotation(pi / 4.0f).translated(0.7f, 0.7f);
    drawGlyph(g, {body, tip, end}, place);
    // The band between body and end is painted after the glyph, because the black fill would cover
    // it otherwise. It needs the same placement to follow the turned pencil.
    g.setColour(juce::Colours::white);
    g.fillPath(rectangle(length - 3.6f, -half, 0.6f, 2.0f * half), place);
}

void eraser(Graphics& g, float width, float)
{
    const float length = width * 0.65f;
    const float half = 3.0f;
    // Turned by 45 degrees, the near end's corners reach 3 * 0.71 = 2.12 units back towards the
    // picture's edges. The shift by 3 keeps them 0.88 inside.
    const auto place = AffineTransform::rotation(pi / 4.0f).translated(3.0f, 3.0f);
    drawGlyph(g, {roundedRectangle(0.0f, -half, length, 2.0f * half, 1.0f)}, place);
    g.setColour(juce::Colours::white);
    // A white line across the body at 40 % of its length, laid over the finished glyph; in a
    // 20-unit picture the eraser is 13 long and the line starts at 5.2.
    g.fillPath(rectangle(length * 0.4f, -half, 0.8f, 2.0f * half), place);
}

// --- Controls ---------------------------------------------------------------------------------

// A vertical switch: a rounded track with the knob in its upper half when on, in its lower half when off.
Painter verticalSwitch(bool on)
{
    return [=](Graphics& g, float width, float height)
    {
        // The half unit left free on all sides keeps the thin border, which is drawn centred on
        // the track's edge, inside the picture.
        const auto track = juce::Rectangle<float>(0.5f, 0.5f, width - 1.0f, height - 1.0f);
        g.setColour(on ? Colour(0, 128, 255) : Colour(70, 70, 70));
        // A corner radius of half the width turns both ends of the track into half circles, which
        // suit the round knob.
        g.fillRoundedRectangle(track, track.getWidth() / 2.0f);
        g.setColour(Colour(30, 30, 30));
        g.drawRoundedRectangle(track, track.getWidth() / 2.0f, 0.5f);
        // The knob stays 1.5 units away from the picture's edges. In the 10 x 16 unit switch it is
        // 7 wide and its top lies at y 1.5 when on and at y 16 - 1.5 - 7 = 7.5 when off.
        const float knob = width - 3.0f;
        const float knobY = on ? 1.5f : height - 1.5f - knob;
        g.setColour(Colour(225, 225, 225));
        g.fillEllipse(1.5f, knobY, knob, knob);
    };
}

Painter chevron(bool up)
{
    return [=](Graphics& g, float width, float height)
    {
        // With y downwards, top is the smaller value. Pointing up puts the middle point at top and
        // both ends at bottom; pointing down swaps them. In the 10 x 6 unit picture these are y
        // 1.5 and y 4.5.
        const float top = height * 0.25f;
        const float bottom = height * 0.75f;
        Path line;
        line.startNewSubPath(width * 0.2f, up ? bottom : top);
        line.lineTo(width * 0.5f, up ? top : bottom);
        line.lineTo(width * 0.8f, up ? bottom : top);
        g.setColour(Colour(89, 89, 89));
        g.strokePath(line, PathStrokeType(1.2f, PathStrokeType::mitered, PathStrokeType::butt));
    };
}

void checkMark(Graphics& g, float width, float height)
{
    // All points are shares of the picture's size, so the tick keeps its place in any size: at 16
    // x 16 units it goes from (2.9, 8.3) down to (6.4, 12) and up to (13.1, 4). Unlike the cursors
    // it has no white outline, so it needs a light ground.
    Path tick;
    tick.startNewSubPath(width * 0.18f, height * 0.52f);
    tick.lineTo(width * 0.4f, height * 0.75f);
    tick.lineTo(width * 0.82f, height * 0.25f);
    g.setColour(juce::Colours::black);
    g.strokePath(tick, PathStrokeType(2.0f, PathStrokeType::mitered, PathStrokeType::butt));
}
} // namespace

// The rows are built once, on the first call. Their order is that of the generated allPictures, so
// inserting or moving a row shifts the index of those after it. A row's name becomes a C++
// constant and a file name, and must be a unique, valid identifier. Sizes are pixels, twice the
// drawn units: the 1600 x 120 header is painted as 800 x 60.
const std::vector<Picture>& pictureTable()
{
    using namespace editor;
    namespace colours = art::colours;
    using art::Direction;

    // The cursors come first, in the order of the mouse manager's custom cursors.
    static const std::vector<Picture> table{
        {"cursorMove", 38, 38, "left and right arrows through a vertical bar",
         barWithArrows(Bar::plain, Arrows::both, false)},
        {"cursorArrowLeftBar", 38, 38, "arrow pointing left against a vertical bar",
         barWithArrows(Bar::plain, Arrows::left, false, 2.5f)},
        {"cursorArrowRightBar", 38, 38, "vertical bar with an arrow pointing right",
         barWithArrows(Bar::plain, Arrows::right, false, -2.5f)},
        {"cursorUpDownBar", 38, 38, "up and down arrows through a horizontal bar",
         barWithArrows(Bar::plain, Arrows::both, true)},
        {"cursorArrowUpBar", 38, 38, "arrow pointing up from a horizontal bar",
         barWithArrows(Bar::plain, Arrows::left, true, 2.5f)},
        {"cursorArrowDownBar", 38, 38, "arrow pointing down onto a horizontal bar",
         barWithArrows(Bar::plain, Arrows::right, true, -2.5f)},
        {"cursorOpenHand", 38, 38, "open hand", openHand},
        {"cursorClosedHand", 38, 38, "closed, grabbing hand", closedHand},
        {"cursorPointingHand", 38, 38, "pointing hand", pointingHand},
        {"cursorPointingHandArrows", 38, 38, "pointing hand with small left and right arrows", pointingHandWithArrows},
        {"cursorZoom", 38, 38, "magnifier", magnifier},
        {"cursorRotate", 38, 38, "circular arrow", circularArrow},
        {"cursorMoveSmall", 38, 38, "small four-way arrows", fourWayArrows},
        {"cursorPencil", 44, 44, "pencil, tip at the top left", pencil},
        {"cursorEraser", 40, 40, "eraser", eraser},
        {"cursorUpDownSmall", 38, 38, "small up and down arrowheads", upDownArrowheads},
        {"cursorLeftBracketBoth", 46, 46, "opening bracket with arrows both ways",
         barWithArrows(Bar::openingBracket, Arrows::both, false)},
        {"cursorLeftBracketLeft", 46, 46, "arrow left at an opening bracket",
         barWithArrows(Bar::openingBracket, Arrows::left, false)},
        {"cursorLeftBracketRight", 46, 46, "opening bracket with arrow right",
         barWithArrows(Bar::openingBracket, Arrows::right, false)},
        {"cursorRightBracketBoth", 46, 46, "closing bracket with arrows both ways",
         barWithArrows(Bar::closingBracket, Arrows::both, false)},
        {"cursorRightBracketLeft", 46, 46, "arrow left at a closing bracket",
         barWithArrows(Bar::closingBracket, Arrows::left, false)},
        {"cursorRightBracketRight", 46, 46, "closing bracket with arrow right",
         barWithArrows(Bar::closingBracket, Arrows::right, false)},
        {"cursorHorizontalArrowsBoxA", 64, 24, "left and right arrows around a diagonally half-filled square",
         arrowsAroundHalfFilledSquare(true, false)},
        {"cursorHorizontalArrowsBoxB", 64, 24, "left and right arrows around a square, the other half filled",
         arrowsAroundHalfFilledSquare(false, false)},
        {"cursorVerticalArrowsBoxA", 24, 64, "up and down arrows around a diagonally half-filled square",
         arrowsAroundHalfFilledSquare(true, true)},
        {"cursorVerticalArrowsBoxB", 24, 64, "up and down arrows around a square, the other half filled",
         arrowsAroundHalfFilledSquare(false, true)},
        {"cursorCopyHand", 76, 76, "open hand with a plus sign", copyHand},

        {"toggleOff", 20, 32, "vertical switch, knob in the lower half", verticalSwitch(false)},
        {"toggleOn", 20, 32, "vertical switch, knob in the upper half", verticalSwitch(true)},
        {"menuArrowUp", 20, 12, "grey chevron pointing up", chevron(true)},
        {"menuArrowDown", 20, 12, "grey chevron pointing down", chevron(false)},
        {"menuCheckMark", 32, 32, "black tick", checkMark},

        // --- The editor's pictures -------------------------------------------------------------
        // Page art of the product editor.
        {"basicSmallBackground", 1600, 1000,
         "Basic page, small ensemble: scene of 4 voices, Detune scale, OUTPUT and LEVEL",
         pageBackground(Page::basicSmall)},
        {"basicLargeBackground", 1600, 1000, "Basic page, large ensemble: scene of 16 voices",
         pageBackground(Page::basicLarge)},
        {"detuneBackground", 1600, 1000, "Detune page: panels and the captions of its controls",
         pageBackground(Page::detune)},
        {"multipitchPanelBackground", 1600, 1000, "Multipitch page beside the open XY panel: narrow note-slot row",
         pageBackground(Page::multipitchWithPanel)},
        {"multipitchBackground", 1600, 1000, "Multipitch page: panels, captions and the wide note-slot row",
         pageBackground(Page::multipitch)},
        {"logo", 331, 25, "the product name VELMORA, letters spread over the width", productLogo},
        {"basicHeader", 1600, 120, "mode tabs BASIC, DETUNE, MULTIPITCH; BASIC lit", modeHeader(Mode::basic)},
        {"detuneHeader", 1600, 120, "mode tabs; DETUNE lit", modeHeader(Mode::detune)},
        {"multipitchHeader", 1600, 120, "mode tabs; MULTIPITCH lit", modeHeader(Mode::multipitch)},
        {"basicSmallOverlay", 1600, 424,
         "lower Basic page: ensemble cards LARGE (16 voices) and SMALL (4 voices), SMALL chosen; clear elsewhere",
         basicOverlay(false)},
        {"basicLargeOverlay", 1600, 424, "lower Basic page: ensemble cards, LARGE chosen; clear elsewhere",
         basicOverlay(true)},
        {"basicMark", 79, 17, "the caption DETUNE over the large Detune knob", basicMark},
        {"addBassToggleDown", 280, 64, "ADD BASS switch, on: light lit", lightToggle("Add Bass", Face::on)},
        {"addBassToggleUp", 280, 64, "ADD BASS switch, off", lightToggle("Add Bass", Face::off)},
        {"addBassToggleDownPressed", 280, 64, "ADD BASS switch, on and pressed",
         lightToggle("Add Bass", Face::onPressed)},
        {"addBassToggleUpPressed", 280, 64, "ADD BASS switch, off and pressed",
         lightToggle("Add Bass", Face::offPressed)},
        {"selectorPopupBackground", 122, 34, "dark field with a down chevron (grain type and movement selectors)",
         popupField(12.0f, false)},

        // Multipitch note strips.
        {"noteSlotWide", 138, 466, "wide note strip with the captions PITCH, VOICES and GAIN", noteStrip(true)},
        {"noteSlotNarrow", 102, 466, "narrow note strip with the same captions", noteStrip(false)},
        {"removeButtonDown", 24, 22, "remove cross, pressed (red)", iconButton(Icon::remove, Face::offPressed)},
        {"removeButtonUp", 24, 22, "remove cross", iconButton(Icon::remove, Face::off)},
        {"muteButtonWideDown", 52, 36, "mute M, on", letterToggle("M", colours::padOrange, Face::on)},
        {"muteButtonWideDownHover", 52, 36, "mute M, on, hovered",
         letterToggle("M", colours::padOrange, Face::onHover)},
        {"muteButtonWideDownPressed", 52, 36, "mute M, on, pressed",
         letterToggle("M", colours::padOrange, Face::onPressed)},
        {"muteButtonWideUp", 104, 72, "mute M, off (stored at four times its size)",
         shownAt(26.0f, 18.0f, letterToggle("M", colours::padOrange, Face::off))},
        {"muteButtonWideUpHover", 104, 72, "mute M, off, hovered",
         shownAt(26.0f, 18.0f, letterToggle("M", colours::padOrange, Face::offHover))},
        {"muteButtonWideUpPressed", 104, 72, "mute M, off, pressed",
         shownAt(26.0f, 18.0f, letterToggle("M", colours::padOrange, Face::offPressed))},
        {"muteButtonNarrowDown", 34, 36, "narrow mute M, on", letterToggle("M", colours::padOrange, Face::on)},
        {"muteButtonNarrowDownHover", 34, 36, "narrow mute M, on, hovered",
         letterToggle("M", colours::padOrange, Face::onHover)},
        {"muteButtonNarrowDownPressed", 34, 36, "narrow mute M, on, pressed",
         letterToggle("M", colours::padOrange, Face::onPressed)},
        {"muteButtonNarrowUp", 34, 36, "narrow mute M, off", letterToggle("M", colours::padOrange, Face::off)},
        {"muteButtonNarrowUpHover", 34, 36, "narrow mute M, off, hovered",
         letterToggle("M", colours::padOrange, Face::offHover)},
        {"muteButtonNarrowUpPressed", 34, 36, "narrow mute M, off, pressed",
         letterToggle("M", colours::padOrange, Face::offPressed)},
        {"soloButtonWideDown", 50, 36, "solo S, on", letterToggle("S", colours::blue, Face::on)},
        {"soloButtonWideDownHover", 50, 36, "solo S, on, hovered", letterToggle("S", colours::blue, Face::onHover)},
        {"soloButtonWideDownPressed", 50, 36, "solo S, on, pressed", letterToggle("S", colours::blue, Face::onPressed)},
        {"soloButtonWideUp", 50, 36, "solo S, off", letterToggle("S", colours::blue, Face::off)},
        {"soloButtonWideUpHover", 50, 36, "solo S, off, hovered", letterToggle("S", colours::blue, Face::offHover)},
        {"soloButtonWideUpPressed", 50, 36, "solo S, off, pressed", letterToggle("S", colours::blue, Face::offPressed)},
        {"soloButtonNarrowDown", 32, 36, "narrow solo S, on", letterToggle("S", colours::blue, Face::on)},
        {"soloButtonNarrowDownHover", 32, 36, "narrow solo S, on, hovered",
         letterToggle("S", colours::blue, Face::onHover)},
        {"soloButtonNarrowDownPressed", 32, 36, "narrow solo S, on, pressed",
         letterToggle("S", colours::blue, Face::onPressed)},
        {"soloButtonNarrowUp", 32, 36, "narrow solo S, off", letterToggle("S", colours::blue, Face::off)},
        {"soloButtonNarrowUpHover", 64, 72, "narrow solo S, off, hovered (stored at four times its size)",
         shownAt(16.0f, 18.0f, letterToggle("S", colours::blue, Face::offHover))},
        {"soloButtonNarrowUpPressed", 32, 36, "narrow solo S, off, pressed",
         letterToggle("S", colours::blue, Face::offPressed)},
        {"addSlotButtonWide", 126, 454, "dashed slot with a plus and ADD NOTE SLOT", addSlotButton(Face::off)},
        {"addSlotButtonWideHover", 126, 454, "the same, hovered: blue", addSlotButton(Face::offHover)},
        {"addSlotButtonWidePressed", 126, 454, "the same, pressed", addSlotButton(Face::offPressed)},
        {"addSlotButtonNarrow", 90, 454, "narrow dashed slot with a plus and ADD SLOT", addSlotButton(Face::off)},
        {"addSlotButtonNarrowHover", 90, 454, "the same, hovered: blue", addSlotButton(Face::offHover)},
        {"addSlotButtonNarrowPressed", 90, 454, "the same, pressed", addSlotButton(Face::offPressed)},

        // The sliding XY panel of the Multipitch page.
        {"panelBackground", 390, 570, "XY panel with its caption XY PAD, right-hand corners rounded",
         xyPanelBackground},
        {"hidePanelButton", 118, 28, "HIDE tab with a chevron to the left",
         panelTab("Hide", Direction::left, Face::off)},
        {"hidePanelButtonHover", 118, 28, "the same, hovered", panelTab("Hide", Direction::left, Face::offHover)},
        {"showPanelButton", 264, 68, "XY PAD tab with a chevron to the right",
         panelTab("XY Pad", Direction::right, Face::off)},
        {"showPanelButtonHover", 264, 68, "the same, hovered", panelTab("XY Pad", Direction::right, Face::offHover)},
        {"showPanelButtonPressed", 264, 68, "the same, pressed",
         panelTab("XY Pad", Direction::right, Face::offPressed)},

        // Knobs: the three body sets and the glow mask.
        {"knobGlowMask", 160, 160,
         "opaque ring between radii 51 and 80 pixels, clear from 12 to 30 degrees clockwise from the top",
         knobGlowMask},
        {"largeKnob", 480, 480, "large dark knob body with an inner ring", knobBody(KnobSet::large, KnobFace::normal)},
        {"largeKnobPressed", 480, 480, "large knob body, pressed: darker", knobBody(KnobSet::large, KnobFace::pressed)},
        {"largeKnobThird", 480, 480, "large knob body, blue-tinted third picture",
         knobBody(KnobSet::large, KnobFace::third)},
        {"mixKnob", 168, 168, "small dark knob body with a knurled rim", knobBody(KnobSet::mix, KnobFace::normal)},
        {"mixKnobPressed", 168, 168, "knurled knob body, pressed", knobBody(KnobSet::mix, KnobFace::pressed)},
        {"mixKnobThird", 168, 168, "knurled knob body, third picture", knobBody(KnobSet::mix, KnobFace::third)},
        {"voiceKnob", 168, 168, "small dark knob body with a ring of dots", knobBody(KnobSet::voice, KnobFace::normal)},
        {"voiceKnobPressed", 168, 168, "dotted knob body, pressed", knobBody(KnobSet::voice, KnobFace::pressed)},
        {"voiceKnobThird", 168, 168, "dotted knob body, third picture", knobBody(KnobSet::voice, KnobFace::third)},

        // XY pads and their selectors.
        {"xyPadBackground", 374, 374, "dark rounded square with a quarter grid inside the 4 % value margin",
         xyPadBackground},
        {"xLabelCompact", 24, 12, "orange horizontal double arrow", padAxisArrow(true)},
        {"xLabelLarge", 32, 12, "orange horizontal double arrow, longer", padAxisArrow(true)},
        {"yLabelCompact", 12, 26, "blue vertical double arrow", padAxisArrow(false)},
        {"yLabelLarge", 12, 34, "blue vertical double arrow, longer", padAxisArrow(false)},
        {"xyPopupBackgroundCompact", 138, 34, "dark field with an up and a down chevron at its right end",
         popupField(12.0f, true)},
        {"xyPopupBackgroundLarge", 240, 34, "the same, wider", popupField(12.0f, true)},

        // Menus, the dome, the info bar, the corner and the help screen.
        {"itemMenuCheckMark", 16, 16, "light tick on a clear ground", itemCheckMark},
        {"domeBackground", 474, 474,
         "the dome from above: horizon circle, elevation rings, spokes, front mark and the listener's head",
         domeBackground},
        {"infoBarIcon", 22, 22, "grey i in a circle", infoIcon},
        {"helpButtonDown", 92, 44, "HELP button, pressed", captionButton("Help", Face::offPressed)},
        {"helpButtonUp", 92, 44, "HELP button", captionButton("Help", Face::off)},
        {"helpButtonUpHover", 92, 44, "HELP button, hovered", captionButton("Help", Face::offHover)},
        {"updateButtonDown", 118, 44, "green UPDATE notice, pressed",
         captionButton("Update", Face::onPressed, colours::green)},
        {"updateButtonUp", 118, 44, "green UPDATE notice", captionButton("Update", Face::on, colours::green)},
        {"updateButtonUpHover", 118, 44, "green UPDATE notice, hovered",
         captionButton("Update", Face::onHover, colours::green)},
        {"resizeCorner", 52, 52, "three diagonal grip lines in the lower right", resizeGrip},
        {"helpScreenLogo", 172, 46, "the maker's mark and name BREVANT", makerLogo},
        {"closeButtonNormal", 36, 36, "round close cross", iconButton(Icon::close, Face::off)},
        {"closeButtonOn", 36, 36, "round close cross, lit", iconButton(Icon::close, Face::offHover)},
        {"closeButtonPressed", 36, 36, "round close cross, pressed", iconButton(Icon::close, Face::offPressed)},

        // The top bar.
        {"inputIcon", 24, 20, "the caption IN", captionIcon("In")},
        {"outputIcon", 44, 20, "the caption OUT", captionIcon("Out")},
        {"inputPopupBackground", 126, 40, "dark field with a small down chevron", popupField(8.0f, false)},
        {"outputPopupBackground", 126, 40, "dark field with a small down chevron", popupField(8.0f, false)},
        {"zoomPopupBackground", 110, 40, "dark field with a down chevron", popupField(16.0f, false)},
        {"presetsPopupBackground", 376, 40, "long dark field with a small down chevron", popupField(8.0f, false)},
        {"midiIndicator", 36, 36, "five-pin plug", midiIndicator},
        {"previousPresetButtonDown", 46, 40, "chevron to the left, pressed",
         iconButton(Icon::previous, Face::offPressed)},
        {"previousPresetButtonUp", 46, 40, "chevron to the left", iconButton(Icon::previous, Face::off)},
        {"nextPresetButtonDown", 46, 40, "chevron to the right, pressed", iconButton(Icon::next, Face::offPressed)},
        {"nextPresetButtonUp", 46, 40, "chevron to the right", iconButton(Icon::next, Face::off)},
        {"saveButtonDown", 90, 44, "SAVE button, pressed", captionButton("Save", Face::offPressed)},
        {"saveButtonUp", 90, 44, "SAVE button", captionButton("Save", Face::off)},
        {"saveButtonUpHover", 90, 44, "SAVE button, hovered", captionButton("Save", Face::offHover)},
        {"randomizeButtonDown", 64, 44, "die, pressed", iconButton(Icon::dice, Face::offPressed)},
        {"randomizeButtonUp", 64, 44, "die", iconButton(Icon::dice, Face::off)},
        {"randomizeButtonUpHover", 64, 44, "die, hovered", iconButton(Icon::dice, Face::offHover)},
        {"bypassToggleDown", 44, 44, "power sign, on (effect running): blue", iconButton(Icon::power, Face::on)},
        {"bypassToggleDownHover", 44, 44, "power sign, on, hovered", iconButton(Icon::power, Face::onHover)},
        {"bypassToggleDownPressed", 44, 44, "power sign, on, pressed", iconButton(Icon::power, Face::onPressed)},
        {"bypassToggleUp", 44, 44, "power sign, off (bypassed): grey", iconButton(Icon::power, Face::off)},
        {"bypassToggleUpHover", 44, 44, "power sign, off, hovered", iconButton(Icon::power, Face::offHover)},
        {"bypassToggleUpPressed", 44, 44, "power sign, off, pressed", iconButton(Icon::power, Face::offPressed)},
        {"sidechainToggleDown", 206, 44, "SIDECHAIN switch, on: light lit", lightToggle("Sidechain", Face::on)},
        {"sidechainToggleDownHover", 206, 44, "SIDECHAIN switch, on, hovered", lightToggle("Sidechain", Face::onHover)},
        {"sidechainToggleDownPressed", 206, 44, "SIDECHAIN switch, on, pressed",
         lightToggle("Sidechain", Face::onPressed)},
        {"sidechainToggleUp", 206, 44, "SIDECHAIN switch, off", lightToggle("Sidechain", Face::off)},
        {"sidechainToggleUpHover", 206, 44, "SIDECHAIN switch, off, hovered", lightToggle("Sidechain", Face::offHover)},
        {"sidechainToggleUpPressed", 206, 44, "SIDECHAIN switch, off, pressed",
         lightToggle("Sidechain", Face::offPressed)},
    };
    // The table is a local static, so the reference stays valid for the rest of the run and
    // callers can loop over it without a copy.
    return table;
}
} // namespace bv::pictures
