#pragma once

namespace bv::plugin::gui
{
// The controls a TopBar can show. The values are fixed: owners keep layout maps keyed by them.
enum class TopBarElement
{
    InputFormat = 0,
    OutputFormat = 1,
    MidiIndicator = 2,
    NextPreset = 3,
    Bypass = 4,
    Presets = 5,
    PreviousPreset = 6,
    Randomize = 7,
    SavePreset = 8,
    Sidechain = 9,
    Zoom = 10
};
} // namespace bv::plugin::gui
