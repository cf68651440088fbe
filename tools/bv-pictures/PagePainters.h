#pragma once

#include "EditorArt.h"
#include "PictureTable.h"

// Painters of the product editor's page art: the five page backgrounds, the mode-selector headers,
// the Basic page's overlays and mark, and the sliding XY panel. They draw in editor units (the
// 800 x 556 editor, y downwards) and are placed where the pages put their pictures, so captions
// stand next to the controls laid over them.
namespace bv::pictures::editor
{
enum class Page
{
    basicSmall,
    basicLarge,
    detune,
    multipitch,
    multipitchWithPanel
};

enum class Mode
{
    basic,
    detune,
    multipitch
};

Painter pageBackground(Page page);
// The strip with the three mode tabs; the tab of the given mode is the lit one.
Painter modeHeader(Mode mode);
// The lower Basic page over the Detune knob: the two ensemble pictures, one of them chosen.
Painter basicOverlay(bool largeChosen);
void basicMark(art::Graphics& g, float width, float height);
void xyPanelBackground(art::Graphics& g, float width, float height);
} // namespace bv::pictures::editor
