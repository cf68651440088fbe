/*
 * Drawing helpers for captions, panels, arrows and points on a circle, each working from the
 * geometry and colours it is given. The text functions share one typeface, loaded at the first use
 * of captionFont, and that load is the step that can throw. The shape functions keep no state, but
 * they do leave their colour set in the Graphics they draw into.
 */
#include "EditorArt.h"

#include <cmath>
#include <stdexcept>

#ifndef BV_PICTURES_CAPTION_FONT
#error "BV_PICTURES_CAPTION_FONT must name the typeface file of the captions"
#endif

namespace bv::pictures::art
{
namespace
{
// Throws with the path in the message both when the file is missing or empty and when its bytes
// are no usable typeface, so a caller never gets null.
juce::Typeface::Ptr loadTypeface(const char* path)
{
    juce::MemoryBlock bytes;
    if (!juce::File(path).loadFileAsData(bytes) || bytes.isEmpty())
        throw std::runtime_error(std::string("cannot read the typeface ") + path);
    auto typeface = juce::Typeface::createSystemTypefaceFor(bytes.getData(), bytes.getSize());
    if (typeface == nullptr)
        throw std::runtime_error(std::string("cannot load the typeface ") + path);
    return typeface;
}
} // namespace

juce::Font captionFont(float height)
{
    // Loaded once for all heights. If loading throws, the static stays uninitialised and the next
    // call tries again.
    static const auto typeface = loadTypeface(BV_PICTURES_CAPTION_FONT);
    return juce::Font(typeface).withHeight(height);
}

void drawCaption(Graphics& g, const juce::String& text, Box box, float height, Colour colour,
                 juce::Justification justification, float tracking)
{
    g.setColour(colour);
    // Tracking is a proportion of the font height, so the same value looks alike at every size.
    g.setFont(captionFont(height).withExtraKerningFactor(tracking));
    g.drawText(text.toUpperCase(), box, justification, false);
}

void drawSpreadText(Graphics& g, const juce::String& text, Box box, float height, Colour colour)
{
    const auto font = captionFont(height);
    const int count = text.length();
    if (count == 0)
        return;
    // Letters are measured one by one, as they are drawn below, so the sum matches what is placed.
    float lettersWidth = 0.0f;
    for (int i = 0; i < count; ++i)
        lettersWidth += font.getStringWidthFloat(text.substring(i, i + 1));
    // Spreads the remaining width over the gaps: 5 letters 60 wide in a box of 100 get 40 / 4 = 10
    // each. Letters wider than the box give a negative gap and move together. A single letter has
    // no gap and is centred instead.
    const float gap = count > 1 ? (box.getWidth() - lettersWidth) / float(count - 1) : 0.0f;
    g.setColour(colour);
    float x = count > 1 ? box.getX() : box.getCentreX() - lettersWidth / 2.0f;
    // Centres the span from ascent to descent: with 10 and 2 the baseline lies 4 below the middle,
    // leaving 6 on either side.
    const float baseline = box.getCentreY() + (font.getAscent() - font.getDescent()) / 2.0f;
    for (int i = 0; i < count; ++i)
    {
        const auto letter = text.substring(i, i + 1);
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText(font, letter, x, baseline);
        glyphs.draw(g);
        x += font.getStringWidthFloat(letter) + gap;
    }
}

void drawPanel(Graphics& g, Box box, float radius, Colour fill, Colour border, float borderWidth)
{
    g.setColour(fill);
    g.fillRoundedRectangle(box, radius);
    g.setColour(border);
    // A stroke is centred on its path, so the outline is moved in by half its width to keep the
    // border inside the box.
    g.drawRoundedRectangle(box.reduced(borderWidth / 2.0f), radius, borderWidth);
}

void drawChevron(Graphics& g, juce::Point<float> centre, float size, Direction direction, Colour colour,
                 float thickness)
{
    // The chevron is twice as wide as it is deep. At size 8, pointing right, it runs from (-2, -4)
    // over the tip (2, 0) to (-2, 4) around the centre; y grows downwards.
    const float half = size / 2.0f;
    const float depth = size / 4.0f;
    juce::Path line;
    switch (direction)
    {
    case Direction::up:
        line.startNewSubPath(centre.x - half, centre.y + depth);
        line.lineTo(centre.x, centre.y - depth);
        line.lineTo(centre.x + half, centre.y + depth);
        break;
    case Direction::down:
        line.startNewSubPath(centre.x - half, centre.y - depth);
        line.lineTo(centre.x, centre.y + depth);
        line.lineTo(centre.x + half, centre.y - depth);
        break;
    case Direction::left:
        line.startNewSubPath(centre.x + depth, centre.y - half);
        line.lineTo(centre.x - depth, centre.y);
        line.lineTo(centre.x + depth, centre.y + half);
        break;
    case Direction::right:
        line.startNewSubPath(centre.x - depth, centre.y - half);
        line.lineTo(centre.x + depth, centre.y);
        line.lineTo(centre.x - depth, centre.y + half);
        break;
    }
    g.setColour(colour);
    g.strokePath(line, juce::PathStrokeType(thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawDoubleArrow(Graphics& g, juce::Point<float> from, juce::Point<float> to, float thickness, float headLength,
                     float headWidth, Colour colour)
{
    const auto middle = (from + to) / 2.0f;
    juce::Path arrows;
    // Two arrows run from the middle outwards. addArrow takes the head's width before its length,
    // the reverse of the parameters here.
    arrows.addArrow({middle, to}, thickness, headWidth, headLength);
    arrows.addArrow({middle, from}, thickness, headWidth, headLength);
    g.setColour(colour);
    g.fillPath(arrows);
}

juce::Point<float> onCircle(juce::Point<float> centre, float radius, float angle)
{
    // The angle is in radians, clockwise from the top: 0 gives the point above the centre, pi / 2
    // the one to its right.
    return {centre.x + radius * std::sin(angle), centre.y - radius * std::cos(angle)};
}

float degrees(float value)
{
    // Turns degrees into radians, the unit onCircle expects: 90 becomes about 1.571.
    return value * juce::MathConstants<float>::pi / 180.0f;
}
} // namespace bv::pictures::art
