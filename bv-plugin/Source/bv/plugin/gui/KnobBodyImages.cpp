// The knob bodies among the toolkit's built-in pictures. Kept apart from the style data so that code
// which needs the styles but no pictures (the host-state fuzz target) can do without them.
#include "bv/plugin/gui/KnobStyles.h"

#include "bv/gui/base/BuiltInPictures.h"

namespace bv::plugin::gui
{
std::array<bv::gui::base::EmbeddedImage, 3> knobBodyImages(KnobBodySet set)
{
    namespace pictures = bv::gui::base::pictures;
    switch (set)
    {
    case KnobBodySet::large:
        return {pictures::largeKnob, pictures::largeKnobPressed, pictures::largeKnobThird};
    case KnobBodySet::mix:
        return {pictures::mixKnob, pictures::mixKnobPressed, pictures::mixKnobThird};
    case KnobBodySet::voice:
        break;
    }
    return {pictures::voiceKnob, pictures::voiceKnobPressed, pictures::voiceKnobThird};
}
} // namespace bv::plugin::gui
