/*
 * Draws the page-sized art of the editor: backgrounds, mode tabs, ensemble cards, the mark over
 * the large knob and the sliding panel. The functions that take a choice return a painter that
 * holds it by value and runs later, when the picture is drawn; the others are painters themselves.
 * The backgrounds and the overlay shift the drawing first, so that the code below them can use the
 * editor's own coordinates for frames and captions. The positions are fixed numbers, so a control
 * moved in the editor needs its caption moved here as well. Later shapes cover earlier ones, which
 * makes the order of the calls part of the result.
 */
#include "PagePainters.h"

#include <cmath>

namespace bv::pictures::editor
{
using namespace art;
using juce::Point;

namespace
{
// Pages start below the 30-unit top bar; painters below use editor coordinates.
constexpr float pageTop = 30.0f;

constexpr float captionHeight = 6.2f;

void fillPage(Graphics& g)
{
    // The gradient runs straight down from y 30 to y 530, the same span as the rectangle that it
    // fills.
    g.setGradientFill(
        juce::ColourGradient(Colour(40, 40, 47), 0.0f, pageTop, Colour(34, 34, 40), 0.0f, pageTop + 500.0f, false));
    g.fillRect(Box(0.0f, pageTop, 800.0f, 500.0f));
}

void section(Graphics& g, Box box)
{
    drawPanel(g, box, 6.0f, Colour(32, 32, 38), Colour(47, 47, 55));
}

// The caption of a control, centred over (or under) the control's frame.
void captionAbove(Graphics& g, const char* text, Box control)
{
    // The box reaches 12 units past the control on both sides, so that a long caption fits over a
    // narrow knob: a frame 46 wide gets a caption box 70 wide. It ends 4 units above the control.
    drawCaption(g, text, {control.getX() - 12.0f, control.getY() - 13.0f, control.getWidth() + 24.0f, 9.0f},
                captionHeight, colours::caption);
}

void captionBelow(Graphics& g, const char* text, Box control)
{
    drawCaption(g, text, {control.getX() - 12.0f, control.getBottom() + 2.0f, control.getWidth() + 24.0f, 9.0f},
                captionHeight, colours::caption);
}

// The controls row that the Detune and Multipitch pages share: the Detune knob and the five grain
// and movement knobs, with the two selectors beside them.
void controlsRow(Graphics& g, bool withVoiceCount)
{
    section(g, {25.0f, 100.0f, 340.0f, 120.0f});
    section(g, {380.0f, 100.0f, 176.0f, 120.0f});
    captionAbove(g, "Detune", {37.0f, 128.0f, 82.0f, 82.0f});
    captionAbove(g, "Delay", {154.0f, 128.0f, 46.0f, 65.0f});
    captionAbove(g, "Grain Size", {230.0f, 128.0f, 46.0f, 65.0f});
    captionAbove(g, "Dynamics", {306.0f, 128.0f, 46.0f, 65.0f});
    captionAbove(g, "Divergence", {411.0f, 128.0f, 46.0f, 65.0f});
    captionAbove(g, "Speed", {477.0f, 128.0f, 66.0f, 65.0f});

    // With the voice count the selector column grows from 120 to 226 units and ends at y 326,
    // which makes room for the third control, whose frame ends at y 315. Without it, the column
    // ends level with its neighbours at y 220.
    section(g, {562.0f, 100.0f, 86.0f, withVoiceCount ? 226.0f : 120.0f});
    captionAbove(g, "Movement", {573.0f, 149.0f, 61.0f, 17.0f});
    captionAbove(g, "Grain Type", {573.0f, 198.0f, 61.0f, 17.0f});
    if (withVoiceCount)
        captionAbove(g, "Voices Nr.", {575.0f, 240.0f, 56.0f, 75.0f});
}

// Voices seen from above around a listener, for the Basic page's ensemble scene and cards.
void voiceCloud(Graphics& g, Point<float> centre, float radius, int voices, Colour colour, float dot)
{
    for (int voice = 0; voice < voices; ++voice)
    {
        // Up to four voices share one ring. Beyond that the odd ones move to an inner ring: with
        // radius 90, 16 voices put eight at 76.5 and eight at 49.5 units from the centre.
        const bool inner = voices > 4 && voice % 2 == 1;
        // The voices divide the full turn evenly, starting at 45 degrees: four stand at 45, 135,
        // 225 and 315 degrees, so none is straight ahead of the listener.
        const float angle = degrees(360.0f / float(voices) * float(voice) + 45.0f);
        const auto at = onCircle(centre, radius * (inner ? 0.55f : 0.85f), angle);
        // The faint halo, 2.2 times as wide as the dot, goes first so that the dot lies on top of
        // it.
        g.setColour(colour.withAlpha(0.25f));
        g.fillEllipse(Box(dot * 2.2f, dot * 2.2f).withCentre(at));
        g.setColour(colour);
        g.fillEllipse(Box(dot, dot).withCentre(at));
    }
}

// A head seen from above, its nose pointing up the picture. The nose's base lies 0.4 of the size
// from the centre, inside the head's radius of 0.5, so the two shapes join without a gap.
void listener(Graphics& g, Point<float> centre, float size)
{
    g.setColour(Colour(72, 72, 82));
    g.fillEllipse(Box(size, size).withCentre(centre));
    juce::Path nose;
    nose.addTriangle(centre.translated(0.0f, -size * 0.75f), centre.translated(size * 0.25f, -size * 0.4f),
                     centre.translated(-size * 0.25f, -size * 0.4f));
    g.fillPath(nose);
}

void basicPage(Graphics& g, bool large)
{
    // The ensemble scene: the voices of the chosen ensemble around the listener.
    section(g, {40.0f, 104.0f, 345.0f, 250.0f});
    drawCaption(g, large ? "Large Ensemble" : "Small Ensemble", {54.0f, 112.0f, 200.0f, 10.0f}, 6.5f, colours::caption,
                juce::Justification::centredLeft);
    // The centre is the middle of the section's width, 40 + 345 / 2 = 212.5. The outer circle has
    // the radius 90 that is also passed to voiceCloud, so the voices stay inside it.
    const Point<float> scene(212.5f, 232.0f);
    g.setColour(colours::accent.withAlpha(0.6f));
    g.drawEllipse(Box(180.0f, 180.0f).withCentre(scene), 0.75f);
    g.setColour(colours::accent.withAlpha(0.25f));
    g.drawEllipse(Box(110.0f, 110.0f).withCentre(scene), 0.5f);
    listener(g, scene, 12.0f);
    voiceCloud(g, scene, 90.0f, large ? 16 : 4, colours::blue, 6.0f);
    drawCaption(g, large ? "16 voices" : "4 voices", {54.0f, 334.0f, 317.0f, 10.0f}, 6.0f, colours::dimCaption);

    // A scale around the large Detune knob, whose travel covers 0.6 of a turn.
    const Point<float> knob(546.0f, 356.0f);
    g.setColour(Colour(27, 27, 32));
    g.fillEllipse(Box(262.0f, 262.0f).withCentre(knob));
    juce::Path ticks;
    for (int tick = 0; tick <= 12; ++tick)
    {
        // Thirteen ticks, 18 degrees apart, run from -108 to 108 degrees: 216 degrees, which is
        // 0.6 of a turn.
        const float angle = degrees(-108.0f + 18.0f * float(tick));
        // The ticks at both ends and in the middle (0, 6 and 12) are 5 units long, the others 3.5.
        const float inner = tick % 6 == 0 ? 127.0f : 128.5f;
        ticks.startNewSubPath(onCircle(knob, inner, angle));
        ticks.lineTo(onCircle(knob, 132.0f, angle));
    }
    g.setColour(colours::accent);
    g.strokePath(ticks, juce::PathStrokeType(1.0f));

    captionAbove(g, "Output", {684.0f, 415.0f, 82.0f, 82.0f});
    // Drawn after the knob's scale on purpose: the dark disc reaches x 677, and this panel, which
    // starts at x 668, covers its edge.
    section(g, {668.0f, 100.0f, 110.0f, 262.0f});
    drawCaption(g, "Level", {668.0f, 112.0f, 110.0f, 9.0f}, captionHeight, colours::caption);
}

void detunePage(Graphics& g)
{
    controlsRow(g, true);
    section(g, {668.0f, 100.0f, 110.0f, 262.0f});
    drawCaption(g, "Level", {668.0f, 112.0f, 110.0f, 9.0f}, captionHeight, colours::caption);

    section(g, {28.0f, 278.0f, 208.0f, 244.0f});
    captionAbove(g, "XY Pad", {42.0f, 300.0f, 180.0f, 209.0f});
    drawCaption(g, "Pan View", {282.0f, 248.0f, 237.0f, 9.0f}, captionHeight, colours::caption);

    section(g, {555.0f, 380.0f, 223.0f, 142.0f});
    captionAbove(g, "Input", {567.0f, 425.0f, 51.0f, 48.0f});
    captionAbove(g, "Output", {641.0f, 406.0f, 56.0f, 75.0f});
    captionAbove(g, "Voices", {719.0f, 425.0f, 51.0f, 48.0f});
}

void multipitchPage(Graphics& g, bool withPanel)
{
    controlsRow(g, false);
    section(g, {668.0f, 100.0f, 110.0f, 150.0f});
    drawCaption(g, "Level", {668.0f, 107.0f, 110.0f, 9.0f}, captionHeight, colours::caption);

    // The row of note strips: wide from x 49 while the XY panel is away, narrow from x 214 beside it.
    const float stripsLeft = withPanel ? 205.0f : 40.0f;
    // The right end stays at x 618 in both forms; only the left end moves, so the section is 578
    // units wide without the panel and 413 beside it.
    section(g, {stripsLeft, 274.0f, 618.0f - stripsLeft, 248.0f});
    drawCaption(g, "Note Slots", {withPanel ? 214.0f : 145.0f, 259.0f, 200.0f, 10.0f}, 6.5f, colours::caption,
                juce::Justification::centredLeft);

    section(g, {620.0f, 414.0f, 176.0f, 96.0f});
    captionBelow(g, "Input", {627.0f, 421.0f, 51.0f, 48.0f});
    captionBelow(g, "Output", {682.0f, 425.0f, 56.0f, 65.0f});
    captionBelow(g, "Voices", {742.0f, 421.0f, 51.0f, 48.0f});
}

void ensembleCard(Graphics& g, Box card, const char* name, int voices, bool chosen)
{
    // Neighbouring cards share an edge, so each is drawn 4 units smaller all round, which leaves a
    // gap of 8 between them.
    drawPanel(g, card.reduced(4.0f), 6.0f, chosen ? Colour(29, 43, 57) : colours::panel,
              chosen ? colours::blue : colours::panelBorder, chosen ? 1.0f : 0.5f);
    const int perRow = voices > 4 ? 4 : 2;
    const float pitch = voices > 4 ? 13.0f : 18.0f;
    const Point<float> middle(card.getCentreX(), card.getY() + 48.0f);
    // Offset of the first dot that centres the grid: four to a row with a pitch of 13 start at
    // -19.5 and end at 19.5, two with a pitch of 18 stand at -9 and 9. The same offset serves the
    // rows, which works because 16 and 4 voices both give square grids.
    const float first = -pitch * float(perRow - 1) / 2.0f;
    for (int voice = 0; voice < voices; ++voice)
    {
        const Point<float> at(middle.x + first + pitch * float(voice % perRow),
                              middle.y + first + pitch * float(voice / perRow));
        g.setColour(chosen ? colours::blue : Colour(92, 92, 102));
        g.fillEllipse(Box(6.0f, 6.0f).withCentre(at));
    }
    drawCaption(g, name, {card.getX(), card.getBottom() - 32.0f, card.getWidth(), 10.0f}, 7.0f,
                chosen ? colours::text : colours::caption);
    drawCaption(g, juce::String(voices) + " voices", {card.getX(), card.getBottom() - 21.0f, card.getWidth(), 9.0f},
                5.5f, colours::dimCaption);
}
} // namespace

Painter pageBackground(Page page)
{
    return [=](Graphics& g, float, float)
    {
        // Moves the editor's y 30 to the picture's top edge; the 800 x 500 page then fills the
        // 1600 x 1000 pixels.
        g.addTransform(juce::AffineTransform::translation(0.0f, -pageTop));
        fillPage(g);
        // A Page value without a case here would still get the plain page fill, but no panels or
        // captions.
        switch (page)
        {
        case Page::basicSmall:
            basicPage(g, false);
            break;
        case Page::basicLarge:
            basicPage(g, true);
            break;
        case Page::detune:
            detunePage(g);
            break;
        case Page::multipitch:
            multipitchPage(g, false);
            break;
        case Page::multipitchWithPanel:
            multipitchPage(g, true);
            break;
        }
    };
}

Painter modeHeader(Mode mode)
{
    return [=](Graphics& g, float width, float height)
    {
        g.setColour(colours::header);
        g.fillRect(Box(0.0f, 0.0f, width, height));
        // The dark line along the lower edge must come before the tabs: the lit tab reaches down
        // to y 60, the height of the header, and covers the line, so that it runs into the page
        // below.
        g.setColour(Colour(20, 20, 24));
        g.fillRect(Box(0.0f, height - 1.0f, width, 1.0f));

        // The mode buttons lie over these tabs, 15 units below the header's top.
        const struct
        {
            Mode mode;
            const char* caption;
            float x;
        } tabs[] = {
            {Mode::basic, "Basic", 257.5f}, {Mode::detune, "Detune", 355.0f}, {Mode::multipitch, "Multipitch", 452.5f}};
        for (const auto& tab : tabs)
        {
            const Box box(tab.x, 15.0f, 90.0f, 45.0f);
            const bool lit = tab.mode == mode;
            if (lit)
            {
                juce::Path shape;
                // Only the two upper corners are rounded; the lower edge stays straight where the
                // tab meets the page.
                shape.addRoundedRectangle(box.getX() + 3.0f, box.getY() + 6.0f, box.getWidth() - 6.0f,
                                          box.getHeight() - 6.0f, 5.0f, 5.0f, true, true, false, false);
                g.setColour(colours::page);
                g.fillPath(shape);
                g.setColour(colours::blue);
                g.fillRoundedRectangle(Box(box.getCentreX() - 22.0f, height - 6.0f, 44.0f, 1.5f), 0.75f);
            }
            drawCaption(g, tab.caption, box.withTrimmedTop(4.0f), 8.0f,
                        lit ? Colour(232, 232, 238) : Colour(118, 118, 126), juce::Justification::centred, 0.18f);
        }
    };
}

Painter basicOverlay(bool largeChosen)
{
    return [=](Graphics& g, float, float)
    {
        // The overlay lies from y 318 down; the two ensemble pictures sit under the invisible
        // ensemble buttons at (55, 390) and (220, 390), 165 x 120 each.
        g.addTransform(juce::AffineTransform::translation(0.0f, -318.0f));
        drawCaption(g, "Ensemble Size", {59.0f, 377.0f, 200.0f, 10.0f}, 6.5f, colours::caption,
                    juce::Justification::centredLeft);
        // The two cards get opposite flags, so exactly one of them is drawn as chosen.
        ensembleCard(g, {55.0f, 390.0f, 165.0f, 120.0f}, "Large", 16, largeChosen);
        ensembleCard(g, {220.0f, 390.0f, 165.0f, 120.0f}, "Small", 4, !largeChosen);
    };
}

void basicMark(Graphics& g, float width, float height)
{
    drawSpreadText(g, "DETUNE", {1.0f, 0.0f, width - 2.0f, height}, height * 1.05f, colours::caption);
}

void xyPanelBackground(Graphics& g, float width, float height)
{
    // The panel slides in from the left edge: only its right-hand corners are rounded.
    juce::Path shape;
    // The half unit left free above, below and on the right holds the outer half of the 0.75
    // border. On the left the shape starts at 0, and there the border's outer half is cut off by
    // the picture's edge.
    shape.addRoundedRectangle(0.0f, 0.5f, width - 0.5f, height - 1.0f, 6.0f, 6.0f, false, true, false, true);
    g.setColour(Colour(30, 30, 35));
    g.fillPath(shape);
    g.setColour(colours::panelBorder);
    g.strokePath(shape, juce::PathStrokeType(0.75f));
    // The hide button stands at (115, 21.5) and the pad below y 43.5, in panel units.
    drawCaption(g, "XY Pad", {14.0f, 21.5f, 90.0f, 14.0f}, 7.0f, colours::caption, juce::Justification::centredLeft);
}
} // namespace bv::pictures::editor
