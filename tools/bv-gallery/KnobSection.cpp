/*
 * Lays out a grid of knobs, one row per position and one column per style. A table of samples ties
 * each style to a parameter range, its display and a frame relative to the row; the loops turn
 * every entry into a new control, hand it to the gallery and then set its position. The controls
 * are given the addresses of the ranges and displays, which are therefore constants that outlive
 * the function.
 */
#include "KnobSection.h"

#include "Gallery.h"

#include "bv/core/ui/Color.h"
#include "bv/plugin/gui/KnobStyles.h"
#include "bv/plugin/gui/combos/KnobWithTextField.h"
#include "bv/plugin/parameter/ParameterDisplay.h"
#include "bv/plugin/parameter/ParameterRange.h"

#include <memory>
#include <string>

namespace bv::gallery
{
namespace
{
using bv::core::ui::Rect2D;
using bv::plugin::gui::KnobStyle;
using bv::plugin::gui::combos::KnobWithTextField;
using bv::plugin::parameter::DisplaySegment;
using bv::plugin::parameter::ParameterDisplay;
using bv::plugin::parameter::ParameterKind;
using bv::plugin::parameter::ParameterRange;

// Parameters like the product's: a gain in dB, a detune in cents, a voice count and a delay in ms.
const ParameterRange gainRange{ParameterKind::MainGain, 0, -200.0, 6.0, 0.0, {}, {}};
const ParameterDisplay gainDisplay{{DisplaySegment{-200.0, 1.0, 1, "dB"}}, "Output,,"};
const ParameterRange detuneRange{ParameterKind::Plain, 0, 0.0, 1.0, 0.2, {}, {}};
const ParameterDisplay detuneDisplay{{DisplaySegment{0.0, 100.0, 1, "C E N T S"}}, "Detune,,"};
const ParameterRange voiceCountRange{ParameterKind::Plain, 0, 1.0, 100.0, 8.0, {}, {}};
const ParameterDisplay voiceCountDisplay{{DisplaySegment{0.0, 1.0, 0, {}}}, "Voices Nr.,,"};
const ParameterRange delayRange{ParameterKind::Plain, 0, 0.0, 1000.0, 20.0, {}, {}};
const ParameterDisplay delayDisplay{{DisplaySegment{0.0, 1.0, 0, "ms"}}, "Delay Range,,"};

// One column of the grid. It refers to its range, display and style without owning them.
struct Sample
{
    const ParameterRange& range;
    const ParameterDisplay& display;
    const KnobStyle& style;
    // The control's frame in its row, and the custom layout of knob and field where it has one.
    Rect2D frame;
    // Both are relative to the control's frame. For the output knob the 70 high knob, a gap of 4
    // and the 30 high field fill the frame height of 104.
    Rect2D knobRect;
    Rect2D textRect;
};

// The value fields in the editor's colour, as the framework editor sets it.
const bv::core::ui::Color fieldTextColor = bv::core::ui::Color::fromBytes(204, 204, 212, 1.0);
} // namespace

void addKnobSection(Gallery& gallery)
{
    const Sample samples[] = {
        {gainRange, gainDisplay, bv::plugin::gui::outputKnobStyle(), {20, 0, 70, 104}, {0, 0, 70, 70}, {0, 74, 70, 30}},
        {gainRange, gainDisplay, bv::plugin::gui::mixKnobStyle(), {130, 10, 40, 60}, {}, {}},
        {detuneRange,
         detuneDisplay,
         bv::plugin::gui::detuneKnobStyle(),
         {220, -10, 260, 130},
         {0, 0, 130, 130},
         {135, 10, 125, 115}},
        {voiceCountRange, voiceCountDisplay, bv::plugin::gui::voiceCountKnobStyle(), {540, 5, 50, 70}, {}, {}},
        {delayRange, delayDisplay, bv::plugin::gui::voiceKnobStyle(), {650, 10, 40, 60}, {}, {}},
    };
    const double positions[] = {0.0, 0.5, 1.0};
    const char* captions[] = {"KNOBS AT 0: output, mix, detune, voice count, voice", "KNOBS AT 0.5", "KNOBS AT 1"};
    for (int row = 0; row < 3; ++row)
    {
        // Rows start at 40, 220 and 400, with the captions 28 units higher at 12, 192 and 372.
        const double top = 40.0 + row * 180.0;
        gallery.addCaption(captions[row], {20, top - 28.0, 500, 14});
        for (const auto& sample : samples)
        {
            auto control = std::make_unique<KnobWithTextField>(0u, &sample.range, &sample.display, &sample.style);
            // A knobRect without width means no custom layout, and the control keeps its own.
            if (sample.knobRect.width > 0.0)
                control->setCustomLayout(sample.knobRect, sample.textRect);
            control->textField().setTextColor(fieldTextColor);
            // The y of a sample may be negative: the tall detune knob starts 10 above the top of
            // its row, at 30 in the first.
            const Rect2D frame{sample.frame.x, top + sample.frame.y, sample.frame.width, sample.frame.height};
            auto& added = gallery.add(std::move(control), frame);
            // control is empty after the move, so the value goes through the returned reference.
            // Every knob in a row gets the same position, whatever the range of its parameter.
            added.setValue(positions[row]);
        }
    }
}
} // namespace bv::gallery
