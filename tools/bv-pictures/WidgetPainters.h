#pragma once

#include "EditorArt.h"
#include "PictureTable.h"

// Painters of the editor's controls: button and toggle faces, popup fields, knob bodies, the knob's
// glow mask, the XY pad, the dome, the note strips and the small icons.
namespace bv::pictures::editor
{
// The state a button or toggle picture shows. A push button's normal, hovered and pressed pictures
// are off, offHover and offPressed; a toggle's on pictures are the on faces.
enum class Face
{
    off,
    offHover,
    offPressed,
    on,
    onHover,
    onPressed
};

enum class Icon
{
    power,
    dice,
    close,
    previous,
    next,
    remove
};

// Draws a painter as if its picture were width x height units, whatever its pixel size; for the
// pictures that are stored at more than twice the size they are shown at.
Painter shownAt(float width, float height, Painter painter);

// A rounded face with a spaced caption (save, help, update, hide and show buttons).
Painter captionButton(const char* caption, Face face, art::Colour onColour = art::colours::blue);
// A rounded face with a caption and a light that is lit while on (add bass, side-chain).
Painter lightToggle(const char* caption, Face face);
// A rounded face with one letter that takes the on colour while on (mute and solo).
Painter letterToggle(const char* letter, art::Colour onColour, Face face);
// A face with an icon; the remove cross is drawn without a face.
Painter iconButton(Icon icon, Face face);
// A tall dashed slot with a plus sign and "ADD NOTE SLOT" (normal, hovered and pressed).
Painter addSlotButton(Face face);
// A tab with a caption and a chevron: the show and hide buttons of the XY panel.
Painter panelTab(const char* caption, art::Direction direction, Face face);

// A dark field with a chevron in the right-hand zone of the given width: a down chevron, or an up
// and a down chevron for menus that open upwards.
Painter popupField(float arrowZone, bool upAndDown);

// A short caption on its own (the input and output icons of the top bar).
Painter captionIcon(const char* caption);
void midiIndicator(art::Graphics& g, float width, float height);
void infoIcon(art::Graphics& g, float width, float height);
void resizeGrip(art::Graphics& g, float width, float height);

enum class KnobSet
{
    large,
    mix,
    voice
};

enum class KnobFace
{
    normal,
    pressed,
    third
};

Painter knobBody(KnobSet set, KnobFace face);
// Opaque ring between radii 51 and 80 of its 160 pixels, clear from 12 to 30 degrees clockwise from
// the top; the knob clips its glow to it.
void knobGlowMask(art::Graphics& g, float width, float height);
// A light tick on a clear ground, for the item menus' selected row.
void itemCheckMark(art::Graphics& g, float width, float height);

void xyPadBackground(art::Graphics& g, float width, float height);
// The axis labels of the XY pad: an orange horizontal or a blue vertical double arrow.
Painter padAxisArrow(bool horizontal);
// Seen from above: the listener's head in the middle, the horizon circle at the radius the dome
// views place their voices on, and elevation rings.
void domeBackground(art::Graphics& g, float width, float height);
// The background of a Multipitch strip with the captions of its three knobs.
Painter noteStrip(bool wide);

void productLogo(art::Graphics& g, float width, float height);
void makerLogo(art::Graphics& g, float width, float height);
} // namespace bv::pictures::editor
