#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace bv::plugin::audio::render
{
// The channel formats in which the plug-in receives its input and renders its output. The numeric
// values are stored in presets and host states and key the constant tables: never renumber them.
enum class RenderFormat : int32_t
{
    Mono = 0,
    Stereo = 1,     // the pan-law pair of the stereo renderer
    StereoVBAP = 2, // the +/-30 degree speaker pair, the default input and output format
    XY = 3,
    MS = 4,
    Blumlein = 5,
    Binaural = 6,
    M5_0 = 7,
    M5_1 = 8,
    M7_0 = 9,
    M7_1 = 10,
    M7_0_2 = 11,
    M7_1_2 = 12,
    M7_1_4 = 13,
    M9_0 = 14,
    M9_1 = 15,
    M9_1_4 = 16,
    M9_1_6 = 17,
    M11_1 = 18,
    M12_0 = 19,
    M13_1 = 20,
    M22_2 = 21,
    AmbisonicsFirstOrder = 22,
    AmbisonicsSecondOrder = 23,
    AmbisonicsThirdOrder = 24,
    AmbisonicsFourthOrder = 25,
    AmbisonicsFifthOrder = 26,
    AmbisonicsSixthOrder = 27,
    LCR = 28,
    LCRS = 29,
    Quad = 30,
    M4_0 = 31,
    M5_0_2 = 32,
    M5_1_2 = 33,
    M5_0_4 = 34,
    M5_1_4 = 35,
    M7_0_4 = 36,
    M7_0_6 = 37,
    M7_1_6 = 38,
    M9_0_8 = 39,
    M9_1_8 = 40,
    M11_1_8 = 41
};

// Number of RenderFormat values; valid values are 0 .. renderFormatCount - 1.
constexpr int32_t renderFormatCount = 42;

enum class FormatType : int32_t
{
    ChannelBased = 0,
    Ambisonic = 1
};

// The formats a product offers, per FormatType. Both keys must be present. Lists are scanned from
// their end, so a later entry is preferred over an earlier one of the same fit.
using SupportedFormatMap = std::unordered_map<FormatType, std::vector<RenderFormat>>;

// Every function here is safe on any thread and allocates nothing, except getRenderFormatName.

// Throws the unreachable-code failure "Format not implemented" for a value outside the enumeration.
std::string getRenderFormatName(RenderFormat format);
int64_t getRenderFormatChannelCount(RenderFormat format, bool withoutLfe);

// 3 for the one-LFE formats; 22 (or 23 for the second) for NHK 22.2; empty otherwise.
std::optional<int64_t> getLfeChannelIndex(RenderFormat format, bool second);
int64_t getLfeCount(RenderFormat format);
bool isLfeChannel(RenderFormat format, int64_t channel);

bool isValidRenderFormat(RenderFormat format);
bool renderFormatHasLfe(RenderFormat format);
bool isStereoFamily(RenderFormat format);
bool isSpeakerLayout(RenderFormat format);
bool isAmbisonic(RenderFormat format);
bool hasHeightLayer(RenderFormat format);
// Whether a host's bus can name the format's speakers (a VST3 speaker arrangement of its own). The
// others (4.0, the layouts with a wide pair but 9.1.6, the discrete ones, ambisonics above 3rd
// order) reach the plug-in only carried on a bus of another layout of their width.
bool arrivesOnABusOfItsOwn(RenderFormat format);
bool hasFilmChannelOrder(RenderFormat format);
FormatType getFormatType(RenderFormat format);

// The ambisonic order 1..6 of an ambisonic format, 0 for every other value.
int getAmbisonicOrder(RenderFormat format);
RenderFormat getAmbisonicFormatForChannelCount(int64_t channelCount);

std::optional<RenderFormat> findLargestFormatFitting(int64_t channelCount, const std::vector<RenderFormat>& formats);
std::optional<RenderFormat> findFormatForChannelCount(int64_t channelCount, const SupportedFormatMap& supported);
bool isSupportedFormat(RenderFormat format, const SupportedFormatMap& supported);

// Picks the {input, output} pair for the given bus sizes. A bus for which no supported format fits
// (a bus without channels) gets StereoVBAP.
std::pair<RenderFormat, RenderFormat> chooseRenderFormats(RenderFormat requestedInput, RenderFormat requestedOutput,
                                                          int64_t inputChannelCount, int64_t outputChannelCount,
                                                          bool inputIsAmbisonicBus, bool outputIsAmbisonicBus,
                                                          const SupportedFormatMap& supported);
} // namespace bv::plugin::audio::render
