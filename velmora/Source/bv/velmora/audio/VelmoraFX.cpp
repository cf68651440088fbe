/*
 * Keeps a history of past input for the channels the voices can read, configures and runs the
 * voices block by block, and computes the gains of the dry and voice signals. prepare sizes the
 * histories and scratch blocks, makeResident then brings the ring memory in, pushInput writes a
 * block into the histories and render runs the voices over them. historiesHeld gates this: while
 * it is false no voice runs. Rendered voices come back through voiceRendered into the process
 * units, and their positions reach a reader through two buffers and one atomic word.
 */
#include "bv/velmora/audio/VelmoraFX.h"

#include "bv/plugin/audio/StreamLimits.h"
#include "bv/plugin/audio/render/RenderFormatTables.h"
#include "bv/plugin/parameter/ParameterRange.h"
#include "bv/velmora/audio/VelmoraProcessUnit.h"

#include <algorithm>
#include <bitset>
#include <cassert>
#include <cmath>

namespace bv::velmora::audio
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double slotGainRampSeconds = 0.2;

using ::bv::plugin::audio::render::RenderFormat;
using ::bv::plugin::smoothing::SmootherMode;
using ::bv::plugin::smoothing::ValueSmoother;

int64_t roundHalfAwayFromZero(double value)
{
    return static_cast<int64_t>(std::round(value));
}

std::unique_ptr<ValueSmoother> makeDecibelSmoother(int64_t sampleRate)
{
    return std::make_unique<ValueSmoother>(SmootherMode::Continuous, slotGainRampSeconds, sampleRate);
}
} // namespace

VelmoraFX::VelmoraFX(const ::bv::plugin::audio::render::SupportedFormatMap* supportedFormats,
                     const ParameterTable* parameterTable_, const SmootherList* smoothers, int gainParameterIndex)
    : AudioFXProcessor(supportedFormats, smoothers, gainParameterIndex), parameterTable(parameterTable_)
{
    assert(parameterTable != nullptr);
    // The table's delay and grain size are in milliseconds. A row without a range counts as 0 and
    // so adds nothing to the history length.
    const auto maximum = [this](ParameterId id)
    {
        const auto& row = (*parameterTable)[static_cast<size_t>(id)];
        return row.range != nullptr ? row.range->maximum : 0.0;
    };
    maximumDelaySeconds = maximum(ParameterId::delay) / 1000.0;
    maximumGrainSeconds = maximum(ParameterId::grain_size) / 1000.0;

    replaceUnits(std::make_unique<VelmoraProcessUnit>(this, getHrtfUtility()),
                 std::make_unique<VelmoraProcessUnit>(this, getHrtfUtility()));

    for (auto& flag : slotEnabled)
        flag.store(false);
    prepareSmoothers(getSampleRate());

    // Voices take every second number (0, 2, 4 and so on) and share the scratch blocks, the pitch
    // reader and the random source, so they must run one after another. They are given the
    // addresses of the vector members, so prepare can reassign the contents without handing them
    // out again.
    voices.reserve(voiceCount);
    for (int v = 0; v < voiceCount; ++v)
        voices.push_back(
            std::make_unique<Voice>(2 * v, this, &directionsBlock, &grainBlock, &voiceBlock, &pitchReader, &random));
}

VelmoraFX::~VelmoraFX() = default;

void VelmoraFX::prepareSmoothers(int64_t sampleRate)
{
    // Fresh smoothers, in the memory of the last ones once there are any.
    const ValueSmoother fresh(SmootherMode::Continuous, slotGainRampSeconds, sampleRate);
    // Makes the next computeGains jump to its target instead of ramping there from the fresh
    // smoother's start value.
    compensationFresh = true;
    if (slotGainSmoothers.size() == slotCount && compensationSmoother)
    {
        for (auto& smoother : slotGainSmoothers)
            *smoother = fresh;
        *compensationSmoother = fresh;
        return;
    }
    slotGainSmoothers.clear();
    for (int k = 0; k < slotCount; ++k)
        slotGainSmoothers.push_back(makeDecibelSmoother(sampleRate));
    compensationSmoother = makeDecibelSmoother(sampleRate);
}

// A slot out of range is ignored here, while getSlotGainSmoother clamps it to the nearest slot.
void VelmoraFX::setSlotGainTarget(int slot, double decibels, bool immediate)
{
    if (slot >= 0 && slot < slotCount)
        slotGainSmoothers[static_cast<size_t>(slot)]->setTarget(decibels, immediate);
}

const ValueSmoother& VelmoraFX::getSlotGainSmoother(int slot) const
{
    return *slotGainSmoothers[static_cast<size_t>(std::clamp(slot, 0, slotCount - 1))];
}

bool VelmoraFX::isSlotEnabled(int slot) const
{
    return slot >= 0 && slot < slotCount && slotEnabled[static_cast<size_t>(slot)].load();
}

void VelmoraFX::setSlotEnabled(int slot, bool enabled)
{
    if (slot >= 0 && slot < slotCount)
        slotEnabled[static_cast<size_t>(slot)].store(enabled);
}

// Null when the list is too short for the id or holds nothing there. currentValue, targetValue and
// valueAfter then fall back to the table's default, or to 0 for a row without a range.
const ValueSmoother* VelmoraFX::smootherFor(ParameterId id) const
{
    const SmootherList& smoothers = getSmoothers();
    const auto index = static_cast<size_t>(id);
    return index < smoothers.size() ? smoothers[index].get() : nullptr;
}

double VelmoraFX::defaultValue(ParameterId id) const
{
    const auto& row = (*parameterTable)[static_cast<size_t>(id)];
    return row.range != nullptr ? row.range->defaultValue : 0.0;
}

double VelmoraFX::currentValue(ParameterId id) const
{
    const ValueSmoother* smoother = smootherFor(id);
    return smoother != nullptr ? smoother->getCurrent() : defaultValue(id);
}

double VelmoraFX::targetValue(ParameterId id) const
{
    const ValueSmoother* smoother = smootherFor(id);
    return smoother != nullptr ? smoother->getTarget() : defaultValue(id);
}

// Looks ahead from the smoother's present position without moving it, so one block can ask for
// samples 0, 1, 2 and so on before render advances anything.
double VelmoraFX::valueAfter(ParameterId id, int64_t samples) const
{
    const ValueSmoother* smoother = smootherFor(id);
    return smoother != nullptr ? smoother->getValueAfter(samples) : defaultValue(id);
}

double VelmoraFX::tailSecondsFor(double delayRangeSeconds, double grainSeconds, double highestPitchSemitones,
                                 bool reverseGrains)
{
    // A delay or grain length that is not finite counts as 0, but such a pitch counts as the
    // largest shift, which gives the longest tail.
    const auto finiteOr = [](double value, double fallback) { return std::isfinite(value) ? value : fallback; };
    const double delay = std::max(finiteOr(delayRangeSeconds, 0.0), 0.0);
    // A grain is never shorter than its two windows.
    const double length = std::max(finiteOr(grainSeconds, 0.0), 2.0 * grainWindowSeconds);
    const double pitch = std::clamp(finiteOr(highestPitchSemitones, maximumShiftSemitones), -maximumShiftSemitones,
                                    maximumShiftSemitones);
    const double ratio = std::exp2(pitch / 12.0);
    // With a delay of 0.5 s, a grain of 0.2 s (if that is at least two windows) and a pitch of 12
    // semitones, the ratio is 2: forward grains read 0.4 s and reverse ones 0.6 s, so the tail is
    // 0.9 s or 1.1 s plus the renderer's. A lowered forward grain still counts its full length,
    // since its ratio is held at 1.
    const double read = reverseGrains ? (ratio + 1.0) * length : std::max(ratio, 1.0) * length;
    return delay + read + rendererTailSeconds;
}

void VelmoraFX::buildGrainWindows()
{
    // The fraction of a sample is dropped. The fills below stand as they are for a length of 1,
    // where dividing by last would divide by zero; a length of 0 leaves both windows empty.
    const auto length = static_cast<int64_t>(static_cast<double>(getSampleRate()) * grainWindowSeconds);
    fadeIn.assign(static_cast<size_t>(std::max<int64_t>(length, 0)), 1.0);
    fadeOut.assign(static_cast<size_t>(std::max<int64_t>(length, 0)), 0.0);
    const auto last = static_cast<double>(length - 1);
    for (int64_t i = 0; i < length && length > 1; ++i)
    {
        // The two windows add up to 1 at each index, so a fade-out and a fade-in that start
        // together keep a constant sum. For a length of 5 the fade-in is 0, 0.146, 0.5, 0.854, 1
        // and the fade-out is its mirror image.
        fadeIn[static_cast<size_t>(i)] = (1.0 + std::cos(pi * (last - static_cast<double>(i)) / last)) / 2.0;
        fadeOut[static_cast<size_t>(i)] = (1.0 + std::cos(pi * static_cast<double>(i) / last)) / 2.0;
    }
}

// Returns false in two different states: when the base refuses, nothing here has been touched;
// when the histories do not fit, the blocks, windows and voices are prepared all the same and only
// the histories are given back.
bool VelmoraFX::prepare(int64_t sampleRate, int64_t blockSize, int64_t inputCount, int64_t outputCount,
                        std::optional<int64_t> sourceCount)
{
    if (!AudioFXProcessor::prepare(sampleRate, blockSize, inputCount, outputCount, sourceCount))
        return false;
    pitchReader.prepare(sampleRate, blockSize);
    const auto block = static_cast<size_t>(std::max<int64_t>(blockSize, 0));
    voiceBlock.assign(block, 0.0);
    grainBlock.assign(block, 0.0);
    directionsBlock.assign(block, core::math::Vector3DType<double>());
    buildGrainWindows();

    const auto rate = static_cast<double>(sampleRate);
    const auto longestDelay = static_cast<int64_t>(std::ceil(rate * maximumDelaySeconds));
    // With longest values of 1 s and 0.5 s at 48000 Hz, the ring length becomes 48000 + 2 * 24000
    // = 96000 samples.
    const auto longestGrain = static_cast<int64_t>(std::ceil(rate * maximumGrainSeconds));
    // The furthest an unraised read reaches: a reverse grain's delay, length and input.
    ringLength = longestDelay + 2 * longestGrain;
    // Only the channels a voice can read are kept, and a narrower layout gives back what a wider one
    // took (a host probing its bus layouts prepares for each one). A history whose size stays keeps
    // its memory; fresh memory is untouched zero pages, so a prepare writes nothing large.
    keptChannels = channelsReadWith(inputCount);
    if (keptChannels == 0)
        // No format of that many channels: every channel a voice could take as it counts them.
        keptChannels = inputCount > 0 ? (~uint64_t(0)) >> (64 - std::min<int64_t>(inputCount, maximumRingChannels)) : 0;
    // One more than the highest kept channel, so that the vector can be indexed by channel. A mask
    // of binary 110111 gives 6 entries, of which entry 3 holds no rings.
    size_t count = 0;
    for (size_t c = 0; c < 64; ++c)
        if ((keptChannels >> c) & 1u)
            count = c + 1;
    // Shrinking destroys histories without the release call that is given the prefaulter, so the
    // prefaulter is stopped beforehand.
    if (count < histories.size())
        historyPrefaulter.stop();
    bool held = true;
    try
    {
        histories.resize(count);
        // This and the resize may move the elements, so the pointer to the designed history is
        // taken only afterwards.
        histories.shrink_to_fit();
        // The filters are designed once, for the first channel kept, and copied to the others.
        const ::bv::plugin::audio::VoiceInputHistory* designed = nullptr;
        for (size_t c = 0; c < histories.size() && held; ++c)
        {
            if (!keepsHistoryOf(c))
            {
                histories[c].release(&historyPrefaulter);
                continue;
            }
            histories[c].prepare(sampleRate, blockSize, longestDelay, longestGrain, designed, &historyPrefaulter);
            designed = designed != nullptr ? designed : &histories[c];
            // A history the system gave no mapping has rings of no capacity.
            held = histories[c].reversePlain().getCapacity() > 0;
        }
    }
    catch (const std::bad_alloc&)
    {
        held = false;
    }
    // Set before giveHistoriesBack, which clears it again. The voices below are prepared either
    // way and get the address of the vector, whose size the failure path leaves alone.
    historiesHeld = held;
    if (!held)
        giveHistoriesBack("the system gives no address space for it");
    for (auto& voice : voices)
        voice->prepare(sampleRate, &fadeIn, &fadeOut, &histories);
    dryGain.assign(block, 1.0);
    voicesGain.assign(block, 1.0);
    // The same state and input give the same voices after every prepare, in every instance.
    random.reseed();
    return held;
}

// Call it after prepare, which decides whether there are rings at all. Failing here has the same
// effect as failing there: the histories are released and the voices stay off until a later
// prepare succeeds.
bool VelmoraFX::makeResident()
{
    if (!historiesHeld)
        return false;
    // Where no ring moved since the last time, the pages are resident still.
    if (historyPrefaulter.isCurrent())
        return true;
    std::vector<::bv::plugin::audio::MemoryPrefaulter::Span> ringStorage;
    for (const auto& history : histories)
        history.appendRingStorage(ringStorage);
    using Residency = ::bv::plugin::audio::MemoryPrefaulter::Residency;
    const Residency residency = historyPrefaulter.makeResident(ringStorage);
    if (residency == Residency::noMemory)
    {
        giveHistoriesBack("the system has no memory for it");
        return false;
    }
    // The slower path still succeeds; the flag keeps later calls from repeating the notice.
    if (residency == Residency::written && !toldOfWrittenPages)
    {
        toldOfWrittenPages = true;
        setNotice("This system cannot make memory resident at once (MADV_POPULATE_WRITE): the voices' input "
                  "history is written page by page as the plug-in prepares, which takes longer.");
    }
    return true;
}

// The prefaulter stops first, so that it is not at work on rings being released. Clearing
// historiesHeld then makes pushInput skip the histories and render keep the voices off.
void VelmoraFX::giveHistoriesBack(const char* reason)
{
    historyPrefaulter.stop();
    // Counts the channels kept, not the host's inputs: a mask of binary 110111 reports 5.
    const int64_t channels = static_cast<int64_t>(std::bitset<64>(keptChannels).count());
    // The vector keeps its size: the voices index it by channel.
    for (auto& history : histories)
        history.release(&historyPrefaulter);
    historiesHeld = false;
    setNotice("The voices are off: their input history for " + std::to_string(channels) + " input channel" +
              (channels == 1 ? "" : "s") + " at " + std::to_string(getSampleRate()) + " Hz does not fit (" + reason +
              "). A lower sample rate or fewer input channels will bring them back.");
}

void VelmoraFX::pushInput()
{
    // The base call comes first because the histories are written from the dry buffer below.
    AudioFXProcessor::pushInput();
    if (!historiesHeld)
        return;
    const int64_t n = getCurrentBlockLength();
    const auto& dry = getDryBufferStorage();
    // The vector and the dry buffer can differ in channel count, so only indexes valid in both are
    // visited.
    const size_t channels = std::min(histories.size(), dry.getChannelCount());
    for (size_t c = 0; c < channels; ++c)
        if (keepsHistoryOf(c))
            histories[c].write(dry.getReadPointer(c), n);
}

// Leaves no past input, no sounding voice and the random sequence at its start, so the next run of
// the voices does not depend on the one before.
void VelmoraFX::reset()
{
    for (auto& history : histories)
        history.clear();
    for (auto& voice : voices)
        voice->stop();
    random.reseed();
}

void VelmoraFX::render()
{
    auto& current = static_cast<VelmoraProcessUnit&>(getCurrentUnit());
    auto& next = static_cast<VelmoraProcessUnit&>(getNextUnit());

    // During a crossfade one unit that is not bypassed is enough to keep the voices going, so they
    // are not cut off while it fades. Once neither needs them, the reset happens a single time and
    // voicesRunning keeps later idle blocks from repeating it.
    if (historiesHeld && (!current.isBypassed() || (isCrossfading() && !next.isBypassed())))
    {
        voicesRunning = true;
    }
    else if (voicesRunning)
    {
        reset();
        voicesRunning = false;
    }

    // Must come before configureVoices, because the voices deliver their samples to the units from
    // within it; clearing later would wipe them.
    current.clear();
    if (isCrossfading())
        next.clear();

    if (voicesRunning)
    {
        const PluginMode mode = getPluginMode();
        // configureVoices runs the voices as well as setting them up, and its result feeds the
        // level compensation. Both gain blocks are filled before renderUnits.
        const int64_t perChannel = configureVoices(mode);
        computeGains(perChannel);
        if (mode != PluginMode::Basic)
            publishVoicePositions(mode == PluginMode::Detune ? 100 : 200);
    }

    renderUnits();

    // Advanced only after rendering, since the block reads its gains as offsets from the
    // smoothers' position at its start. It also happens while the voices are idle, so slot ramps
    // go on.
    const int64_t n = getCurrentBlockLength();
    for (auto& smoother : slotGainSmoothers)
        smoother->advance(n);
    compensationSmoother->advance(n);
}

void VelmoraFX::renderUnit(::bv::plugin::wrapper::ProcessUnit& unit)
{
    static_cast<VelmoraProcessUnit&>(unit).renderBlock();
}

// In a crossfade both units receive the same samples, so a voice is run once per block and the
// random sequence does not depend on the number of units.
void VelmoraFX::voiceRendered(int64_t voiceNumber, const double* samples,
                              const core::math::Vector3DType<double>* directions, int64_t count)
{
    static_cast<VelmoraProcessUnit&>(getCurrentUnit()).renderVoice(voiceNumber, samples, directions, count);
    if (isCrossfading())
        static_cast<VelmoraProcessUnit&>(getNextUnit()).renderVoice(voiceNumber, samples, directions, count);
}

int64_t VelmoraFX::inputChannelForVoice(int64_t index) const
{
    return inputChannelFor(getInputFormat(), index);
}

// Spreads voice indexes over the channels in turn. With five counted channels and an LFE at index
// 3, indexes 0 to 5 give channels 0, 1, 2, 4, 5 and 0 again. Mono and ambisonic formats read
// channel 0 for every index.
int64_t VelmoraFX::inputChannelFor(RenderFormat format, int64_t index)
{
    if (format == RenderFormat::Mono || ::bv::plugin::audio::render::isAmbisonic(format))
        return 0;
    const int64_t channels =
        std::max<int64_t>(::bv::plugin::audio::render::getRenderFormatChannelCount(format, true), 1);
    const int64_t channel = index % channels;
    // The LFE at channel index 3 is skipped (NHK 22.2 keeps its LFEs at the end).
    if (::bv::plugin::audio::render::renderFormatHasLfe(format) && channel >= 3 && format != RenderFormat::M22_2)
        return channel + 1;
    return channel;
}

// Builds a mask with bit c set when some matching format lets a voice read channel c. The full
// channel count selects the formats, while the count used for the voices drives the inner loop. A
// six-channel format with five counted channels and an LFE at index 3 contributes binary 110111.
uint64_t VelmoraFX::channelsReadWith(int64_t inputChannels)
{
    // Every format of that many channels, since a preset may change the input format without a prepare.
    uint64_t channels = 0;
    for (int32_t f = 0; f < ::bv::plugin::audio::render::renderFormatCount; ++f)
    {
        const auto format = static_cast<RenderFormat>(f);
        if (!::bv::plugin::audio::render::isValidRenderFormat(format) ||
            ::bv::plugin::audio::render::getRenderFormatChannelCount(format, false) != inputChannels)
            continue;
        const int64_t voicesChannels =
            std::max<int64_t>(::bv::plugin::audio::render::getRenderFormatChannelCount(format, true), 1);
        for (int64_t i = 0; i < voicesChannels; ++i)
        {
            const int64_t channel = inputChannelFor(format, i);
            if (channel >= 0 && channel < std::min<int64_t>(inputChannels, maximumInputChannelsRead))
                channels |= uint64_t(1) << channel;
        }
    }
    return channels;
}

// The bound comes first because shifting a 64-bit value by 64 or more is undefined.
bool VelmoraFX::keepsHistoryOf(size_t channel) const
{
    return channel < 64 && ((keptChannels >> channel) & 1u) != 0;
}

size_t VelmoraFX::getHistoryBytes() const
{
    size_t bytes = 0;
    for (const auto& history : histories)
        bytes += history.getBytes();
    return bytes;
}

// Voices go round the speakers of the input format, starting over after the last. Azimuth 0 points
// along y and a positive azimuth turns towards x, so a format without positions yields a point one
// unit along y, the same as azimuth and elevation 0.
core::math::Vector3DType<double> VelmoraFX::basePositionForVoice(int64_t index) const
{
    RenderFormat format = getInputFormat();
    if (::bv::plugin::audio::render::isAmbisonic(format))
        format = RenderFormat::Mono;
    const auto positions = ::bv::plugin::audio::render::getSpeakerPositions(format);
    if (positions.empty())
        return {0.0, 1.0, 0.0};
    const auto& position = positions[static_cast<size_t>(index) % positions.size()];
    const double cosElevation = std::cos(position.elevation);
    return {position.distance * cosElevation * std::sin(position.azimuth),
            position.distance * cosElevation * std::cos(position.azimuth),
            position.distance * std::sin(position.elevation)};
}

// Sets up every voice for this block, runs it, and returns how many voices share one input
// channel, which computeGains needs. Rates and ranges come from the smoothers' targets, while
// counts and pitches follow their current values.
int64_t VelmoraFX::configureVoices(PluginMode mode)
{
    const auto rate = static_cast<double>(std::max<int64_t>(getSampleRate(), 1));
    // Turns degrees per second into radians per sample: 90 at 48000 Hz gives about 0.0000327.
    const double speed = targetValue(ParameterId::voice_speed) / rate / 180.0 * pi;
    const double divergence = targetValue(ParameterId::voices_divergence) * 0.01;
    const double delayRange = targetValue(ParameterId::delay) / 1000.0;
    const VoiceMovement movement = getVoiceMovement();
    const GrainType effectGrainType = getGrainType();
    const bool fixed = getFixDelay();
    const int64_t blockLength = getCurrentBlockLength();
    const bool basic = mode == PluginMode::Basic;

    int64_t total = 0;
    int64_t basicBaseCount = 0;
    int64_t basicCount = 0;
    int64_t detuneCount = 0;
    std::array<int64_t, slotCount> slotCounts{};
    std::array<double, slotCount> slotPitches{};
    std::array<bool, slotCount> slotOn{};
    if (mode == PluginMode::Multipitch)
    {
        for (int k = 0; k < slotCount; ++k)
        {
            slotOn[static_cast<size_t>(k)] = isSlotEnabled(k);
            // Relies on the ids of each slot lying three apart in the same order: the third slot
            // (k = 2) is read 6 places after slot1_voice_count and slot1_pitch. Reordering the ids
            // would silently read other parameters.
            const auto countId = static_cast<ParameterId>(static_cast<int64_t>(ParameterId::slot1_voice_count) + 3 * k);
            const auto pitchId = static_cast<ParameterId>(static_cast<int64_t>(ParameterId::slot1_pitch) + 3 * k);
            // The smoothed value may lie between whole numbers: a count of 3.5 becomes 4 and a
            // pitch of -2.5 becomes -3.
            slotCounts[static_cast<size_t>(k)] = roundHalfAwayFromZero(currentValue(countId));
            slotPitches[static_cast<size_t>(k)] = static_cast<double>(roundHalfAwayFromZero(currentValue(pitchId)));
            if (slotOn[static_cast<size_t>(k)])
                total += slotCounts[static_cast<size_t>(k)];
        }
    }
    else if (mode == PluginMode::Detune)
    {
        detuneCount = roundHalfAwayFromZero(currentValue(ParameterId::voice_count));
        total = detuneCount;
    }
    else
    {
        const bool large = getEnsemble() == EnsembleSize::Large;
        basicBaseCount = large ? 16 : 4;
        // A small ensemble has 4 voices, or 6 with bass; a large one has 16, or 22 with bass.
        basicCount = basicBaseCount + (getAddBass() ? (large ? 6 : 2) : 0);
        total = basicCount;
    }

    // Inactive voices are visited too, so that one switched off since the last block is told so.
    for (int v = 0; v < voiceCount; ++v)
    {
        Voice& voice = *voices[static_cast<size_t>(v)];
        bool active = false;
        int64_t channelIndex = v;
        double pitchCentre = 0.0;
        GrainType type = effectGrainType;
        if (mode == PluginMode::Multipitch)
        {
            // Voices are laid out slot by slot, and k indexes the slot arrays, so voiceCount must
            // not exceed slotCount * voicesPerSlot.
            const int k = v / voicesPerSlot;
            const int i = v % voicesPerSlot;
            active = slotOn[static_cast<size_t>(k)] && i < slotCounts[static_cast<size_t>(k)];
            channelIndex = i; // the index inside the slot, not the voice number
            pitchCentre = slotPitches[static_cast<size_t>(k)];
        }
        else if (mode == PluginMode::Detune)
        {
            active = v < detuneCount;
        }
        else
        {
            active = v < basicCount;
            // The bass voices follow the base ones and sit an octave lower: in a small ensemble
            // with bass these are voices 4 and 5.
            pitchCentre = active && v >= basicBaseCount ? -12.0 : 0.0;
            type = GrainType::Regular;
        }

        voice.setActive(active, hostSamplePosition);
        voice.setSpeed(basic ? 0.0 : speed);
        voice.setDivergence(divergence);
        voice.setFixedDelay(fixed, basic ? basicDelayRangeSeconds : delayRange);
        voice.setBasePosition(basePositionForVoice(v));
        voice.setInputChannel(inputChannelForVoice(channelIndex));
        voice.setMovement(movement);
        voice.setPitchCentre(pitchCentre);
        // Last, so that the block is rendered with the settings just made.
        voice.process(blockLength, type);
    }

    const int64_t channels =
        std::max<int64_t>(::bv::plugin::audio::render::getRenderFormatChannelCount(getInputFormat(), true), 1);
    // Rounds up and never falls below 1: 10 voices on 4 channels give 9 / 4 + 1 = 3, 8 voices give
    // 2, and no voice at all gives 1.
    return std::max<int64_t>(total - 1, 0) / channels + 1;
}

void VelmoraFX::computeGains(int64_t voicesPerChannel)
{
    const double delay = currentValue(ParameterId::delay);
    const double dynamicRange = currentValue(ParameterId::dynamic_range);
    // Never a boost: the target is at most 0 dB.
    const double target =
        std::min(0.0, -10.0 * std::log10(static_cast<double>(std::max<int64_t>(voicesPerChannel, 1))) +
                          3.0 * std::min(delay, 500.0) / 500.0 + 0.05 * dynamicRange);
    compensationSmoother->setTarget(target, compensationFresh);
    compensationFresh = false;

    const int64_t n = std::min<int64_t>(getCurrentBlockLength(), static_cast<int64_t>(voicesGain.size()));
    for (int64_t i = 0; i < n; ++i)
    {
        const double voicesDecibels = valueAfter(ParameterId::voices_gain, i) + compensationSmoother->getValueAfter(i);
        voicesGain[static_cast<size_t>(i)] = decibelsToGain(voicesDecibels);
        dryGain[static_cast<size_t>(i)] = decibelsToGain(valueAfter(ParameterId::input_gain, i));
    }
}

// Voices from count on keep the values they had in the scratch array. All angles are worked out
// there first, so the shared buffer is claimed only for one plain copy.
void VelmoraFX::publishVoicePositions(int count)
{
    for (int v = 0; v < count && v < voiceCount; ++v)
    {
        const auto spherical = voices[static_cast<size_t>(v)]->getPosition().toSpherical();
        writerScratch[static_cast<size_t>(3 * v)] = spherical.radius;
        writerScratch[static_cast<size_t>(3 * v + 1)] = spherical.azimuth;
        writerScratch[static_cast<size_t>(3 * v + 2)] = spherical.elevation;
    }
    // Bit 0 names the writer's buffer, bit 1 says it is being written and bit 2 that it holds
    // unread positions. From state 0 the writer goes to 2, fills buffer 0 and stores 4; the reader
    // swaps that to 1 and reads buffer 0, while the next write goes to buffer 1. Publishing twice
    // without a read overwrites the same buffer, so the reader gets the newest positions.
    uint32_t state = snapshotState.load(std::memory_order_relaxed);
    while (
        !snapshotState.compare_exchange_weak(state, state | 2u, std::memory_order_acquire, std::memory_order_relaxed))
    {
    }
    const uint32_t buffer = state & 1u;
    snapshotBuffers[buffer] = writerScratch;
    snapshotState.store(buffer | 4u, std::memory_order_release);
}

// The result points to one shared copy that the next call overwrites. The lock covers only the
// copying, so a caller must be done with it before anyone calls again.
const VelmoraFX::VoicePositions* VelmoraFX::copyVoicePositions()
{
    const std::lock_guard<std::mutex> lock(readerMutex);
    uint32_t state = snapshotState.load(std::memory_order_acquire);
    uint32_t buffer = 0;
    if ((state & 4u) != 0)
    {
        // Hands the writer the other buffer; waits while the writer is copying (bit 1).
        uint32_t expected = state & ~2u;
        // The expected value has bit 1 clear, so the swap cannot succeed during a write. Success
        // flips bit 0 and drops the unread mark in one step, after which the writer no longer
        // touches the buffer taken.
        while (!snapshotState.compare_exchange_weak(expected, (~expected) & 1u, std::memory_order_acq_rel,
                                                    std::memory_order_acquire))
            expected &= ~2u;
        buffer = expected & 1u;
    }
    else
    {
        // Nothing new was published, so this is the buffer the writer does not own: the one read
        // last time, or its initial contents before any publication.
        buffer = (~state) & 1u;
    }
    readerCopy = snapshotBuffers[buffer];
    return &readerCopy;
}
} // namespace bv::velmora::audio
