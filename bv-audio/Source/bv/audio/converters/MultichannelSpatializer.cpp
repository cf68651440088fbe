/*
 * Translates a channel layout into a list of speaker positions and moves samples from an input
 * view into an output buffer with one channel per position. The constructor builds the list and
 * settles where the LFE sits and whether it is mixed into the other channels. prepareOutput then
 * gives the output its shape, which process relies on because it does not resize anything itself.
 * process compares channel counts: equal counts mean a plain copy, different ones mean that the
 * LFE has to be taken out on the way. The order of the position list and the channel arithmetic of
 * the conversions must therefore stay in step.
 */
#include "bv/audio/converters/MultichannelSpatializer.h"

#include "bv/audio/audio_formats/AudioFormats.h"
#include "bv/audio/buffers/AudioBuffer.h"
#include "bv/audio/buffers/AudioBufferView.h"
#include "bv/core/Unreachable.h"

#include <algorithm>
#include <cstdint>

namespace bv::audio::converters
{
namespace
{
constexpr double pi = 3.141592653589793;

// Angles as the tables below write them; fromDegrees converts them to radians. Positive azimuths
// are to the right, and an elevation of 90 is straight overhead.
struct Degrees
{
    double azimuth;
    double elevation;
};

// A view of one of the constant arrays below. It owns nothing and stays valid because those arrays
// live as long as the program.
struct DegreeTable
{
    const Degrees* entries = nullptr;
    std::size_t size = 0;
};

// The size is deduced from the array, so adding or removing an entry cannot leave a wrong count
// behind.
template <std::size_t N> constexpr DegreeTable tableOf(const Degrees (&entries)[N])
{
    return {entries, N};
}

// Each table is in the catalogue's own channel order without the LFE channels; negative azimuths
// are to the left.
constexpr Degrees mono[] = {{0, 0}};
// Both channels share one spot, but each needs an entry of its own: the number of entries becomes
// the number of output channels.
constexpr Degrees dualMono[] = {{0, 0}, {0, 0}};
constexpr Degrees stereo[] = {{-30, 0}, {30, 0}};
constexpr Degrees lcr[] = {{-30, 0}, {0, 0}, {30, 0}};
constexpr Degrees lcrs[] = {{-30, 0}, {0, 0}, {30, 0}, {180, 0}};
constexpr Degrees surround5[] = {{-30, 0}, {30, 0}, {0, 0}, {-110, 0}, {110, 0}};
constexpr Degrees surround6_1[] = {{-30, 0}, {30, 0}, {0, 0}, {-110, 0}, {110, 0}, {180, 0}};
constexpr Degrees surround7[] = {{-30, 0}, {30, 0}, {0, 0}, {-100, 0}, {100, 0}, {-150, 0}, {150, 0}};
// Five front speakers from left to right in steps of 22.5 degrees, then the surround pair. The
// centre is at index 2, but left and right are not the first two entries, so the reordering for
// other layouts would not fit here.
constexpr Degrees surround7_1Sdds[] = {{-45, 0}, {-22.5, 0}, {0, 0}, {22.5, 0}, {45, 0}, {-135, 0}, {135, 0}};
constexpr Degrees surround9[] = {{-30, 0},  {30, 0},  {0, 0},    {-65, 0}, {65, 0},
                                 {-110, 0}, {110, 0}, {-150, 0}, {150, 0}};
constexpr Degrees surround7_x_2[] = {{-30, 0},  {30, 0},  {0, 0},    {-100, 0}, {100, 0},
                                     {-150, 0}, {150, 0}, {-90, 45}, {90, 45}};
constexpr Degrees surround4_0[] = {{-30, 0}, {30, 0}, {-110, 0}, {110, 0}};
constexpr Degrees quad[] = {{-45, 0}, {45, 0}, {-135, 0}, {135, 0}};
constexpr Degrees lrc[] = {{-30, 0}, {30, 0}, {0, 0}};
constexpr Degrees lrcs[] = {{-30, 0}, {30, 0}, {0, 0}, {180, 0}};
constexpr Degrees auro11_1[] = {{-30, 0}, {30, 0},    {0, 0},    {-110, 0}, {110, 0}, {-30, 30},
                                {30, 30}, {-110, 30}, {110, 30}, {0, 30},   {0, 90}};
constexpr Degrees auro13_1[] = {{-30, 0},  {30, 0},  {0, 0},     {-100, 0}, {100, 0}, {-150, 0}, {150, 0},
                                {-30, 30}, {30, 30}, {-110, 30}, {110, 30}, {0, 30},  {0, 90}};
// The centre comes first here, unlike in the surround tables that begin left, right, centre.
constexpr Degrees imax12_0[] = {{0, 0},   {-25, 0}, {25, 0},   {-90, 0}, {90, 0},    {-140, 0},
                                {140, 0}, {0, 20},  {-45, 45}, {45, 45}, {-135, 45}, {135, 45}};
constexpr Degrees surround5_x_2[] = {{-30, 0}, {30, 0}, {0, 0}, {-110, 0}, {110, 0}, {-90, 45}, {90, 45}};
constexpr Degrees surround5_x_4[] = {{-30, 0},  {30, 0},  {0, 0},     {-110, 0}, {110, 0},
                                     {-45, 45}, {45, 45}, {-135, 45}, {135, 45}};
constexpr Degrees surround7_x_4[] = {{-30, 0}, {30, 0},   {0, 0},   {-100, 0},  {100, 0}, {-150, 0},
                                     {150, 0}, {-45, 45}, {45, 45}, {-135, 45}, {135, 45}};
constexpr Degrees surround7_x_6[] = {{-30, 0},  {30, 0},  {0, 0},    {-100, 0}, {100, 0},   {-150, 0}, {150, 0},
                                     {-45, 45}, {45, 45}, {-90, 55}, {90, 55},  {-135, 45}, {135, 45}};
constexpr Degrees surround9_1_2[] = {{-30, 0}, {30, 0},   {0, 0},   {-65, 0},  {65, 0}, {-110, 0},
                                     {110, 0}, {-150, 0}, {150, 0}, {-90, 45}, {90, 45}};
constexpr Degrees surround9_1_4[] = {{-30, 0},  {30, 0},  {0, 0},    {-65, 0}, {65, 0},    {-110, 0}, {110, 0},
                                     {-150, 0}, {150, 0}, {-45, 45}, {45, 45}, {-135, 45}, {135, 45}};
constexpr Degrees surround9_1_6[] = {{-30, 0},  {30, 0},   {0, 0},    {-65, 0},   {65, 0},
                                     {-110, 0}, {110, 0},  {-150, 0}, {150, 0},   {-45, 45},
                                     {45, 45},  {-90, 55}, {90, 55},  {-135, 45}, {135, 45}};
// 22 entries. convertNhk22_2 addresses its output channels by their index in this table, so a
// change of order here must be repeated in its speaker lists.
constexpr Degrees nhk22_2[] = {{-52.5, 0},  {52.5, 0}, {0, 0},         {-122.5, 0},   {122.5, 0},    {-26.25, 0},
                               {26.25, 0},  {180, 0},  {-90, 0},       {90, 0},       {-52.5, 37.5}, {52.5, 37.5},
                               {0, 37.5},   {0, 90},   {-122.5, 37.5}, {122.5, 37.5}, {-90, 37.5},   {90, 37.5},
                               {180, 37.5}, {0, -20},  {-52.5, -20},   {52.5, -20}};
constexpr Degrees surround9_x_8[] = {{-30, 0}, {30, 0},    {0, 0},    {-65, 0},   {65, 0},  {-110, 0},
                                     {110, 0}, {-150, 0},  {150, 0},  {-30, 25},  {30, 25}, {-45, 45},
                                     {45, 45}, {-135, 45}, {135, 45}, {-160, 25}, {160, 25}};
constexpr Degrees surround11_1_8[] = {{-30, 0},  {30, 0},    {0, 0},    {-65, 0},   {65, 0},   {-90, 0}, {90, 0},
                                      {-122, 0}, {122, 0},   {-150, 0}, {150, 0},   {-30, 25}, {30, 25}, {-45, 45},
                                      {45, 45},  {-135, 45}, {135, 45}, {-160, 25}, {160, 25}};
constexpr Degrees aFormat[] = {{-45, 35}, {45, 35}, {-135, 35}, {135, 35}};

// Layouts that differ only in having an LFE share a table, as 5.0 and 5.1 do, because the LFE is
// added later. Custom and the numbered ambisonic orders have no table and end in the failure
// below, as does a value outside the enum; buildSpeakerPositions answers Custom before it gets
// here.
DegreeTable degreeTableOf(ChannelLayout layout)
{
    using L = ChannelLayout;
    switch (layout)
    {
    case L::Mono:
        return tableOf(mono);
    case L::DualMono:
        return tableOf(dualMono);
    case L::Stereo:
    case L::Binaural:
        return tableOf(stereo);
    case L::LCR:
        return tableOf(lcr);
    case L::LCRS:
        return tableOf(lcrs);
    case L::Surround5_0:
    case L::Surround5_1:
        return tableOf(surround5);
    case L::Surround6_1:
        return tableOf(surround6_1);
    case L::Surround7_0:
    case L::Surround7_1:
        return tableOf(surround7);
    case L::Surround7_1SDDS:
        return tableOf(surround7_1Sdds);
    case L::Surround9_1:
    case L::Surround9_0:
        return tableOf(surround9);
    case L::Surround7_0_2:
    case L::Surround7_1_2:
        return tableOf(surround7_x_2);
    case L::Surround4_0:
        return tableOf(surround4_0);
    case L::Quad:
        return tableOf(quad);
    case L::LRC:
        return tableOf(lrc);
    case L::LRCS:
        return tableOf(lrcs);
    case L::Auro11_1:
        return tableOf(auro11_1);
    case L::Auro13_1:
        return tableOf(auro13_1);
    case L::Imax12_0:
        return tableOf(imax12_0);
    case L::Surround5_1_2:
    case L::Surround5_0_2:
        return tableOf(surround5_x_2);
    case L::Surround5_1_4:
    case L::Surround5_0_4:
        return tableOf(surround5_x_4);
    case L::Surround7_1_4:
    case L::Surround7_0_4:
        return tableOf(surround7_x_4);
    case L::Surround7_1_6:
    case L::Surround7_0_6:
        return tableOf(surround7_x_6);
    case L::Surround9_1_2:
        return tableOf(surround9_1_2);
    case L::Surround9_1_4:
        return tableOf(surround9_1_4);
    case L::Surround9_1_6:
        return tableOf(surround9_1_6);
    case L::Nhk22_2:
        return tableOf(nhk22_2);
    case L::Surround9_0_8:
    case L::Surround9_1_8:
        return tableOf(surround9_x_8);
    case L::Surround11_1_8:
        return tableOf(surround11_1_8);
    case L::AmbisonicsAFormat:
        return tableOf(aFormat);
    case L::Custom:
    case L::Ambisonics1:
    case L::Ambisonics2:
    case L::Ambisonics3:
    case L::Ambisonics4:
    case L::Ambisonics5:
    case L::Ambisonics6:
    case L::Ambisonics7:
    case L::Ambisonics8:
    case L::Ambisonics9:
        break;
    }
    BV_UNREACHABLE("Unsupported audio format");
}

SpeakerPosition fromDegrees(double azimuthDegrees, double elevationDegrees)
{
    return {1.0, azimuthDegrees * pi / 180.0, elevationDegrees * pi / 180.0};
}

constexpr SpeakerPosition lfePosition{1.0, 0.0, 0.0};

// The layouts whose table ignores the channel order.
bool hasFixedOrder(ChannelLayout layout)
{
    using L = ChannelLayout;
    // The layouts with a table that fall to the default all begin left, right, centre.
    // buildSpeakerPositions depends on that when it swaps entries 1 and 2 or puts the LFE at index
    // 3, so a new layout with another beginning belongs in this list.
    switch (layout)
    {
    case L::Mono:
    case L::DualMono:
    case L::Stereo:
    case L::Binaural:
    case L::LCR:
    case L::LCRS:
    case L::Surround4_0:
    case L::Quad:
    case L::LRC:
    case L::LRCS:
    case L::Imax12_0:
    case L::AmbisonicsAFormat:
    case L::Auro11_1:
    case L::Auro13_1:
    case L::Surround7_1SDDS:
    case L::Nhk22_2:
        return true;
    default:
        return false;
    }
}

// An enum variable can hold a number that names none of its cases, so the order is tested before
// anything is derived from it.
bool isKnownOrder(MultichannelOrder order)
{
    return order == MultichannelOrder::Smpte || order == MultichannelOrder::Film ||
           order == MultichannelOrder::SwappedSurrounds;
}

// Spreads the channels evenly around the listener at ear height, starting straight ahead and
// turning right: 4 channels give 0, 90, 180 and 270 degrees. Left-hand angles thus come out above
// 180 instead of negative as in the tables. Missing settings or a count of zero give an empty
// list.
std::vector<SpeakerPosition> customRing(const AudioFormat& format)
{
    const auto* settings = std::get_if<CustomSettings>(&format.settings);
    const auto count = settings != nullptr ? settings->channelCount : 0;
    std::vector<SpeakerPosition> positions;
    positions.reserve(count);
    if (count == 0)
        return positions;

    const double stepDegrees = 360.0 / static_cast<double>(count);
    for (std::uint64_t i = 0; i < count; ++i)
        positions.push_back(fromDegrees(static_cast<double>(i) * stepDegrees, 0.0));
    return positions;
}

// The smaller of the view's range and the output's length, so neither buffer is overrun: 512
// samples viewed and 256 in the output give 256. The copies start at output sample 0 wherever the
// view begins, and output samples past this count are left untouched.
std::int64_t samplesToWrite(const buffers::AudioBufferView::SampleRange& range, const buffers::AudioBuffer& output)
{
    return std::max(std::int64_t{0}, std::min(range.size(), output.getSampleCount()));
}

void copySamples(const double* source, double* destination, std::int64_t count)
{
    std::copy(source, source + count, destination);
}

// The source may be the destination itself, as when convertNhk22_2 adds onto finished output: each
// sample is read before the same one is written.
void copySamplesAdding(const double* source, const double* added, double gain, double* destination, std::int64_t count)
{
    for (std::int64_t i = 0; i < count; ++i)
        destination[i] = source[i] + gain * added[i];
}
} // namespace

// The length of this list decides the output's channel count. An LFE gets a position only in
// Discrete mode; otherwise the list holds the main channels alone, and process finds fewer output
// than input channels for a layout with an LFE.
std::vector<SpeakerPosition> MultichannelSpatializer::buildSpeakerPositions(const AudioFormat& format)
{
    const auto layout = format.layout;
    if (layout == ChannelLayout::Custom)
        return customRing(format);

    const auto table = degreeTableOf(layout);
    std::vector<SpeakerPosition> positions;
    // Two spare places for the most LFE positions any layout receives below, so the insertions do
    // not reallocate.
    positions.reserve(table.size + 2);
    for (std::size_t i = 0; i < table.size; ++i)
        positions.push_back(fromDegrees(table.entries[i].azimuth, table.entries[i].elevation));

    const auto* settings = std::get_if<MultichannelSettings>(&format.settings);
    const bool lfeWanted = hasLfe(layout) && settings != nullptr && settings->lfeMode == LfeMode::Discrete;
    // A fixed layout without an LFE position is finished here. The others go on even without one,
    // because the channel order may still move their main channels.
    if (!lfeWanted && hasFixedOrder(layout))
        return positions;

    // These layouts put the LFE in a place of their own and return before the channel order is
    // looked at.
    switch (layout)
    {
    case ChannelLayout::Auro11_1:
    case ChannelLayout::Auro13_1:
        positions.insert(positions.begin() + 3, lfePosition);
        return positions;
    case ChannelLayout::Surround7_1SDDS:
        positions.push_back(lfePosition);
        return positions;
    case ChannelLayout::Nhk22_2:
        positions.insert(positions.begin() + 3, lfePosition);
        // Index 9 already counts the LFE inserted just before. The 22 entries become 24 with the
        // LFEs at 3 and 9, the same input channels that convertNhk22_2 takes them from.
        positions.insert(positions.begin() + 9, lfePosition);
        return positions;
    default:
        break;
    }

    // Without multichannel settings the order is taken as Smpte, which leaves the table's order
    // unchanged.
    const auto order = settings != nullptr ? settings->order : MultichannelOrder::Smpte;
    if (!isKnownOrder(order))
        BV_UNREACHABLE("unsupported channel order");

    // For 5.1 the LFE lands at index 3 between the centre and the surrounds, or at index 5 in Film
    // order. Inserting it before the reordering below is what lets that code count on its place.
    if (lfeWanted)
        positions.insert(order == MultichannelOrder::Film ? positions.end() : positions.begin() + 3, lfePosition);

    if (order == MultichannelOrder::Film)
    {
        // Left, right, centre becomes left, centre, right. The LFE is at the end in this order, so
        // the indices hold with or without it.
        std::swap(positions[1], positions[2]);
    }
    else if (order == MultichannelOrder::SwappedSurrounds)
    {
        // Skips left, right, centre and the LFE if present, then moves the first pair behind
        // everything after it. In 7.1 the azimuths -100, 100, -150, 150 become -150, 150, -100,
        // 100; in 5.1 only one pair remains and nothing moves.
        const auto rangeStart = positions.begin() + (lfeWanted ? 4 : 3);
        if (positions.end() - rangeStart > 2)
            std::rotate(rangeStart, rangeStart + 2, positions.end());
    }
    return positions;
}

// Does the lookups that need the format once, so that process only reads the results. A layout
// without a table fails here, while the speaker list is being built.
MultichannelSpatializer::MultichannelSpatializer(const AudioFormat& newFormat)
    : format(newFormat), speakers(buildSpeakerPositions(newFormat))
{
    const auto* settings = std::get_if<MultichannelSettings>(&format.settings);
    if (settings == nullptr || format.layout == ChannelLayout::Custom)
        return;
    hasKnownOrder = isKnownOrder(settings->order);
    if (!hasLfe(format.layout))
        return;

    // Discrete sets this as well, but its speaker list includes the LFE, so input of the layout's
    // full width takes the plain copy in process and nothing is folded.
    foldsLfe = settings->lfeMode != LfeMode::Drop;
    // The order must be known before the LFE lookup below, which fails on an unknown one. NHK 22.2
    // has two LFEs at places written into convertNhk22_2, so the single index kept here would not
    // serve it.
    if (!hasKnownOrder || format.layout == ChannelLayout::Nhk22_2)
        return;

    // Several orders leave a layout's LFE where the catalogue's own order has it, yet list no LFE
    // index for it; the speaker positions keep it there too, so that is where it is taken from.
    auto lfeIndices = getLfeChannelIndices(format.layout, settings->order);
    if (lfeIndices.empty())
        lfeIndices = getLfeIndexTable(format.layout);
    hasLfeChannel = !lfeIndices.empty();
    // Only the first index is kept, since convertWithoutLfe removes one channel. The test for an
    // empty list comes first because front() on an empty vector is undefined.
    lfeChannel = hasLfeChannel ? static_cast<std::size_t>(lfeIndices.front()) : 0;
}

// Call this before process whenever the input's shape may have changed; it allocates if the output
// has to grow. The rate and count come from an existing buffer and so cannot be negative, which is
// what trusted requires.
void MultichannelSpatializer::prepareOutput(const buffers::AudioBuffer& input, buffers::AudioBuffer& output) const
{
    output.resize(buffers::PositiveValue::trusted(input.getSampleRate()), speakers.size(),
                  buffers::PositiveValue::trusted(input.getSampleCount()));
    // resize keeps the old samples of channels that stay in use, and process may leave some
    // channels or samples unwritten, so everything starts from silence.
    buffers::AudioBufferView(output).clear();
}

// The path depends on the channel count of the whole input buffer, not on the view's range. For
// 5.1, a Discrete LFE gives 6 speakers for 6 inputs and a copy; any other mode gives 5 speakers,
// and convertWithoutLfe runs.
void MultichannelSpatializer::process(const buffers::AudioBufferView& input, buffers::AudioBuffer& output) const
{
    if (output.getChannelCount() == input.getBuffer().getChannelCount())
        copyChannels(input, output);
    else if (format.layout == ChannelLayout::Nhk22_2)
        convertNhk22_2(input, output);
    else
        convertWithoutLfe(input, output);
}

void MultichannelSpatializer::copyChannels(const buffers::AudioBufferView& input, buffers::AudioBuffer& output) const
{
    const auto& source = input.getBuffer();
    const auto range = input.getRange();
    const auto count = samplesToWrite(range, output);
    // The conversions also fall back on this method when the counts differ, so only channels
    // present on both sides are copied. With 2 inputs and 6 outputs, channels 2 to 5 keep what
    // they held.
    const auto channels = std::min(source.getChannelCount(), output.getChannelCount());
    for (std::size_t channel = 0; channel < channels; ++channel)
        copySamples(source.getReadPointer(channel) + range.begin, output.getWritePointer(channel), count);
}

// Copies the 22 main channels first, closing the gaps the two LFEs leave, and then mixes the first
// LFE into the left-hand speakers and the second into the right-hand ones. The six speakers on the
// centre line receive neither.
void MultichannelSpatializer::convertNhk22_2(const buffers::AudioBufferView& input, buffers::AudioBuffer& output) const
{
    constexpr std::size_t inputChannels = 24;
    constexpr std::size_t outputChannels = 22;
    constexpr std::size_t lfe1 = 3;
    constexpr std::size_t lfe2 = 9;
    // FL, BL, FLc, SiL, TpFL, TpBL, TpSiL, BtFL and their right-hand partners, as output channels.
    constexpr std::size_t leftSpeakers[] = {0, 3, 5, 8, 10, 14, 16, 20};
    constexpr std::size_t rightSpeakers[] = {1, 4, 6, 9, 11, 15, 17, 21};
    // One part for each of the eight speakers on a side, so the parts add up to the LFE's full
    // amplitude. foldInto accepts only arrays of eight, which ties the lists to this number.
    constexpr double lfeShare = 1.0 / 8.0;

    const auto& source = input.getBuffer();
    // The fixed channel numbers above need buffers of at least this width; narrower ones are
    // copied channel by channel instead.
    if (source.getChannelCount() < inputChannels || output.getChannelCount() < outputChannels)
    {
        copyChannels(input, output);
        return;
    }

    const auto range = input.getRange();
    const auto count = samplesToWrite(range, output);
    for (std::size_t channel = 0; channel < inputChannels; ++channel)
    {
        if (channel == lfe1 || channel == lfe2)
            continue;
        // Each LFE already passed moves the channel down by one: 2 stays 2, 4 becomes 3, 10
        // becomes 8 and 23 becomes 21.
        const auto outputChannel = channel - (channel > lfe1 ? 1 : 0) - (channel > lfe2 ? 1 : 0);
        copySamples(source.getReadPointer(channel) + range.begin, output.getWritePointer(outputChannel), count);
    }

    // In Drop mode the main channels are already in place and the LFEs are simply left out.
    if (!foldsLfe)
        return;

    const auto foldInto = [&](std::size_t lfe, const std::size_t(&speakerChannels)[8])
    {
        const auto* lfeSamples = source.getReadPointer(lfe) + range.begin;
        for (const auto speakerChannel : speakerChannels)
        {
            auto* destination = output.getWritePointer(speakerChannel);
            copySamplesAdding(destination, lfeSamples, lfeShare, destination, count);
        }
    };
    // The folding adds to samples already in the output, so it has to follow the copy loop, which
    // would otherwise overwrite it.
    foldInto(lfe1, leftSpeakers);
    foldInto(lfe2, rightSpeakers);
}

// Removes a single LFE and, unless it is dropped, mixes it into the main channels in the same
// pass. The constructor must have found a known channel order, or the call fails.
void MultichannelSpatializer::convertWithoutLfe(const buffers::AudioBufferView& input,
                                                buffers::AudioBuffer& output) const
{
    if (!hasKnownOrder)
        BV_UNREACHABLE("unsupported multichannel order");

    const auto& source = input.getBuffer();
    const auto inputChannels = source.getChannelCount();
    // With no LFE to remove, or an input too narrow to contain it, the channels are copied
    // straight across.
    if (!hasLfeChannel || lfeChannel >= inputChannels)
    {
        copyChannels(input, output);
        return;
    }

    const auto range = input.getRange();
    const auto count = samplesToWrite(range, output);
    const auto* lfeSamples = source.getReadPointer(lfeChannel) + range.begin;
    // Equal parts for all the input's other channels: 6 input channels give each of the 5 main
    // ones 0.2 of the LFE.
    const double lfeShare = 1.0 / static_cast<double>(inputChannels - 1);
    for (std::size_t channel = 0; channel < inputChannels; ++channel)
    {
        if (channel == lfeChannel)
            continue;
        // Channels after the LFE move down by one to close the gap: with the LFE at 3, channel 2
        // stays and 4 becomes 3.
        const auto outputChannel = channel < lfeChannel ? channel : channel - 1;
        // An output narrower than the main channels takes those that fit, and the rest are
        // skipped.
        if (outputChannel >= output.getChannelCount())
            continue;
        const auto* samples = source.getReadPointer(channel) + range.begin;
        auto* destination = output.getWritePointer(outputChannel);
        if (foldsLfe)
            copySamplesAdding(samples, lfeSamples, lfeShare, destination, count);
        else
            copySamples(samples, destination, count);
    }
}
} // namespace bv::audio::converters
