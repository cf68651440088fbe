/*
 * Answers questions about channel formats and picks the formats for the plug-in's input and output
 * buses. The answers come from a constant table indexed by the enum's numeric value, from ranges
 * over those same values, and from explicit lists where a group is not contiguous, so all of it
 * leans on the numbering. The choice of formats settles the input first, because the output
 * depends on it, and falls back on searches through the supported lists by channel count. Nothing
 * here keeps mutable state, so the calls need no order.
 */
#include "bv/plugin/audio/render/RenderFormat.h"

#include "bv/core/Unreachable.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace bv::plugin::audio::render
{
namespace
{
// The difference between the two counts is the number of LFE channels, 24 - 22 = 2 for NHK 22.2.
// The rows where they differ must be the formats that renderFormatHasLfe names.
struct FormatFacts
{
    // Display text, not a key: values 1 and 2 both read "Stereo", so a name cannot be mapped back
    // to one format.
    const char* name;
    int64_t channels;
    int64_t channelsWithoutLfe;
};

// Indexed by the format's value.
constexpr std::array<FormatFacts, renderFormatCount> formatFacts{{
    {"Mono", 1, 1},
    {"Stereo", 2, 2},
    {"Stereo", 2, 2},
    {"Stereo (XY)", 2, 2},
    {"Stereo (MS)", 2, 2},
    {"Stereo (Blumlein)", 2, 2},
    {"Binaural", 2, 2},
    {"5.0", 5, 5},
    {"5.1", 6, 5},
    {"7.0", 7, 7},
    {"7.1", 8, 7},
    {"7.0.2", 9, 9},
    {"7.1.2", 10, 9},
    {"7.1.4", 12, 11},
    {"9.0", 9, 9},
    {"9.1", 10, 9},
    {"9.1.4", 14, 13},
    {"9.1.6", 16, 15},
    {"Auro 11.1", 12, 11},
    {"IMAX 12.0", 12, 12},
    {"Auro 13.1", 14, 13},
    {"NHK 22.2", 24, 22},
    {"1st Order Ambisonics", 4, 4},
    {"2nd Order Ambisonics", 9, 9},
    {"3rd Order Ambisonics", 16, 16},
    {"4th Order Ambisonics", 25, 25},
    {"5th Order Ambisonics", 36, 36},
    {"6th Order Ambisonics", 49, 49},
    {"LCR", 3, 3},
    {"LCRS", 4, 4},
    {"Quad", 4, 4},
    {"4.0", 4, 4},
    {"5.0.2", 7, 7},
    {"5.1.2", 8, 7},
    {"5.0.4", 9, 9},
    {"5.1.4", 10, 9},
    {"7.0.4", 11, 11},
    {"7.0.6", 13, 13},
    {"7.1.6", 14, 13},
    {"9.0.8", 17, 17},
    {"9.1.8", 18, 17},
    {"11.1.8", 20, 19},
}};

int32_t valueOf(RenderFormat format)
{
    return static_cast<int32_t>(format);
}

// Both ends are inclusive. The group tests below pass raw enum values, so a format appended after
// the last value belongs to no group until a range is extended to it.
bool inRange(RenderFormat format, int32_t first, int32_t last)
{
    return valueOf(format) >= first && valueOf(format) <= last;
}

// The check has to precede the cast: a negative value would turn into a huge unsigned index.
const FormatFacts& factsOrThrow(RenderFormat format)
{
    if (!isValidRenderFormat(format))
        BV_UNREACHABLE("Format not implemented");
    return formatFacts[static_cast<size_t>(valueOf(format))];
}

// The channel count for the fit tests; a value outside the enumeration fits no bus.
bool fits(RenderFormat format, int64_t channelCount)
{
    // A format fits when it needs no more channels than the bus has: 5.1 with its 6 channels fits
    // a bus of 8 but not one of 5. The short circuit keeps invalid values away from the array.
    return isValidRenderFormat(format) && formatFacts[static_cast<size_t>(valueOf(format))].channels <= channelCount;
}

// Steps 1 and 5 of the choice: a bus the host declared ambisonic.
RenderFormat chooseForAmbisonicBus(RenderFormat requested, int64_t channelCount, const SupportedFormatMap& supported)
{
    // A fitting ambisonic request is taken as it is, without a look at the supported map.
    if (isAmbisonic(requested) && fits(requested, channelCount))
        return requested;
    // With 10 channels and a request for 3rd order, which needs 16, a list holding orders 1 to 3
    // in rising order gives 2nd order with its 9 channels. Below 4 channels no ambisonic format
    // fits and the result is Stereo.
    return findLargestFormatFitting(channelCount, supported.at(FormatType::Ambisonic)).value_or(RenderFormat::Stereo);
}

RenderFormat bestForChannelCount(int64_t channelCount, const SupportedFormatMap& supported)
{
    // The fallback is reached only when neither list holds a format that fits, as with a bus of 0
    // channels.
    return findFormatForChannelCount(channelCount, supported).value_or(RenderFormat::StereoVBAP);
}
} // namespace

std::string getRenderFormatName(RenderFormat format)
{
    return factsOrThrow(format).name;
}

// Throws for an invalid value, unlike the LFE queries below, which treat such a value as having no
// LFE.
int64_t getRenderFormatChannelCount(RenderFormat format, bool withoutLfe)
{
    const auto& facts = factsOrThrow(format);
    return withoutLfe ? facts.channelsWithoutLfe : facts.channels;
}

std::optional<int64_t> getLfeChannelIndex(RenderFormat format, bool second)
{
    // The argument second matters for this format alone. A format with one LFE answers 3 even when
    // asked for the second, so getLfeCount is the way to learn whether there is one.
    if (format == RenderFormat::M22_2)
        return second ? 23 : 22;
    // The index is 3 because the channel tables of these layouts list L, R and C first and the LFE
    // right after them.
    if (renderFormatHasLfe(format))
        return 3;
    return std::nullopt;
}

int64_t getLfeCount(RenderFormat format)
{
    if (format == RenderFormat::M22_2)
        return 2;
    return renderFormatHasLfe(format) ? 1 : 0;
}

bool isLfeChannel(RenderFormat format, int64_t channel)
{
    // These are buffer positions, the last two of the 24 channels; getHostChannels gives the
    // places the host uses instead.
    if (format == RenderFormat::M22_2)
        return channel == 22 || channel == 23;
    return renderFormatHasLfe(format) && channel == 3;
}

bool isValidRenderFormat(RenderFormat format)
{
    return inRange(format, 0, renderFormatCount - 1);
}

bool renderFormatHasLfe(RenderFormat format)
{
    // A new format with an LFE has to be added here and also given a smaller channelsWithoutLfe in
    // its table row. Values outside the enumeration take the default.
    switch (format)
    {
    case RenderFormat::M5_1:
    case RenderFormat::M7_1:
    case RenderFormat::M7_1_2:
    case RenderFormat::M7_1_4:
    case RenderFormat::M9_1:
    case RenderFormat::M9_1_4:
    case RenderFormat::M9_1_6:
    case RenderFormat::M11_1:
    case RenderFormat::M13_1:
    case RenderFormat::M22_2:
    case RenderFormat::M5_1_2:
    case RenderFormat::M5_1_4:
    case RenderFormat::M7_1_6:
    case RenderFormat::M9_1_8:
    case RenderFormat::M11_1_8:
        return true;
    default:
        return false;
    }
}

bool isStereoFamily(RenderFormat format)
{
    // Stereo to Binaural. Mono is outside this range and is not a speaker layout either.
    return inRange(format, 1, 6);
}

bool isSpeakerLayout(RenderFormat format)
{
    // Two ranges, because the ambisonic formats occupy the values 22 to 27 between them.
    return inRange(format, 7, 21) || inRange(format, 28, 41);
}

bool isAmbisonic(RenderFormat format)
{
    return inRange(format, 22, 27);
}

bool arrivesOnABusOfItsOwn(RenderFormat format)
{
    using F = RenderFormat;
    // Listed one by one because membership does not follow the numbering: 9.1.6 is in while its
    // neighbour 9.1.4 is not.
    static constexpr F namedByABus[]{F::LCR,
                                     F::LCRS,
                                     F::Quad,
                                     F::M5_0,
                                     F::M5_1,
                                     F::M7_0,
                                     F::M7_1,
                                     F::M7_0_2,
                                     F::M7_1_2,
                                     F::M7_1_4,
                                     F::M9_1_6,
                                     F::M5_1_2,
                                     F::M5_0_4,
                                     F::M5_1_4,
                                     F::M7_0_4,
                                     F::M7_1_6,
                                     F::AmbisonicsFirstOrder,
                                     F::AmbisonicsSecondOrder,
                                     F::AmbisonicsThirdOrder};
    return std::find(std::begin(namedByABus), std::end(namedByABus), format) != std::end(namedByABus);
}

bool hasHeightLayer(RenderFormat format)
{
    // The gaps leave out the flat layouts: 9.0 and 9.1 at 14 and 15, and LCR, LCRS, Quad and 4.0
    // at 28 to 31.
    return inRange(format, 11, 13) || inRange(format, 16, 21) || inRange(format, 32, 41);
}

bool hasFilmChannelOrder(RenderFormat format)
{
    // These are the formats whose rows in the channel tables carry meter slots; the Auro, IMAX and
    // NHK layouts, Quad and 4.0 have none. The ranges and those rows have to change together.
    return inRange(format, 7, 17) || inRange(format, 28, 29) || inRange(format, 32, 41);
}

FormatType getFormatType(RenderFormat format)
{
    // Whatever is not ambisonic counts as channel based, including Mono, the stereo family and
    // invalid values.
    return isAmbisonic(format) ? FormatType::Ambisonic : FormatType::ChannelBased;
}

int getAmbisonicOrder(RenderFormat format)
{
    // Relies on the six orders having consecutive values: 3rd order is 24 - 22 + 1 = 3.
    return isAmbisonic(format) ? valueOf(format) - valueOf(RenderFormat::AmbisonicsFirstOrder) + 1 : 0;
}

RenderFormat getAmbisonicFormatForChannelCount(int64_t channelCount)
{
    // Order n has (n + 1) squared channels, so each threshold is the size of the next order: 15
    // channels give 2nd order, 16 give 3rd. Counts below 4 still give 1st order, so the result
    // need not fit the count.
    if (channelCount < 9)
        return RenderFormat::AmbisonicsFirstOrder;
    if (channelCount < 16)
        return RenderFormat::AmbisonicsSecondOrder;
    if (channelCount < 25)
        return RenderFormat::AmbisonicsThirdOrder;
    if (channelCount < 36)
        return RenderFormat::AmbisonicsFourthOrder;
    if (channelCount < 49)
        return RenderFormat::AmbisonicsFifthOrder;
    return RenderFormat::AmbisonicsSixthOrder;
}

std::optional<RenderFormat> findLargestFormatFitting(int64_t channelCount, const std::vector<RenderFormat>& formats)
{
    // The last entry that fits wins, whatever its size. The result is the largest only if the
    // caller's list runs from small formats to large ones.
    for (auto it = formats.rbegin(); it != formats.rend(); ++it)
        if (fits(*it, channelCount))
            return *it;
    return std::nullopt;
}

std::optional<RenderFormat> findFormatForChannelCount(int64_t channelCount, const SupportedFormatMap& supported)
{
    // at() throws std::out_of_range when the map lacks a key, which is why both must be present
    // even if a list is empty.
    const auto ambisonic = findLargestFormatFitting(channelCount, supported.at(FormatType::Ambisonic));
    const auto channelBased = findLargestFormatFitting(channelCount, supported.at(FormatType::ChannelBased));
    if (ambisonic && channelBased)
    {
        // The closer fit from below wins; a tie goes to the speaker layout.
        const auto ambisonicGap = channelCount - getRenderFormatChannelCount(*ambisonic, false);
        const auto channelBasedGap = channelCount - getRenderFormatChannelCount(*channelBased, false);
        // With 9 channels, a 7.1 candidate leaves a gap of 1 and 2nd order a gap of 0, so
        // ambisonics wins. With 16 channels, 9.1.6 and 3rd order both leave 0 and the speaker
        // layout wins.
        return channelBasedGap <= ambisonicGap ? channelBased : ambisonic;
    }
    // At most one of the two is set here; with neither, the result is empty.
    return channelBased ? channelBased : ambisonic;
}

bool isSupportedFormat(RenderFormat format, const SupportedFormatMap& supported)
{
    // Only the list of the format's own type is searched, so an entry filed under the other type
    // is not found.
    for (const auto candidate : supported.at(getFormatType(format)))
        if (candidate == format)
            return true;
    return false;
}

std::pair<RenderFormat, RenderFormat> chooseRenderFormats(RenderFormat requestedInput, RenderFormat requestedOutput,
                                                          int64_t inputChannelCount, int64_t outputChannelCount,
                                                          bool inputIsAmbisonicBus, bool outputIsAmbisonicBus,
                                                          const SupportedFormatMap& supported)
{
    RenderFormat input;
    // The order of the tests decides. The bus type comes first, then a single channel or a Mono
    // request gives Mono without asking the supported map, and only then does the request have to
    // fit and be supported.
    if (inputIsAmbisonicBus)
        input = chooseForAmbisonicBus(requestedInput, inputChannelCount, supported);
    else if (inputChannelCount == 1 || requestedInput == RenderFormat::Mono)
        input = RenderFormat::Mono;
    else if (fits(requestedInput, inputChannelCount) && isSupportedFormat(requestedInput, supported))
        input = requestedInput;
    else
        input = bestForChannelCount(inputChannelCount, supported);

    RenderFormat output;
    if (outputIsAmbisonicBus)
    {
        output = chooseForAmbisonicBus(requestedOutput, outputChannelCount, supported);
    }
    else
    {
        // With a 1st order input and a 5.1 request on a 16-channel bus, the candidate becomes the
        // last listed ambisonic format of at most 16 channels. 5.1 needs 6 channels and fits, so
        // that candidate is the output.
        auto candidate = requestedOutput;
        // An ambisonic input stays ambisonic rather than being decoded to a speaker request.
        if (isAmbisonic(input) && !isAmbisonic(requestedOutput))
            candidate = findLargestFormatFitting(outputChannelCount, supported.at(FormatType::Ambisonic))
                            .value_or(RenderFormat::Stereo);
        // The fit test is on the request itself, even when the candidate replaced it.
        if (fits(requestedOutput, outputChannelCount) && isSupportedFormat(candidate, supported))
            output = candidate;
        else
            output = bestForChannelCount(outputChannelCount, supported);
    }
    return {input, output};
}
} // namespace bv::plugin::audio::render
