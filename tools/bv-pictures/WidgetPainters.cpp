/*
 * Paints the editor's buttons, toggles, fields, knobs, backgrounds and logos with vector drawing,
 * in drawn units. Functions with options return a Painter that holds copies of those options and
 * draws when it is called; functions without options have the Painter signature themselves and can
 * be used as one directly. The button painters share one path: styleOf turns a Face into colours
 * and a shift, the face is drawn first, and the caption or icon goes on top in the ink colour,
 * moved down by the shift. Nothing is remembered between calls, so a picture depends only on the
 * captured options and the size passed in. Later shapes cover earlier ones, so the order of the
 * drawing calls is part of each design.
 */
#include "WidgetPainters.h"

#include <algorithm>
#include <cmath>

namespace bv::pictures::editor
{
using namespace art;
using juce::Path;
using juce::PathStrokeType;
using juce::Point;

namespace
{
// styleOf fills this by position, so the order of the members must match its braces: three colours
// can be swapped without the compiler noticing.
struct FaceStyle
{
    Colour fill;
    Colour border;
    // Used for whatever stands on the face: caption, icon, chevron and, in lightToggle, the lit
    // light.
    Colour ink;
    // Pressed faces move their content down a little, as if pushed in.
    float shift;
};

// lightToggle uses this to choose between a glowing and a dark light. A further on state would
// have to be added here as well as in styleOf, or its light would stay dark on an on-coloured
// face.
bool isOn(Face face)
{
    return face == Face::on || face == Face::onHover || face == Face::onPressed;
}

// onColour matters for the three on faces only; the off faces have fixed colours. The on fills
// stay close to the field colour and take just a share of onColour: 18 % normally, 28 % under the
// mouse, 12 % while pressed, so the caption in onColour still stands out.
FaceStyle styleOf(Face face, Colour onColour)
{
    switch (face)
    {
    case Face::off:
        return {colours::field, colours::accent, colours::menuText, 0.0f};
    case Face::offHover:
        return {colours::fieldHover, colours::accent.brighter(0.3f), Colour(232, 232, 238), 0.0f};
    case Face::offPressed:
        return {colours::fieldPressed, colours::accent, Colour(150, 150, 156), 0.5f};
    case Face::on:
        return {colours::field.interpolatedWith(onColour, 0.18f), onColour.withAlpha(0.7f), onColour, 0.0f};
    case Face::onHover:
        return {colours::field.interpolatedWith(onColour, 0.28f), onColour, onColour.brighter(0.3f), 0.0f};
    case Face::onPressed:
        return {colours::fieldPressed.interpolatedWith(onColour, 0.12f), onColour.withAlpha(0.5f),
                onColour.darker(0.3f), 0.5f};
    }
    // Reached only by a value outside the six cases, since each of them returns.
    return {};
}

// The inset of 0.25 units is half a stored pixel, because pictures are stored at two pixels per
// unit.
void drawFace(Graphics& g, Box box, float radius, const FaceStyle& style)
{
    drawPanel(g, box.reduced(0.25f), radius, style.fill, style.border);
}

Box faceBox(float width, float height)
{
    return {0.0f, 0.0f, width, height};
}

// Corners grow with the height up to 3 units: a face 10 high gets radius 2, and from 15 upwards
// the radius stays at 3.
float faceRadius(float height)
{
    return std::min(3.0f, height * 0.2f);
}

// The largest caption height up to preferred whose text fits maxWidth.
float fittingHeight(const juce::String& text, float preferred, float maxWidth, float tracking = 0.12f)
{
    // Measures in upper case, with the tracking included, because both change the width. Text
    // width grows in proportion to its height, and so does the extra kerning, so one division
    // gives the answer: text 50 wide at height 8 in a space of 40 gets 8 * 40 / 50 = 6.4. Empty
    // text measures 0 and keeps the preferred height, which also avoids dividing by zero.
    const float width = captionFont(preferred).withExtraKerningFactor(tracking).getStringWidthFloat(text.toUpperCase());
    return width > maxWidth ? preferred * maxWidth / width : preferred;
}

// size is the side of the square that the two centre lines span. The rounded ends reach half the
// thickness further, so a caller has to leave room for them.
void drawCross(Graphics& g, Point<float> centre, float size, float thickness, Colour colour)
{
    const float half = size / 2.0f;
    Path cross;
    cross.startNewSubPath(centre.x - half, centre.y - half);
    cross.lineTo(centre.x + half, centre.y + half);
    cross.startNewSubPath(centre.x + half, centre.y - half);
    cross.lineTo(centre.x - half, centre.y + half);
    g.setColour(colour);
    g.strokePath(cross, PathStrokeType(thickness, PathStrokeType::curved, PathStrokeType::rounded));
}

// The arc runs clockwise from 40 to 320 degrees, measured from the top, which leaves an 80 degree
// gap there for the stem. The stem goes from 1.25 radii to 0.2 radii above the centre, so the sign
// reaches higher above centre than below it.
void drawPowerSign(Graphics& g, Point<float> centre, float radius, float thickness, Colour colour)
{
    Path sign;
    sign.addCentredArc(centre.x, centre.y, radius, radius, 0.0f, degrees(40.0f), degrees(320.0f), true);
    sign.startNewSubPath(centre.x, centre.y - radius * 1.25f);
    sign.lineTo(centre.x, centre.y - radius * 0.2f);
    g.setColour(colour);
    g.strokePath(sign, PathStrokeType(thickness, PathStrokeType::curved, PathStrokeType::rounded));
}

void drawDie(Graphics& g, Point<float> centre, float side, Colour colour)
{
    // Draws the five side. The outline follows the side but never gets thinner than 0.6 units,
    // which takes effect below a side of 7.5. Pips sit a quarter of the side from the centre, so
    // their outer edges reach 0.32 of the side, well inside the body's 0.5.
    const Box body(centre.x - side / 2.0f, centre.y - side / 2.0f, side, side);
    g.setColour(colour);
    g.drawRoundedRectangle(body, side * 0.2f, std::max(0.6f, side * 0.08f));
    const float pip = side * 0.14f;
    const float offset = side * 0.25f;
    const Point<float> pips[] = {
        {0.0f, 0.0f}, {-offset, -offset}, {offset, offset}, {-offset, offset}, {offset, -offset}};
    for (const auto& at : pips)
        g.fillEllipse(centre.x + at.x - pip / 2.0f, centre.y + at.y - pip / 2.0f, pip, pip);
}
} // namespace

// Lets a painter designed for width by height fill a picture of another size: the painter is
// always told the design size, and the scale does the rest. A design width of 40 in a picture 20
// wide is scaled by 0.5, line thicknesses included. Both design sizes must be above zero because
// they are divisors, and if their ratio differs from the picture's, the drawing is stretched.
Painter shownAt(float width, float height, Painter painter)
{
    return [=](Graphics& g, float pictureWidth, float pictureHeight)
    {
        // The scale stays on the context after the painter returns, as no state is saved here;
        // whatever is drawn next with the same context is scaled too.
        g.addTransform(juce::AffineTransform::scale(pictureWidth / width, pictureHeight / height));
        painter(g, width, height);
    };
}

// The returned painter keeps the caption pointer, not a copy of the text, so the characters must
// live as long as the painter does. A string literal meets this. The same holds for the other
// painters that take text.
Painter captionButton(const char* caption, Face face, Colour onColour)
{
    return [=](Graphics& g, float width, float height)
    {
        const auto style = styleOf(face, onColour);
        drawFace(g, faceBox(width, height), faceRadius(height), style);
        // Starts from 40 % of the height, at most 8 units, then shrinks until the text fits 80 %
        // of the width. A button 16 high starts at 6.4; from 20 upwards it starts at 8.
        const float textHeight = fittingHeight(caption, std::min(8.0f, height * 0.4f), width * 0.8f);
        // Only the caption box is shifted. The face stays in place, which is what makes a pressed
        // button look pushed in.
        drawCaption(g, caption, faceBox(width, height).translated(0.0f, style.shift), textHeight, style.ink);
    };
}

// The caption is on the left and a round light on the right, placed by the height, so the light
// keeps its size and its distance from the right edge when the toggle gets wider. The width must
// be more than 1.2 times the height, or no room is left for the caption.
Painter lightToggle(const char* caption, Face face)
{
    return [=](Graphics& g, float width, float height)
    {
        const auto style = styleOf(face, colours::blue);
        drawFace(g, faceBox(width, height), faceRadius(height), style);
        const float lightRadius = height * 0.14f;
        const Point<float> light(width - height * 0.55f, height / 2.0f + style.shift);
        if (isOn(face))
        {
            // The gradient reaches zero alpha at three light radii, which is also the radius of
            // the ellipse filled with it, so the glow ends without a visible edge. Changing one of
            // the two factors means changing the other.
            g.setGradientFill(juce::ColourGradient(style.ink.withAlpha(0.45f), light, style.ink.withAlpha(0.0f),
                                                   light.translated(lightRadius * 3.0f, 0.0f), true));
            g.fillEllipse(Box(lightRadius * 6.0f, lightRadius * 6.0f).withCentre(light));
            g.setColour(style.ink);
        }
        else
            g.setColour(colours::well);
        // Drawn after the glow so that the light itself has an even colour; the thin outline then
        // follows for lit and dark lights alike.
        g.fillEllipse(Box(lightRadius * 2.0f, lightRadius * 2.0f).withCentre(light));
        g.setColour(colours::accent);
        g.drawEllipse(Box(lightRadius * 2.0f, lightRadius * 2.0f).withCentre(light), 0.5f);
        // Ends 0.9 heights before the right edge. The light's own left edge is at 0.69 heights, so
        // a caption that fits this box cannot touch it.
        const Box text(height * 0.3f, style.shift, width - height * 1.2f, height);
        drawCaption(g, caption, text, fittingHeight(caption, std::min(8.5f, height * 0.36f), text.getWidth()),
                    style.ink);
    };
}

Painter letterToggle(const char* letter, Colour onColour, Face face)
{
    return [=](Graphics& g, float width, float height)
    {
        const auto style = styleOf(face, onColour);
        drawFace(g, faceBox(width, height), faceRadius(height), style);
        // The letter is half the picture's height whatever the width, because fittingHeight is not
        // used here. This suits a single letter, not a word.
        drawCaption(g, letter, faceBox(width, height).translated(0.0f, style.shift), height * 0.5f, style.ink,
                    juce::Justification::centred, 0.0f);
    };
}

// Three kinds of button share this painter: remove has no face, close has a round one, and the
// remaining icons stand on the usual rounded face. The first two return early, before that face is
// drawn.
Painter iconButton(Icon icon, Face face)
{
    return [=](Graphics& g, float width, float height)
    {
        // The choice of red or blue shows only in the on faces, since styleOf ignores it for the
        // off ones.
        const auto style = styleOf(face, icon == Icon::remove ? colours::red : colours::blue);
        const float size = std::min(width, height);
        const Point<float> centre(width / 2.0f, height / 2.0f + style.shift);
        if (icon == Icon::remove)
        {
            // The remove cross stands on the strip itself: no face, and red while pressed.
            drawCross(g, centre, size * 0.5f, std::max(0.8f, size * 0.12f),
                      face == Face::offPressed ? colours::red : style.ink);
            return;
        }
        if (icon == Icon::close)
        {
            g.setColour(style.fill);
            g.fillEllipse(faceBox(width, height).reduced(0.5f));
            g.setColour(style.border);
            // The half-unit line is centred 0.75 units in, so it covers 0.5 to 1.0 and its outer
            // edge meets the edge of the fill.
            g.drawEllipse(faceBox(width, height).reduced(0.75f), 0.5f);
            drawCross(g, centre, size * 0.34f, size * 0.08f, style.ink);
            return;
        }
        drawFace(g, faceBox(width, height), faceRadius(height), style);
        switch (icon)
        {
        case Icon::power:
            // The sign reaches 0.30 of the size above its centre but only 0.24 below, so it is
            // moved down a little to look centred.
            drawPowerSign(g, centre.translated(0.0f, size * 0.04f), size * 0.24f, size * 0.08f, style.ink);
            break;
        case Icon::dice:
            drawDie(g, centre, size * 0.55f, style.ink);
            break;
        case Icon::previous:
            drawChevron(g, centre, size * 0.4f, Direction::left, style.ink, 1.2f);
            break;
        case Icon::next:
            drawChevron(g, centre, size * 0.4f, Direction::right, style.ink, 1.2f);
            break;
        // Both have returned above; they are listed so that the switch names these icons too.
        case Icon::close:
        case Icon::remove:
            break;
        }
    };
}

// Takes only the fill and the shift from styleOf; the ink is chosen separately below. The plus
// sign and both caption lines move when pressed, while the dashed outline stays.
Painter addSlotButton(Face face)
{
    return [=](Graphics& g, float width, float height)
    {
        const auto style = styleOf(face, colours::blue);
        const Box box = faceBox(width, height).reduced(0.75f);
        g.setColour(style.fill.withAlpha(face == Face::off ? 0.35f : 0.7f));
        g.fillRoundedRectangle(box, 4.0f);
        Path outline, dashed;
        outline.addRoundedRectangle(box, 4.0f);
        const float dashes[] = {3.0f, 2.0f};
        // The dashes are 3 units long with gaps of 2. The result is the outline of the dashes as a
        // shape, which is why it is filled rather than stroked below.
        PathStrokeType(0.75f).createDashedStroke(dashed, outline, dashes, 2);
        // The on faces share blueInner with the pressed one. In the plain off state the outline
        // uses the accent colour instead, so it differs from the text.
        const auto ink = face == Face::off        ? colours::caption
                         : face == Face::offHover ? colours::blue
                                                  : colours::blueInner;
        g.setColour(face == Face::off ? colours::accent : ink);
        g.fillPath(dashed);

        // Everything is stacked from the circle downwards. In a slot 60 by 100 the radius is
        // capped at 11 and the centre is at 42, so the first line starts at 42 + 11 + 5 = 58 and
        // the second, with text 6.5 high, at 58 + 8.45 = 66.45.
        const float radius = std::min(width * 0.26f, 11.0f);
        const Point<float> centre(width / 2.0f, height * 0.42f + style.shift);
        g.setColour(ink);
        g.drawEllipse(Box(radius * 2.0f, radius * 2.0f).withCentre(centre), 1.0f);
        g.fillRect(Box(radius, 1.2f).withCentre(centre));
        g.fillRect(Box(1.2f, radius).withCentre(centre));
        const float textHeight = std::min(6.5f, width * 0.12f);
        const float top = centre.y + radius + 5.0f;
        drawCaption(g, "ADD", {0.0f, top, width, textHeight * 1.3f}, textHeight, ink);
        // The size is fitted to the longer wording even when the short one is shown, so the short
        // word can be smaller than its space would allow.
        drawCaption(g, width > 55.0f ? "NOTE SLOT" : "SLOT", {0.0f, top + textHeight * 1.3f, width, textHeight * 1.3f},
                    fittingHeight("NOTE SLOT", textHeight, width * 0.85f), ink);
    };
}

// The chevron stands on the side it points to, and the caption fills the rest. Any direction other
// than left is laid out as right.
Painter panelTab(const char* caption, Direction direction, Face face)
{
    return [=](Graphics& g, float width, float height)
    {
        const auto style = styleOf(face, colours::blue);
        drawFace(g, faceBox(width, height), faceRadius(height), style);
        const float chevron = height * 0.45f;
        const float zone = height * 0.9f;
        const bool left = direction == Direction::left;
        const Point<float> at(left ? zone * 0.6f : width - zone * 0.6f, height / 2.0f + style.shift);
        drawChevron(g, at, chevron, direction, style.ink, std::max(0.8f, height * 0.06f));
        // Keeps 0.9 heights free for the chevron and 0.2 heights at the opposite end. In a tab 60
        // by 20 the text runs from 18 to 56 with a left chevron and from 4 to 42 with a right one.
        const Box text(left ? zone : height * 0.2f, style.shift, width - zone - height * 0.2f, height);
        drawCaption(g, caption, text, fittingHeight(caption, std::min(8.0f, height * 0.4f), text.getWidth()),
                    style.ink);
    };
}

// arrowZone is the width at the right end that holds the arrows, in drawn units. The painter draws
// no text; the zone only sets the size and position of the chevrons.
Painter popupField(float arrowZone, bool upAndDown)
{
    return [=](Graphics& g, float width, float height)
    {
        drawPanel(g, faceBox(width, height).reduced(0.25f), std::min(3.0f, height * 0.18f), Colour(24, 24, 28),
                  Colour(62, 62, 72));
        // Limited by both the zone and the height, so arrows fit a narrow zone as well as a low
        // field: a zone of 12 in a field 20 high gives min(6.6, 6.8) = 6.6. The up and down pair
        // is then centred half a size above and below the middle.
        const float size = std::min(arrowZone * 0.55f, height * 0.34f);
        const float x = width - arrowZone / 2.0f - 0.5f;
        if (upAndDown)
        {
            drawChevron(g, {x, height / 2.0f - size * 0.5f}, size, Direction::up, colours::menuText, 0.8f);
            drawChevron(g, {x, height / 2.0f + size * 0.5f}, size, Direction::down, colours::menuText, 0.8f);
        }
        else
            drawChevron(g, {x, height / 2.0f}, size, Direction::down, colours::menuText, 0.9f);
    };
}

Painter captionIcon(const char* caption)
{
    return [=](Graphics& g, float width, float height)
    {
        // Text only, with no face and no pressed state. It takes 85 % of the height unless that
        // makes it wider than the picture.
        drawCaption(g, caption, faceBox(width, height), fittingHeight(caption, height * 0.85f, width), colours::caption,
                    juce::Justification::centred, 0.05f);
    };
}

void midiIndicator(Graphics& g, float width, float height)
{
    const Point<float> centre(width / 2.0f, height / 2.0f);
    const float radius = std::min(width, height) * 0.42f;
    g.setColour(colours::caption);
    g.drawEllipse(Box(radius * 2.0f, radius * 2.0f).withCentre(centre), 1.0f);
    // The notch covers 0.74 to 0.96 radii above the centre. The pins lie on a circle of 0.58 radii
    // and reach out to 0.69, so they stay clear of it.
    g.fillRect(Box(radius * 0.35f, radius * 0.22f).withCentre(centre.translated(0.0f, -radius * 0.85f)));
    // The five pins of the plug, on a half circle below the notch.
    for (int pin = 0; pin < 5; ++pin)
    {
        const auto at = onCircle(centre, radius * 0.58f, degrees(-90.0f + 45.0f * float(pin)));
        g.fillEllipse(Box(radius * 0.22f, radius * 0.22f).withCentre(at));
    }
}

void infoIcon(Graphics& g, float width, float height)
{
    const Point<float> centre(width / 2.0f, height / 2.0f);
    // The half unit taken off leaves room for the outer half of the 0.8 line, which would
    // otherwise be cut at the picture's edge.
    const float radius = std::min(width, height) / 2.0f - 0.5f;
    g.setColour(colours::caption);
    g.drawEllipse(Box(radius * 2.0f, radius * 2.0f).withCentre(centre), 0.8f);
    // The dot has a fixed size while its position follows the radius. Its lower edge and the top
    // of the stem stay apart as long as the radius is above about 2.7 units.
    g.fillEllipse(Box(1.3f, 1.3f).withCentre(centre.translated(0.0f, -radius * 0.45f)));
    g.fillRoundedRectangle(Box(1.1f, radius * 0.85f).withCentre(centre.translated(0.0f, radius * 0.22f)), 0.4f);
}

void resizeGrip(Graphics& g, float width, float height)
{
    // Margin and line lengths all come from the width, so each line runs at 45 degrees from near
    // the bottom edge to near the right edge. The longest one rises to 0.76 widths above the
    // bottom, which the height has to allow for.
    const float margin = width * 0.14f;
    Path lines;
    for (const float length : {width * 0.22f, width * 0.42f, width * 0.62f})
    {
        lines.startNewSubPath(width - margin - length, height - margin);
        lines.lineTo(width - margin, height - margin - length);
    }
    g.setColour(Colour(100, 100, 110));
    g.strokePath(lines, PathStrokeType(width * 0.04f, PathStrokeType::curved, PathStrokeType::rounded));
}

// Built in layers from the outside in: a full disc for the rim, a cap of 86 % on top that leaves a
// ring visible, the marks of the set, and last the sheen over them. The pressed face darkens the
// rim, the cap and the sheen; the third face only tints the cap.
Painter knobBody(KnobSet set, KnobFace face)
{
    return [=](Graphics& g, float width, float height)
    {
        const Point<float> centre(width / 2.0f, height / 2.0f);
        const float radius = std::min(width, height) / 2.0f - 0.25f;
        const bool pressed = face == KnobFace::pressed;

        // The rim is lit from the top left.
        g.setGradientFill(juce::ColourGradient(pressed ? Colour(64, 64, 73) : Colour(76, 76, 86),
                                               centre.translated(-radius * 0.7f, -radius * 0.7f), Colour(18, 18, 21),
                                               centre.translated(radius * 0.7f, radius * 0.7f), false));
        g.fillEllipse(Box(radius * 2.0f, radius * 2.0f).withCentre(centre));

        const float cap = radius * 0.86f;
        Colour capTop(54, 54, 62), capEdge(31, 31, 36);
        if (pressed)
            capTop = Colour(46, 46, 53), capEdge = Colour(27, 27, 31);
        else if (face == KnobFace::third)
            capTop = Colour(46, 54, 68), capEdge = Colour(27, 30, 38);
        // The centre of the gradient lies above the middle of the cap, so the cap's top edge is
        // 0.65 caps away from it and the bottom edge 1.35, out of a range of 1.4. The bottom
        // therefore comes out nearly at the edge colour and the top about half way.
        g.setGradientFill(juce::ColourGradient(capTop, centre.translated(0.0f, -cap * 0.35f), capEdge,
                                               centre.translated(0.0f, cap * 1.05f), true));
        g.fillEllipse(Box(cap * 2.0f, cap * 2.0f).withCentre(centre));
        g.setColour(Colour(14, 14, 16).withAlpha(0.8f));
        g.drawEllipse(Box(cap * 2.0f, cap * 2.0f).withCentre(centre), radius * 0.015f);

        switch (set)
        {
        case KnobSet::large:
            g.setColour(colours::accent.withAlpha(0.35f));
            g.drawEllipse(Box(cap * 1.3f, cap * 1.3f).withCentre(centre), radius * 0.012f);
            break;
        case KnobSet::mix:
        {
            // A knurled rim.
            Path ridges;
            for (int ridge = 0; ridge < 32; ++ridge)
            {
                // 32 ridges, one every 11.25 degrees. They run from 0.89 to 0.98 radii, inside the
                // visible ring between the cap at 0.86 and the edge.
                const float angle = degrees(360.0f / 32.0f * float(ridge));
                ridges.startNewSubPath(onCircle(centre, radius * 0.89f, angle));
                ridges.lineTo(onCircle(centre, radius * 0.98f, angle));
            }
            g.setColour(Colour(14, 14, 16).withAlpha(0.6f));
            g.strokePath(ridges, PathStrokeType(radius * 0.035f));
            break;
        }
        case KnobSet::voice:
            g.setColour(Colour(92, 92, 102));
            // Twelve dots, one every 30 degrees, at 0.93 radii, the middle of the ring between cap
            // and edge.
            for (int dot = 0; dot < 12; ++dot)
                g.fillEllipse(Box(radius * 0.05f, radius * 0.05f)
                                  .withCentre(onCircle(centre, radius * 0.93f, degrees(30.0f * float(dot)))));
            break;
        }

        // A soft sheen on the upper part of the cap, fading out towards its middle.
        const auto sheen = centre.translated(0.0f, -cap * 0.55f);
        // The fade ends at 0.75 caps, the radius of the ellipse filled below, so the sheen has no
        // visible border.
        g.setGradientFill(juce::ColourGradient(juce::Colours::white.withAlpha(pressed ? 0.03f : 0.06f), sheen,
                                               juce::Colours::white.withAlpha(0.0f),
                                               sheen.translated(cap * 0.75f, 0.0f), true));
        g.fillEllipse(Box(cap * 1.5f, cap * 1.5f).withCentre(sheen));
    };
}

void knobGlowMask(Graphics& g, float width, float height)
{
    // In pixels of the 160-pixel mask the ring runs from radius 51 to 80; the painter works in
    // drawn units, half the pixels, so the proportions carry the geometry.
    const float innerProportion = 51.0f / 80.0f;
    Path ring;
    // Angles run clockwise from the top. Going on past 360 carries the ring through the top to 12
    // degrees, a sweep of 342 degrees that leaves a gap between 12 and 30. At 80 by 80 units the
    // ring lies between radius 25.5 and 40.
    ring.addPieSegment(0.0f, 0.0f, width, height, degrees(30.0f), degrees(360.0f + 12.0f), innerProportion);
    g.setColour(juce::Colours::white);
    g.fillPath(ring);
}

void itemCheckMark(Graphics& g, float width, float height)
{
    Path tick;
    // The corners follow width and height separately, but the stroke follows the width alone, so
    // the tick keeps its proportions only in a picture of the intended shape.
    tick.startNewSubPath(width * 0.17f, height * 0.54f);
    tick.lineTo(width * 0.41f, height * 0.77f);
    tick.lineTo(width * 0.84f, height * 0.24f);
    g.setColour(colours::text);
    g.strokePath(tick, PathStrokeType(width * 0.17f, PathStrokeType::mitered, PathStrokeType::butt));
}

// Margin and span come from the width and are used for both axes, so the grid fits only a square
// picture.
void xyPadBackground(Graphics& g, float width, float height)
{
    const Box box = faceBox(width, height).reduced(0.5f);
    g.setGradientFill(juce::ColourGradient(Colour(26, 26, 31), 0.0f, 0.0f, Colour(19, 19, 23), 0.0f, height, false));
    g.fillRoundedRectangle(box, 6.0f);
    // The value area runs 4 % inside each edge, as the pad maps its values.
    const float margin = width * 0.04f;
    const float span = width - 2.0f * margin;
    for (int quarter = 1; quarter < 4; ++quarter)
    {
        // At a width of 200 the margin is 8 and the span 184, which puts the lines at 54, 100 and
        // 146. The middle line is brighter to mark the centre, and each bar starts a quarter unit
        // early so that its half-unit thickness is centred on the value.
        const float at = margin + span * float(quarter) / 4.0f;
        g.setColour(juce::Colours::white.withAlpha(quarter == 2 ? 0.07f : 0.04f));
        g.fillRect(Box(at - 0.25f, margin, 0.5f, span));
        g.fillRect(Box(margin, at - 0.25f, span, 0.5f));
    }
    g.setColour(juce::Colours::white.withAlpha(0.06f));
    g.drawRect(Box(margin, margin, span, span), 0.5f);
    g.setColour(Colour(60, 60, 68));
    g.drawRoundedRectangle(box, 6.0f, 0.75f);
}

Painter padAxisArrow(bool horizontal)
{
    return [=](Graphics& g, float width, float height)
    {
        // The shorter extent for an arrow lying along the picture. Thickness and head follow it
        // alone, so a longer picture gets a longer shaft, not a bigger head. The tips stop 0.3
        // units before the ends.
        const float across = horizontal ? height : width;
        const float thickness = across * 0.18f;
        const float head = across * 0.5f;
        if (horizontal)
            drawDoubleArrow(g, {0.3f, height / 2.0f}, {width - 0.3f, height / 2.0f}, thickness, head, across * 0.75f,
                            colours::padOrange);
        else
            drawDoubleArrow(g, {width / 2.0f, 0.3f}, {width / 2.0f, height - 0.3f}, thickness, head, across * 0.75f,
                            colours::padBlue);
    };
}

// All radii derive from horizon, so the rings keep matching the voice positions when the picture
// is drawn at another width. At 237 wide the horizon is 112, and the disc behind it, 4 units
// larger, still leaves 2.5 units to the edge.
void domeBackground(Graphics& g, float width, float height)
{
    const Point<float> centre(width / 2.0f, height / 2.0f);
    // The Detune dome places voices at elevation 0 on a radius of 112 units in its 237-unit view.
    const float horizon = width * 112.0f / 237.0f;
    g.setGradientFill(
        juce::ColourGradient(Colour(33, 33, 40), centre, Colour(19, 19, 23), centre.translated(horizon, 0.0f), true));
    g.fillEllipse(Box((horizon + 4.0f) * 2.0f, (horizon + 4.0f) * 2.0f).withCentre(centre));

    Path spokes;
    for (int spoke = 0; spoke < 12; ++spoke)
    {
        const float angle = degrees(30.0f * float(spoke));
        // The spokes start at 0.14 horizons to leave the middle free for the head, whose nose
        // reaches out to about 0.087.
        spokes.startNewSubPath(onCircle(centre, horizon * 0.14f, angle));
        spokes.lineTo(onCircle(centre, horizon, angle));
    }
    g.setColour(juce::Colours::white.withAlpha(0.05f));
    g.strokePath(spokes, PathStrokeType(0.5f));
    // Elevation rings at 30 and 60 degrees: a voice's distance from the centre is cos(elevation).
    g.setColour(juce::Colours::white.withAlpha(0.08f));
    for (const float elevation : {30.0f, 60.0f})
    {
        // With a horizon of 112, 30 degrees gives a ring at 97 and 60 degrees one at 56: higher
        // voices lie nearer the centre.
        const float ring = horizon * std::cos(degrees(elevation));
        g.drawEllipse(Box(ring * 2.0f, ring * 2.0f).withCentre(centre), 0.6f);
    }
    g.setColour(colours::accent);
    g.drawEllipse(Box(horizon * 2.0f, horizon * 2.0f).withCentre(centre), 1.0f);

    // Straight ahead is up.
    const auto front = onCircle(centre, horizon - 5.0f, 0.0f);
    Path marker;
    // Stays inside the horizon line: at a horizon of 112 the tip is at 109 and the base at 105.5.
    marker.addTriangle(front.translated(0.0f, -2.0f), front.translated(2.2f, 1.5f), front.translated(-2.2f, 1.5f));
    g.setColour(colours::blue.withAlpha(0.55f));
    g.fillPath(marker);

    // The listener's head, nose to the front.
    const float head = horizon * 0.06f;
    g.setColour(Colour(62, 62, 71));
    g.fillEllipse(Box(head * 0.7f, head * 1.1f).withCentre(centre.translated(-head, 0.0f)));
    g.fillEllipse(Box(head * 0.7f, head * 1.1f).withCentre(centre.translated(head, 0.0f)));
    Path nose;
    nose.addTriangle(centre.translated(0.0f, -head * 1.45f), centre.translated(head * 0.45f, -head * 0.7f),
                     centre.translated(-head * 0.45f, -head * 0.7f));
    g.fillPath(nose);
    g.setColour(Colour(72, 72, 82));
    // Drawn last so that it hides the inner halves of the ears and the base of the nose, leaving
    // only the parts that stick out.
    g.fillEllipse(Box(head * 2.0f, head * 2.0f).withCentre(centre));
}

// The vertical positions are fixed units, not proportions, because they must line up with the
// knobs placed over the strip. Only the horizontal extent follows the picture, and the picture
// must be higher than 191 units to show the line at the bottom. wide changes nothing but the
// caption size.
Painter noteStrip(bool wide)
{
    return [=](Graphics& g, float width, float height)
    {
        drawPanel(g, faceBox(width, height).reduced(0.5f), 4.0f, colours::panel, colours::panelBorder);
        // Captions above the three knobs, which the strip places 21, 78 and 135 units down.
        const float text = wide ? 5.5f : 5.0f;
        // Each caption box is 7 high and ends 1.5 units above its knob: 12.5 + 7 = 19.5 for the
        // knob at 21. The three boxes are 57 apart like the knobs, so moving a knob means moving
        // its caption by the same amount.
        drawCaption(g, "Pitch", {0.0f, 12.5f, width, 7.0f}, text, colours::caption);
        drawCaption(g, "Voices", {0.0f, 69.5f, width, 7.0f}, text, colours::caption);
        drawCaption(g, "Gain", {0.0f, 126.5f, width, 7.0f}, text, colours::caption);
        g.setColour(colours::accent.withAlpha(0.5f));
        g.fillRect(Box(6.0f, 191.0f, width - 12.0f, 0.5f));
    };
}

void productLogo(Graphics& g, float width, float height)
{
    drawSpreadText(g, "VELMORA", {0.0f, 0.0f, width, height}, height * 1.15f, Colour(216, 216, 224));
}

void makerLogo(Graphics& g, float width, float height)
{
    // Three rising bars, then the maker's name.
    g.setColour(colours::blue);
    for (int bar = 0; bar < 3; ++bar)
    {
        // The bars are 0.35, 0.55 and 0.75 heights tall and share a bottom edge at 0.875 heights,
        // so the tallest runs from 0.125 to 0.875 and the group is centred vertically. Sideways
        // the last bar ends at 10.4 units, before the text starts at 15.
        const float barHeight = height * (0.35f + 0.2f * float(bar));
        g.fillRoundedRectangle(
            Box(2.0f + 3.2f * float(bar), (height + height * 0.75f) / 2.0f - barHeight, 2.0f, barHeight), 0.6f);
    }
    drawSpreadText(g, "BREVANT", {15.0f, 0.0f, width - 17.0f, height}, height * 0.62f, colours::text);
}
} // namespace bv::pictures::editor
