#pragma once

namespace bv::gallery
{
class Gallery;

// The five knob styles of the editor at the positions 0, 0.5 and 1, one row per position, each with
// its value field in the style's text style. Fills the page (units of the 800 x 556 editor).
void addKnobSection(Gallery& gallery);
} // namespace bv::gallery
