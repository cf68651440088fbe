#pragma once

#include <juce_graphics/juce_graphics.h>

// Drawing helpers shared by the editor's pictures: its palette, its caption typeface and the few
// shapes that every page and control is made of. All sizes are drawn units.
namespace bv::pictures::art
{
using juce::Colour;
using juce::Graphics;
using Box = juce::Rectangle<float>;

// The editor's colours; the page, field, accent and text colours are those the editor's views
// paint with, so that pictures and painted views meet without seams.
namespace colours
{
inline const Colour page{37, 37, 43};
inline const Colour header{28, 28, 33};
inline const Colour panel{31, 31, 36};
inline const Colour panelBorder{50, 50, 58};
inline const Colour well{22, 22, 26};
inline const Colour field{47, 47, 54};
inline const Colour fieldHover{58, 58, 66};
inline const Colour fieldPressed{30, 30, 35};
inline const Colour accent{76, 76, 87};
inline const Colour text{204, 204, 212};
inline const Colour menuText{179, 179, 183};
inline const Colour caption{147, 147, 153};
inline const Colour dimCaption{110, 110, 118};
inline const Colour blue{100, 177, 254};
inline const Colour blueInner{70, 147, 224};
inline const Colour padBlue{0, 165, 242};
inline const Colour padOrange{230, 158, 64};
inline const Colour green{82, 204, 105};
inline const Colour red{229, 101, 89};
} // namespace colours

// The caption typeface is read from the build's own typeface file, not looked up among the
// system's fonts, so that every machine draws the same pixels. Throws std::runtime_error when the
// file cannot be read.
juce::Font captionFont(float height);

// Upper-case caption text, slightly spaced, centred in the box unless told otherwise.
void drawCaption(Graphics& g, const juce::String& text, Box box, float height, Colour colour,
                 juce::Justification justification = juce::Justification::centred, float tracking = 0.12f);
// Letters spread evenly over the whole width of the box (the logo's and the headers' style).
void drawSpreadText(Graphics& g, const juce::String& text, Box box, float height, Colour colour);

// A raised panel: rounded fill with a one-line border.
void drawPanel(Graphics& g, Box box, float radius, Colour fill, Colour border, float borderWidth = 0.5f);
enum class Direction
{
    up,
    down,
    left,
    right
};

// An open chevron (two strokes) pointing in the direction, centred on centre.
void drawChevron(Graphics& g, juce::Point<float> centre, float size, Direction direction, Colour colour,
                 float thickness);
// A straight line with an arrowhead at each end.
void drawDoubleArrow(Graphics& g, juce::Point<float> from, juce::Point<float> to, float thickness, float headLength,
                     float headWidth, Colour colour);

// Angles in radians clockwise from 12 o'clock, as the framework's arcs take them.
juce::Point<float> onCircle(juce::Point<float> centre, float radius, float angle);
float degrees(float value);
} // namespace bv::pictures::art
