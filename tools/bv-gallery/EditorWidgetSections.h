#pragma once

namespace bv::gallery
{
class Gallery;

// The editor's widgets, each section in its own band of the page (units of the 800 x 556 editor).
// A new widget gets a section function of its own that adds it to the gallery, called from main.
// Picture buttons and toggles in their states.
void addImageButtonSection(Gallery& gallery);
// The two voice domes with the speakers of a format over them.
void addDomeSection(Gallery& gallery);
// A panel faded in and one slid across by the editor's animations.
void addAnimationSection(Gallery& gallery);
// The grip in the lower right corner.
void addResizeCornerSection(Gallery& gallery);
} // namespace bv::gallery
