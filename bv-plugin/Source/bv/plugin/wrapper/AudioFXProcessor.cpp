/*
 * Renders audio through two ProcessUnits so that a change of format or bypass can crossfade from
 * one to the other. Setters publish the wanted state in one atomic word, selection, and then raise
 * formatRequests; the audio side compares that count with formatsApplied and starts a fade when
 * the word has changed. prepare() comes first and sizes the buffers. Each block then goes through
 * pushInput(), render() and finishBlock(): the input moves from workingBuffer to dryBuffer, the
 * units render, and their mix lands in workingBuffer. Format writers take the configuration lock,
 * while setBypassed() works without it.
 */
#include "bv/plugin/wrapper/AudioFXProcessor.h"

#include "bv/plugin/audio/StreamLimits.h"
#include "bv/plugin/audio/render/RenderFormatTables.h"
#include "bv/plugin/audio/render/binaural/HrtfTables.h"
#include "bv/plugin/audio/render/binaural/HrtfUtility.h"
#include "bv/plugin/wrapper/ProcessUnit.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace bv::plugin::wrapper
{
namespace
{
using audio::render::getRenderFormatChannelCount;

// The selection word: the input format in bits 0-7, the output format in bits 8-15, the bypass flag
// in bit 16.
constexpr uint64_t inputBits = 0xffu;
// These masks are also the write masks of replaceFormatBitsLocked, so they must match the shifts
// in pack and unpack.
constexpr uint64_t outputBits = 0xff00u;
constexpr uint64_t formatBits = inputBits | outputBits;
constexpr uint64_t bypassBit = 1ull << 16;
// The impulse-response set of the database table that the library embeds.
constexpr int64_t builtInHrtfSet = 4;

int64_t channelsWithLfe(audio::render::RenderFormat format)
{
    return getRenderFormatChannelCount(format, false);
}
} // namespace

// Both units start with the formats packed into selection, and the applied and requested words
// start equal to it, so the first block has no fade to make. The format map and the smoother list
// are kept as pointers and must outlive the processor. The list may still be empty here: the gain
// is looked up at each use.
AudioFXProcessor::AudioFXProcessor(const audio::render::SupportedFormatMap* supportedFormats_,
                                   const SmootherList* smoothers_, int gainParameterIndex_)
    : hrtfUtility(std::make_shared<audio::render::HrtfUtility>(builtInHrtfSet, &audio::render::HrtfTables::embedded())),
      selection(pack(FormatSelection{RenderFormat::StereoVBAP, RenderFormat::StereoVBAP, false})),
      lastAppliedSelection(selection.load()), requestedSelection(selection.load()),
      gainParameterIndex(gainParameterIndex_), supportedFormats(supportedFormats_), smoothers(smoothers_)
{
    assert(supportedFormats != nullptr && smoothers != nullptr);
    currentUnit = std::make_unique<ProcessUnit>(this, hrtfUtility);
    nextUnit = std::make_unique<ProcessUnit>(this, hrtfUtility);
    for (ProcessUnit* unit : {currentUnit.get(), nextUnit.get()})
    {
        unit->setInputFormat(RenderFormat::StereoVBAP);
        unit->setOutputFormat(RenderFormat::StereoVBAP);
    }
}

// Defined here, where ProcessUnit is a complete type, which deleting the units through unique_ptr
// needs.
AudioFXProcessor::~AudioFXProcessor() = default;

// Takes ownership of both units and destroys the old ones. Neither may be null, as both are used
// at once. Only the formats are carried over; the sample rate, the block size and the bypass flag
// reach the new units with the next prepare().
void AudioFXProcessor::replaceUnits(std::unique_ptr<ProcessUnit> current, std::unique_ptr<ProcessUnit> next)
{
    currentUnit = std::move(current);
    nextUnit = std::move(next);
    for (ProcessUnit* unit : {currentUnit.get(), nextUnit.get()})
    {
        unit->setInputFormat(getInputFormat());
        unit->setOutputFormat(getOutputFormat());
    }
}

// Each format is cut to one byte so that it cannot spill into its neighbour's bits. Input code 3,
// output code 5 and bypass give 3 + 5 * 256 + 65536 = 66819, which is 0x10503; unpack reads the
// same three values back.
uint64_t AudioFXProcessor::pack(const FormatSelection& selection)
{
    return (static_cast<uint64_t>(static_cast<uint8_t>(selection.input))) |
           (static_cast<uint64_t>(static_cast<uint8_t>(selection.output)) << 8) | (selection.bypass ? bypassBit : 0);
}

FormatSelection AudioFXProcessor::unpack(uint64_t word)
{
    FormatSelection selection;
    selection.input = static_cast<RenderFormat>(word & 0xff);
    selection.output = static_cast<RenderFormat>((word >> 8) & 0xff);
    selection.bypass = (word & bypassBit) != 0;
    return selection;
}

// One load gives both formats and the bypass flag of the same moment, so a reader never sees the
// input of one change with the output of another.
FormatSelection AudioFXProcessor::getFormats() const
{
    return unpack(selection.load(std::memory_order_acquire));
}

FormatSelection AudioFXProcessor::getRequestedFormats() const
{
    FormatSelection requested = unpack(requestedSelection.load());
    // setBypassed() changes only selection, so the bypass bit stored with the request may be out
    // of date and the live one replaces it.
    requested.bypass = isBypassed();
    return requested;
}

// Turns a request into the formats that fit the present bus, without storing anything. Each side
// first takes the bus's named format where namedBy allows it, else the requested one, and
// chooseRenderFormats then settles the pair. The result depends on the channel counts, the bus
// formats and the host formats, so the same request can resolve differently after any of them
// changes. The bypass flag passes through as it came.
FormatSelection AudioFXProcessor::resolveLocked(const ConfigurationLock&, const FormatSelection& request) const
{
    const int64_t inputs = inputCount.load();
    const int64_t outputs = outputCount.load();
    const auto isAmbisonicFormat = [](const std::optional<RenderFormat>& format)
    { return format.has_value() && audio::render::isAmbisonic(*format); };
    // A bus that names its speakers is the format of its channels while it has that format's width,
    // unless a format of that width that no bus can name was asked for: a host carries such a
    // format on the layout of another.
    const auto namedBy = [this](const std::optional<RenderFormat>& bus, int64_t channels, RenderFormat asked)
    {
        const bool carried = channelsWithLfe(asked) == channels && !audio::render::arrivesOnABusOfItsOwn(asked);
        // A named bus format counts only while its width equals the bus's channel count and the
        // format is supported. Otherwise the name is ignored and the request decides.
        return bus.has_value() && !carried && channelsWithLfe(*bus) == channels &&
               audio::render::isSupportedFormat(*bus, *supportedFormats);
    };
    const std::optional<RenderFormat> busInputFormat = getBusFormat(false);
    const bool inputNamed = namedBy(busInputFormat, inputs, request.input);
    RenderFormat input = inputNamed ? *busInputFormat : request.input;
    // Mono is the input of a one-channel bus. On a wider one it is what a new instance (the default
    // preset) or an earlier mono bus leaves, not a choice among the bus's channels: rendering the
    // first channel alone would drop the others, so the bus's own width is taken.
    if (!inputNamed && input == RenderFormat::Mono && inputs > 1)
        input = audio::render::findFormatForChannelCount(inputs, *supportedFormats).value_or(RenderFormat::StereoVBAP);
    // A named output bus takes only its own format speaker by speaker: another one would put its
    // channels in the bus's other speakers. An ambisonic input still renders to ambisonics.
    const std::optional<RenderFormat> busOutputFormat = getBusFormat(true);
    const bool outputNamed = namedBy(busOutputFormat, outputs, request.output);
    const RenderFormat output = outputNamed ? *busOutputFormat : request.output;
    // The two flags tell the choice whether each side is known to be ambisonic, either because the
    // host format says so or because the bus itself is named that way. A request for ambisonics
    // alone does not set them.
    const auto [chosenInput, chosenOutput] = audio::render::chooseRenderFormats(
        input, output, inputs, outputs,
        isAmbisonicFormat(hostInputFormat) || (inputNamed && audio::render::isAmbisonic(input)),
        isAmbisonicFormat(hostOutputFormat) || (outputNamed && audio::render::isAmbisonic(output)), *supportedFormats);
    return {chosenInput, chosenOutput, request.bypass};
}

// Swaps the masked bits and leaves the others as they are at that moment. With mask 0xff00 and
// bits 0x0700, the word 0x10503 becomes 0x10703. The lock keeps format writers apart, but
// setBypassed() does not take it, so a plain store could undo a bypass change made in between. A
// failed exchange reloads expected, and the loop merges again. Returns the word as stored.
uint64_t AudioFXProcessor::replaceFormatBitsLocked(const ConfigurationLock&, uint64_t mask, uint64_t bits)
{
    uint64_t expected = selection.load(std::memory_order_acquire);
    uint64_t replaced = 0;
    do
        replaced = (expected & ~mask) | (bits & mask);
    while (!selection.compare_exchange_weak(expected, replaced, std::memory_order_acq_rel));
    return replaced;
}

void AudioFXProcessor::publishLocked(const ConfigurationLock& lock, const FormatSelection& resolved)
{
    // Only the format bits are replaced, so the bypass flag of the resolved selection is not
    // published. The count is raised after the word: a reader that sees the new count also sees
    // this word or a later one.
    replaceFormatBitsLocked(lock, formatBits, pack(resolved));
    formatRequests.fetch_add(1, std::memory_order_release);
}

void AudioFXProcessor::storeFormatLocked(const ConfigurationLock& lock, bool output, RenderFormat format)
{
    // Both formats are packed with the same value and the mask keeps the wanted side, which saves
    // a case for each side.
    const uint64_t mask = output ? outputBits : inputBits;
    const uint64_t bits = pack({format, format, false}) & mask;
    replaceFormatBitsLocked(lock, mask, bits);
    // Written to the units directly: no fade to come for it. A bypass change still waiting keeps its.
    lastAppliedSelection = (lastAppliedSelection & ~mask) | bits;
}

// Records what was asked for on one side, before it is fitted to the bus, so that prepare() can
// fit it again to a different bus.
void AudioFXProcessor::rememberRequestLocked(const ConfigurationLock&, bool output, RenderFormat format)
{
    FormatSelection requested = unpack(requestedSelection.load());
    (output ? requested.output : requested.input) = format;
    requestedSelection.store(pack(requested));
}

// Stores the request as it was made and publishes its resolved form. Keeping the two apart lets a
// format that the present bus cannot carry come back when prepare() meets a bus that can.
void AudioFXProcessor::requestLocked(const ConfigurationLock& lock, const FormatSelection& formats)
{
    requestedSelection.store(pack(formats));
    publishLocked(lock, resolveLocked(lock, formats));
}

void AudioFXProcessor::setFormats(const FormatSelection& formats)
{
    const ConfigurationLock lock = lockConfiguration();
    requestLocked(lock, formats);
}

void AudioFXProcessor::setBypassed(bool bypass)
{
    // Called by the processor on the audio thread every block: no lock, no allocation. Only the
    // bypass bit changes, by compare-and-swap of the whole word, so formats a writer publishes
    // meanwhile stay in it.
    uint64_t expected = selection.load(std::memory_order_acquire);
    do
    {
        // An unchanged flag returns without raising formatRequests, so the call in each block
        // costs one load and starts no comparison in pushInput().
        if (((expected & bypassBit) != 0) == bypass)
            return;
    } while (!selection.compare_exchange_weak(expected, bypass ? (expected | bypassBit) : (expected & ~bypassBit),
                                              std::memory_order_acq_rel));
    formatRequests.fetch_add(1, std::memory_order_release);
}

void AudioFXProcessor::setInputFormat(RenderFormat format, bool crossfade)
{
    setFormat(false, format, crossfade);
}

void AudioFXProcessor::setOutputFormat(RenderFormat format, bool crossfade)
{
    setFormat(true, format, crossfade);
}

// With a crossfade the change is only published, and pushInput() fades it in. Without one, the
// fitted format goes straight into selection and both units, and formatRequests is not raised.
void AudioFXProcessor::setFormat(bool output, RenderFormat format, bool crossfade)
{
    const ConfigurationLock lock = lockConfiguration();
    FormatSelection formats = getFormats();
    RenderFormat& side = output ? formats.output : formats.input;
    if (crossfade)
    {
        // The comparison is with the current resolved format, not with the last request.
        if (side == format)
            return;
        side = format;
        // The resolved format is what the units get and what the current field shows.
        requestLocked(lock, formats);
        return;
    }
    rememberRequestLocked(lock, output, format);
    side = format;
    const FormatSelection resolved = resolveLocked(lock, formats);
    // Only the side that was asked for is taken from the resolved pair; the other side's format
    // stays as it is.
    const RenderFormat fitted = output ? resolved.output : resolved.input;
    storeFormatLocked(lock, output, fitted);
    for (ProcessUnit* unit : {currentUnit.get(), nextUnit.get()})
    {
        if (output)
            unit->setOutputFormat(fitted);
        else
            unit->setInputFormat(fitted);
    }
}

// Only stores the format. It takes effect the next time formats are resolved, by a later request
// or by prepare().
void AudioFXProcessor::setHostFormat(bool output, std::optional<RenderFormat> format)
{
    const ConfigurationLock lock = lockConfiguration();
    (output ? hostOutputFormat : hostInputFormat) = format;
}

void AudioFXProcessor::setBusFormats(std::optional<RenderFormat> input, std::optional<RenderFormat> output)
{
    const ConfigurationLock lock = lockConfiguration();
    // Written under the lock, so that a resolution under it sees both of one arrangement.
    const auto code = [](const std::optional<RenderFormat>& format) { return format ? static_cast<int>(*format) : -1; };
    // An absent format is stored as -1, which lets an optional format live in a single atomic that
    // getBusFormat() reads without the lock. A reader that does not hold the lock may see the two
    // sides of different arrangements.
    busInputCode.store(code(input));
    busOutputCode.store(code(output));
}

std::optional<AudioFXProcessor::RenderFormat> AudioFXProcessor::getBusFormat(bool output) const
{
    const int code = (output ? busOutputCode : busInputCode).load();
    return code < 0 ? std::nullopt : std::optional<RenderFormat>(static_cast<RenderFormat>(code));
}

// A trial run: resolves as a fading request would, but neither stores the request nor publishes
// the result.
AudioFXProcessor::RenderFormat AudioFXProcessor::getFormatRenderedFor(bool output, RenderFormat asked) const
{
    const ConfigurationLock lock = lockConfiguration();
    // As the fading setters ask: the current pair with that side replaced.
    FormatSelection formats = getFormats();
    (output ? formats.output : formats.input) = asked;
    const FormatSelection resolved = resolveLocked(lock, formats);
    return output ? resolved.output : resolved.input;
}

std::optional<AudioFXProcessor::RenderFormat> AudioFXProcessor::getHostFormat(bool output) const
{
    const ConfigurationLock lock = lockConfiguration();
    return output ? hostOutputFormat : hostInputFormat;
}

// With a unit given, only that unit changes, bypass included, and no lock is taken; pushInput()
// uses this on the unit about to fade in. With null, both units and the selection take the formats
// as given, without fitting them to the bus and without raising formatRequests, so no fade
// follows.
void AudioFXProcessor::applyFormats(ProcessUnit* unit, const FormatSelection& formats)
{
    if (unit != nullptr)
    {
        unit->setInputFormat(formats.input);
        unit->setOutputFormat(formats.output);
        unit->setBypass(formats.bypass);
        return;
    }
    const ConfigurationLock lock = lockConfiguration();
    for (ProcessUnit* each : {currentUnit.get(), nextUnit.get()})
    {
        each->setInputFormat(formats.input);
        each->setOutputFormat(formats.output);
    }
    // The bypass bit stays the audio thread's, and the units' flags stay, as does a bypass change
    // still waiting for its fade.
    replaceFormatBitsLocked(lock, formatBits, pack(formats));
    lastAppliedSelection = (pack(formats) & formatBits) | (lastAppliedSelection & bypassBit);
}

void AudioFXProcessor::prepareAhead(int64_t sampleRate_, int64_t blockSize)
{
    if (audio::isSizableStream(sampleRate_, blockSize))
        hrtfUtility->prepareAhead(sampleRate_, blockSize);
}

// Sizes everything for blocks of up to blockSize samples, resets the meters and puts both units
// into the same state. Returns false and changes nothing when the rate or block size is unusable.
// The channel counts are stored before the formats are resolved, because resolveLocked reads them.
bool AudioFXProcessor::prepare(int64_t sampleRate_, int64_t blockSize, int64_t inputCount_, int64_t outputCount_,
                               std::optional<int64_t> sourceCount)
{
    // Unusable values size nothing: the effect stays as it was prepared before.
    if (!audio::isSizableStream(sampleRate_, blockSize))
        return false;
    // One configuration at a time: the bus it sets and the formats fitted to it stay together.
    const ConfigurationLock lock = lockConfiguration();
    preparedBlockSize = blockSize;
    currentBlockLength = previousBlockLength = blockSize;
    sampleRate = sampleRate_;
    inputCount = inputCount_;
    outputCount = outputCount_;

    const auto rate = ::bv::audio::buffers::PositiveValue(sampleRate_);
    const auto length = ::bv::audio::buffers::PositiveValue(blockSize);
    // The working buffer carries the input in and the output out, so it needs the larger of the
    // two channel counts; the dry buffer holds input alone.
    workingBuffer.resize(rate, static_cast<size_t>(std::max(inputCount_, outputCount_)), length);
    dryBuffer.resize(rate, static_cast<size_t>(std::max<int64_t>(inputCount_, 0)), length);

    const auto rampLength = static_cast<int64_t>(std::ceil(static_cast<double>(sampleRate_) * crossfadeSeconds));
    ramp.rebuild(blockSize, blockSize + rampLength);

    hrtfUtility->prepare(sampleRate_);
    gainRamp.assign(static_cast<size_t>(std::max<int64_t>(blockSize, 0)), 1.0);

    for (auto* meters : {&inputMeters, &outputMeters})
        for (MeterCell& cell : *meters)
        {
            cell.peak.store(0.0);
            cell.clipped.store(false);
        }

    // Both units are prepared even though one is idle, since a fade swaps their roles and needs
    // the other ready at once.
    currentUnit->prepare(sampleRate_, blockSize, inputCount_, outputCount_, sourceCount);
    nextUnit->prepare(sampleRate_, blockSize, inputCount_, outputCount_, sourceCount);

    // A selection still waiting is not faded in: both units take it at once, bypass included.
    const int64_t requests = formatRequests.load(std::memory_order_acquire);
    // The formats asked for, fitted to this bus: the bus may have changed since they were asked for.
    // The bypass bit is the one the word holds as the formats go in.
    formatsApplied = requests;
    lastAppliedSelection = replaceFormatBitsLocked(lock, formatBits, pack(resolveLocked(lock, getRequestedFormats())));
    // Unpacked from the word that was actually stored, so the units and lastAppliedSelection agree
    // even when the bypass bit changed while the formats went in.
    const FormatSelection current = unpack(lastAppliedSelection);
    for (ProcessUnit* unit : {currentUnit.get(), nextUnit.get()})
    {
        unit->setInputFormat(current.input);
        unit->setOutputFormat(current.output);
        unit->setBypass(current.bypass);
    }
    return true;
}

int64_t AudioFXProcessor::getCurrentBlockLength() const
{
    return currentBlockLength < 0 ? preparedBlockSize.load() : currentBlockLength;
}

void AudioFXProcessor::handleClipResets()
{
    // Requests are counted, not flagged: three requests since the last block lead to one clearing,
    // and one that arrives after this load is seen at the next block. As this runs before the
    // levels are measured, a block that clips sets its flag again.
    const int64_t inputRequests = inputClipResetRequests.load();
    if (inputRequests > inputClipResetsHandled)
    {
        clearClipFlags(false);
        inputClipResetsHandled = inputRequests;
    }
    const int64_t outputRequests = outputClipResetRequests.load();
    if (outputRequests > outputClipResetsHandled)
    {
        clearClipFlags(true);
        outputClipResetsHandled = outputRequests;
    }
}

void AudioFXProcessor::pushInput()
{
    handleClipResets();

    // The count is read before the word, the reverse of the writers' order, so the word is at
    // least as new as the count. A newer change merely leads to one more comparison at a later
    // block. While a fade runs nothing is taken, and changes made meanwhile merge into the next
    // fade.
    const int64_t requests = formatRequests.load(std::memory_order_acquire);
    if (formatsApplied < requests && ramp.isFinished())
    {
        const uint64_t word = selection.load(std::memory_order_acquire);
        // Requests that merged into the state already applied need no fade of their own.
        if (word != lastAppliedSelection)
        {
            // The idle unit takes the new state and the current one keeps the old; renderUnits()
            // swaps them once the ramp asks for it.
            applyFormats(nextUnit.get(), unpack(word));
            ramp.restart();
            lastAppliedSelection = word;
        }
        formatsApplied = requests;
    }

    const int64_t n = getCurrentBlockLength();
    ::bv::audio::buffers::AudioBufferView(dryBuffer, 0, n).clear();
    // Takes the wider input of the two units, so that during a fade both find their channels.
    // Channels not copied stay silent from the clearing above.
    const auto channels =
        std::min<int64_t>(getLargestUnitInputChannelCount(), static_cast<int64_t>(dryBuffer.getChannelCount()));
    for (int64_t c = 0; c < channels && c < static_cast<int64_t>(workingBuffer.getChannelCount()); ++c)
    {
        const double* source = workingBuffer.getReadPointer(static_cast<size_t>(c));
        std::copy(source, source + n, dryBuffer.getWritePointer(static_cast<size_t>(c)));
    }
    measureLevels(false);
    // Cleared once the input is saved, because renderUnits() writes only the channels of the
    // output format and the others would still hold input.
    clearWorkingBuffer();
}

void AudioFXProcessor::render()
{
    currentUnit->clear();
    // The idle unit is cleared only while a fade runs, since only then is it rendered.
    if (!ramp.isFinished())
        nextUnit->clear();
    renderUnits();
}

void AudioFXProcessor::renderUnit(ProcessUnit& unit)
{
    unit.process();
}

double AudioFXProcessor::decibelsToGain(double decibels)
{
    // At -120 dB and below the gain is exactly 0 instead of a tiny remainder. Above that, 20 dB is
    // a factor of 10 and -20 dB a factor of 0.1.
    return decibels <= -120.0 ? 0.0 : std::pow(10.0, decibels / 20.0);
}

void AudioFXProcessor::computeGainRamp(int64_t count)
{
    count = std::min<int64_t>(count, static_cast<int64_t>(gainRamp.size()));
    for (int64_t j = 0; j < count; ++j)
    {
        // Reads the smoother j samples ahead without advancing it, so computing the ramp leaves
        // the smoother's state alone.
        const double decibels = getGainAfter(j);
        gainRamp[static_cast<size_t>(j)] = decibelsToGain(decibels);
    }
}

// Renders the current unit, mixes in the other while a fade runs, and applies the output gain to
// what is not bypassed. The first count samples are the fade and the rest of the block comes from
// the current unit alone. With n = 512 and 200 samples of ramp left, samples 0 to 199 are mixed
// and 200 to 511 copied. Without a fade the copy must cover the whole block, which relies on
// remaining() being 0 then.
void AudioFXProcessor::renderUnits()
{
    const int64_t n = getCurrentBlockLength();
    const bool currentBypassed = currentUnit->isBypassed();
    const bool nextBypassed = nextUnit->isBypassed();
    const int64_t count = std::min(n, ramp.remaining());
    // When one unit is bypassed and the other is not, the gain must go into the active unit before
    // the mix, or it would also change the bypassed signal. When the flags agree, one pass over
    // the mixed output does. The idle unit keeps its flag after a fade, so the first way can stay
    // in use without a fade running.
    const bool flagsDiffer = currentBypassed != nextBypassed;
    bool gainComputed = false;
    const auto gainFor = [&](ProcessUnit& unit, bool unitBypassed)
    {
        if (flagsDiffer && !unitBypassed)
        {
            if (!gainComputed)
            {
                computeGainRamp(n);
                gainComputed = true;
            }
            unit.applyGainRamp(gainRamp);
        }
    };

    renderUnit(*currentUnit);
    gainFor(*currentUnit, currentBypassed);

    if (!ramp.isFinished())
    {
        renderUnit(*nextUnit);
        gainFor(*nextUnit, nextBypassed);
        // The swap happens after both units have rendered, so from here on currentUnit is the
        // incoming one and nextUnit the outgoing one, in this block and the later blocks of the
        // fade. The fade curves below rely on these roles.
        if (ramp.shouldSwapUnits())
        {
            std::swap(currentUnit, nextUnit);
            ramp.clearSwapUnits();
        }
        // Taken before the advance, as the fade curves of this block start at the old position.
        const int64_t position = ramp.getPosition();
        ramp.advance(count);
        // The wider of the two outputs, so a channel that only one format has is faded as well
        // instead of being cut off.
        const int64_t channels = std::min<int64_t>(
            std::max(channelsWithLfe(currentUnit->getOutputFormat()), channelsWithLfe(nextUnit->getOutputFormat())),
            static_cast<int64_t>(workingBuffer.getChannelCount()));
        const double* fadeIn = ramp.fadeInAt(position);
        const double* fadeOut = ramp.fadeOutAt(position);
        for (int64_t c = 0; c < channels; ++c)
        {
            double* out = workingBuffer.getWritePointer(static_cast<size_t>(c));
            const double* incoming = currentUnit->getChannel(c);
            const double* outgoing = nextUnit->getChannel(c);
            for (int64_t j = 0; j < count; ++j)
                out[j] = fadeIn[j] * incoming[j] + fadeOut[j] * outgoing[j];
        }
    }

    if (count < n)
    {
        const int64_t channels = std::min<int64_t>(channelsWithLfe(currentUnit->getOutputFormat()),
                                                   static_cast<int64_t>(workingBuffer.getChannelCount()));
        for (int64_t c = 0; c < channels; ++c)
        {
            const double* source = currentUnit->getChannel(c);
            std::copy(source + count, source + n, workingBuffer.getWritePointer(static_cast<size_t>(c)) + count);
        }
    }

    // Reached with the gain not yet applied to any unit. When both units are bypassed, no gain is
    // applied at all.
    if (!flagsDiffer && !currentBypassed)
    {
        if (!gainComputed)
            computeGainRamp(n);
        const int64_t channels = std::min<int64_t>(channelsWithLfe(currentUnit->getOutputFormat()),
                                                   static_cast<int64_t>(workingBuffer.getChannelCount()));
        for (int64_t c = 0; c < channels; ++c)
        {
            double* out = workingBuffer.getWritePointer(static_cast<size_t>(c));
            for (int64_t j = 0; j < n; ++j)
                out[j] *= gainRamp[static_cast<size_t>(j)];
        }
    }
}

// Runs after render(), so the output meters show the signal with fade and gain applied.
void AudioFXProcessor::finishBlock()
{
    measureLevels(true);
    previousBlockLength = currentBlockLength;
}

void AudioFXProcessor::measureLevels(bool output)
{
    const RenderFormat format = output ? getOutputFormat() : getInputFormat();
    const ::bv::audio::buffers::AudioBuffer& buffer = output ? workingBuffer : dryBuffer;
    auto& meters = output ? outputMeters : inputMeters;
    const int64_t n = getCurrentBlockLength();
    // Limited by the format, the buffer and the number of meter cells, whichever is smallest, so
    // no loop below reads a channel that does not exist.
    const int64_t channels =
        std::min<int64_t>({channelsWithLfe(format), static_cast<int64_t>(buffer.getChannelCount()), meterCellCount});
    const bool filmOrder = getMeterOrder() == 1;
    for (int64_t c = 0; c < channels; ++c)
    {
        const double* samples = buffer.getReadPointer(static_cast<size_t>(c));
        double peak = 0.0;
        for (int64_t j = 0; j < n; ++j)
            peak = std::max(peak, std::abs(samples[j]));
        // The cell is chosen by the channel's place in the meter order, not by its index in the
        // buffer. A slot outside the cells is skipped.
        const auto cell = static_cast<int64_t>(audio::render::getMeterSlot(format, static_cast<size_t>(c), filmOrder));
        if (cell < 0 || cell >= meterCellCount)
            continue;
        MeterCell& meter = meters[static_cast<size_t>(cell)];
        meter.peak.store(peak, std::memory_order_relaxed);
        // A peak of exactly 1.0 does not count as clipping. The flag stays set through later,
        // quieter blocks until a reset or prepare() clears it, whereas the peak is replaced with
        // each block.
        if (peak > 1.0)
            meter.clipped.store(true, std::memory_order_relaxed);
    }
}

int64_t AudioFXProcessor::getInputChannelCountOfFormat() const
{
    return channelsWithLfe(getInputFormat());
}

int64_t AudioFXProcessor::getOutputChannelCountOfFormat() const
{
    return channelsWithLfe(getOutputFormat());
}

// Looks at the units and not at selection, because during a fade the outgoing unit may still use
// the wider old input format.
int64_t AudioFXProcessor::getLargestUnitInputChannelCount() const
{
    return std::max(channelsWithLfe(currentUnit->getInputFormat()), channelsWithLfe(nextUnit->getInputFormat()));
}

::bv::audio::buffers::AudioBufferView AudioFXProcessor::getWorkingBuffer()
{
    return ::bv::audio::buffers::AudioBufferView(workingBuffer, 0, getCurrentBlockLength());
}

::bv::audio::buffers::AudioBufferView AudioFXProcessor::getDryBuffer()
{
    return ::bv::audio::buffers::AudioBufferView(dryBuffer, 0, getCurrentBlockLength());
}

void AudioFXProcessor::clearWorkingBuffer()
{
    getWorkingBuffer().clear();
}

double AudioFXProcessor::getPeak(bool output, int channel) const
{
    // A channel number outside the meter cells reads as silence instead of indexing past the
    // array.
    if (channel < 0 || channel >= meterCellCount)
        return 0.0;
    return (output ? outputMeters : inputMeters)[static_cast<size_t>(channel)].peak.load(std::memory_order_relaxed);
}

bool AudioFXProcessor::isClipped(bool output, int channel) const
{
    if (channel < 0 || channel >= meterCellCount)
        return false;
    return (output ? outputMeters : inputMeters)[static_cast<size_t>(channel)].clipped.load(std::memory_order_relaxed);
}

// Only raises a count; the flags themselves are cleared by handleClipResets() at the next
// pushInput().
void AudioFXProcessor::requestClipReset(bool output)
{
    (output ? outputClipResetRequests : inputClipResetRequests).fetch_add(1);
}

void AudioFXProcessor::clearClipFlags(bool output)
{
    for (MeterCell& cell : output ? outputMeters : inputMeters)
        cell.clipped.store(false, std::memory_order_relaxed);
}

bool AudioFXProcessor::isFullyBypassed() const
{
    // During a fade both units are heard, so both must be bypassed; otherwise the idle unit's flag
    // does not matter.
    return currentUnit->isBypassed() && (ramp.isFinished() || nextUnit->isBypassed());
}

// The value in decibels at which the gain settles, regardless of a ramp in progress. An index out
// of range or an empty entry in the list gives 0 dB, as in getGainAfter().
double AudioFXProcessor::getGainTarget() const
{
    if (gainParameterIndex < 0 || static_cast<size_t>(gainParameterIndex) >= smoothers->size() ||
        !(*smoothers)[static_cast<size_t>(gainParameterIndex)])
        return 0.0;
    return (*smoothers)[static_cast<size_t>(gainParameterIndex)]->getTarget();
}

double AudioFXProcessor::getGainAfter(int64_t samples) const
{
    // Without a gain parameter (or before the smoothers exist) the output gain is 0 dB.
    if (gainParameterIndex < 0 || static_cast<size_t>(gainParameterIndex) >= smoothers->size() ||
        !(*smoothers)[static_cast<size_t>(gainParameterIndex)])
        return 0.0;
    return (*smoothers)[static_cast<size_t>(gainParameterIndex)]->getValueAfter(samples);
}
} // namespace bv::plugin::wrapper
