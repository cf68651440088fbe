#pragma once

#include "bv/plugin/parameter/DisplaySegment.h"
#include "bv/plugin/parameter/ParameterDisplay.h"
#include "bv/plugin/parameter/ParameterKind.h"
#include "bv/plugin/parameter/ParameterRange.h"
#include "bv/plugin/parameter/ParameterText.h"

#include <optional>
#include <string>
#include <string_view>

namespace bv::plugin::parameter
{
// Converts one parameter between its three forms: the normalised value 0..1 that the host
// automates, the real value in the parameter's unit, and its text. Gains follow a fader curve in
// dB, other kinds a straight line or a piecewise-linear curve through the range's breakpoints.
//
// A plain value type over two constant table records (never owned, never null). Every operation is
// const and safe on any thread; toValue and toNormalised allocate nothing (the audio thread calls
// them).
class ParameterValueConverter
{
public:
    // Ends the process when either record is null: the tables are constant and always complete.
    ParameterValueConverter(const ParameterRange* range, const ParameterDisplay* display);

    double toValue(double normalised) const;
    double toNormalised(double value) const;

    // With plainText the host's texts are used ("- inf", "deg"); without it the editor's ("- ∞", "º").
    ParameterText toText(double normalised, bool plainText) const;
    // The host's text followed by one space and the unit, or the text alone without a unit.
    std::string toTextWithUnit(double normalised) const;

    // Reads text typed by a user (in the host or in a field) on this parameter's own scale: a number
    // in the unit shown ("-6" for a gain is -6 dB, "35 cents" for a detune 0.35 semitone), "-inf" or
    // "- inf" for the minimum of a gain, a note name when note names are on. A number without a unit
    // is taken in the unit of the segment that shows currentNormalised. Answers the normalised value
    // clamped to 0..1, or nothing for text that names no value.
    std::optional<double> fromText(std::string_view text, double currentNormalised) const;

    // The last segment whose "from" is not above the value; the first one when none is.
    const DisplaySegment& findDisplaySegment(double value) const;

    double getDefaultValue() const { return defaultValue; }
    double getDefaultNormalised() const { return toNormalised(defaultValue); }

    ParameterKind getKind() const { return range->kind; }
    bool isGain() const;
    bool isAngle() const;

    bool usesNoteNames() const { return noteNames; }
    void setUsesNoteNames(bool shouldUseNoteNames) { noteNames = shouldUseNoteNames; }

    const ParameterRange& getRange() const { return *range; }
    const ParameterDisplay& getDisplay() const { return *display; }

    // The fader curve of the gain kinds: linear gain to travel and back.
    static double faderPosition(double linearGain);
    static double faderGain(double position);

private:
    double mapOnBreakpoints(double input, bool fromNormalised) const;

    const ParameterRange* range;
    const ParameterDisplay* display;
    double defaultValue;
    bool noteNames = false;
    // The fader position of the range's maximum, which becomes normalised 1 (1 for other kinds).
    double faderScale = 1.0;
};
} // namespace bv::plugin::parameter
