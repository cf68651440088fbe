/*
 * Gives tests one shared list of channel layouts to loop over or to build parameterised tests
 * from, so that a layout added here reaches each loop over the list. The list is built on the
 * first call and every later call returns the same object, so a caller may keep the reference for
 * the rest of the run.
 */
#pragma once

#include "bv/audio/audio_formats/ChannelLayout.h"

#include <vector>

namespace bv::audio::testing
{
// Every layout of the catalogue that has loudspeaker directions: all but Custom and the ambisonic
// orders.
inline const std::vector<ChannelLayout>& speakerLayouts()
{
    // A function-local static is initialised once, even when threads make the first call together,
    // and it is ready when that call comes from a static initialiser in another file, as happens
    // where a namespace-scope reference is bound to it.
    static const std::vector<ChannelLayout> layouts{
        ChannelLayout::Mono,
        ChannelLayout::DualMono,
        ChannelLayout::Stereo,
        ChannelLayout::Binaural,
        ChannelLayout::LCR,
        ChannelLayout::LCRS,
        ChannelLayout::Surround5_0,
        ChannelLayout::Surround5_1,
        ChannelLayout::Surround6_1,
        ChannelLayout::Surround7_0,
        ChannelLayout::Surround7_1,
        ChannelLayout::Surround7_1SDDS,
        ChannelLayout::Surround9_1,
        ChannelLayout::Surround7_0_2,
        ChannelLayout::Surround4_0,
        ChannelLayout::Surround9_0,
        ChannelLayout::Quad,
        ChannelLayout::LRC,
        ChannelLayout::LRCS,
        ChannelLayout::Auro11_1,
        ChannelLayout::Auro13_1,
        ChannelLayout::Imax12_0,
        ChannelLayout::Surround5_1_2,
        ChannelLayout::Surround5_1_4,
        ChannelLayout::Surround7_1_2,
        ChannelLayout::Surround7_1_4,
        ChannelLayout::Surround7_1_6,
        ChannelLayout::Surround9_1_2,
        ChannelLayout::Surround9_1_4,
        ChannelLayout::Surround9_1_6,
        ChannelLayout::Nhk22_2,
        ChannelLayout::Surround5_0_2,
        ChannelLayout::Surround5_0_4,
        ChannelLayout::Surround7_0_4,
        ChannelLayout::Surround7_0_6,
        ChannelLayout::Surround9_0_8,
        ChannelLayout::Surround9_1_8,
        ChannelLayout::Surround11_1_8,
        ChannelLayout::AmbisonicsAFormat,
    };
    return layouts;
}
} // namespace bv::audio::testing
