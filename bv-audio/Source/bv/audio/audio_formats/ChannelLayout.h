#pragma once

#include <cstdint>

namespace bv::audio
{
// The speaker layouts and ambisonic orders the system knows, grouped by hundreds: 0 and 1,
// two-channel layouts from 100, surround from 200, immersive from 300, ambisonics from 400.
// The numbers are stored in presets and tables; never renumber them.
enum class ChannelLayout : std::int64_t
{
    Custom = 0,
    Mono = 1,

    DualMono = 100,
    Stereo = 101,
    Binaural = 102,

    LCR = 200,
    LCRS = 201,
    Surround5_0 = 202,
    Surround5_1 = 203,
    Surround6_1 = 204,
    Surround7_0 = 205,
    Surround7_1 = 206,
    Surround7_1SDDS = 207,
    Surround9_1 = 208,
    Surround7_0_2 = 209,
    Surround4_0 = 210,
    Surround9_0 = 211,
    Quad = 212,
    LRC = 213,
    LRCS = 214,

    Auro11_1 = 300,
    Auro13_1 = 301,
    Imax12_0 = 302,
    Surround5_1_2 = 303,
    Surround5_1_4 = 304,
    Surround7_1_2 = 305,
    Surround7_1_4 = 306,
    Surround7_1_6 = 307,
    Surround9_1_2 = 308,
    Surround9_1_4 = 309,
    Surround9_1_6 = 310,
    Nhk22_2 = 311,
    Surround5_0_2 = 312,
    Surround5_0_4 = 313,
    Surround7_0_4 = 314,
    Surround7_0_6 = 315,
    Surround9_0_8 = 316,
    Surround9_1_8 = 317,
    Surround11_1_8 = 318,

    Ambisonics1 = 400,
    Ambisonics2 = 401,
    Ambisonics3 = 402,
    Ambisonics4 = 403,
    Ambisonics5 = 404,
    Ambisonics6 = 405,
    Ambisonics7 = 406,
    Ambisonics8 = 407,
    Ambisonics9 = 408,
    AmbisonicsAFormat = 409,
};
} // namespace bv::audio
