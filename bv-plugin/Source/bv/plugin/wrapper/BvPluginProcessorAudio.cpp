// The processor core on the audio path: prepare, block processing with the smooth bypass and the
// parameter smoothing, new bus layouts and Logic Pro's channel order.
#include "bv/plugin/wrapper/BvPluginProcessor.h"

#include "bv/core/Unreachable.h"
#include "bv/plugin/audio/StreamLimits.h"
#include "bv/plugin/audio/render/BufferCopy.h"
#include "bv/plugin/audio/render/RenderFormatTables.h"
#include "bv/plugin/parameter/BoolParameter.h"
#include "bv/plugin/parameter/Parameter.h"
#include "bv/plugin/parameter/ParameterRange.h"
#include "bv/plugin/smoothing/AzimuthSmoother.h"
#include "bv/plugin/wrapper/ProcessUnit.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace bv::plugin::wrapper
{
namespace
{
using audio::render::getRenderFormatChannelCount;
using audio::render::RenderFormat;
using ::bv::audio::buffers::AudioBuffer;
using ::bv::audio::buffers::AudioBufferView;

constexpr double pi = 3.141592653589793;
// Two angles this close are one: what the wrapping of a target by a whole turn leaves of rounding.
constexpr double sameAngleRadians = 1e-12;

// Logic Pro hands 5.1 and 7.1 buses over in its own channel order: before processing, channel i
// moves to table[i]; after processing, with the output table.
const std::vector<int64_t> sixChannelOrder{0, 1, 4, 5, 2, 3};
const std::vector<int64_t> eightChannelInputOrder{0, 1, 6, 7, 4, 5, 2, 3};
const std::vector<int64_t> eightChannelOutputOrder{0, 1, 6, 7, 2, 3, 4, 5};

int64_t steadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool usesLogicChannelOrder(Host host, int64_t outputs)
{
    return host == Host::LogicPro && (outputs == 6 || outputs == 8);
}

// The host's channel order of NHK 22.2 (buffer channel b travels on host channel table[b]) and its
// inverse, both as "channel i moves to table[i]".
const std::vector<int64_t> nhkToHost(audio::render::getHostChannels(RenderFormat::M22_2).begin(),
                                     audio::render::getHostChannels(RenderFormat::M22_2).end());
const std::vector<int64_t> nhkToBuffer = []
{
    std::vector<int64_t> inverse(nhkToHost.size());
    for (size_t channel = 0; channel < nhkToHost.size(); ++channel)
        inverse[static_cast<size_t>(nhkToHost[channel])] = static_cast<int64_t>(channel);
    return inverse;
}();
const auto nhkChannels = static_cast<int64_t>(nhkToHost.size());

// Moves channel i of the block to table[i] through the scratch buffer, for the first `channels`.
void moveChannels(const AudioBufferView& block, AudioBuffer& scratch, const std::vector<int64_t>& table,
                  size_t channels)
{
    AudioBuffer& samples = block.getBuffer();
    const auto range = block.getRange();
    const int64_t length = std::min(range.size(), scratch.getSampleCount());
    channels = std::min({channels, table.size(), samples.getChannelCount(), scratch.getChannelCount()});
    if (length <= 0)
        return;
    for (size_t channel = 0; channel < channels; ++channel)
    {
        const double* source = samples.getReadPointer(channel) + range.begin;
        std::copy(source, source + length, scratch.getWritePointer(channel));
    }
    for (size_t channel = 0; channel < channels; ++channel)
    {
        const auto destination = static_cast<size_t>(table[channel]);
        if (destination >= channels)
            continue;
        const double* source = scratch.getReadPointer(channel);
        std::copy(source, source + length, samples.getWritePointer(destination) + range.begin);
    }
}
} // namespace

void BvPluginProcessor::prepare(PositiveValue sampleRate, PositiveValue blockSize, int64_t numIn, int64_t numOut,
                                std::optional<int64_t> sourceCount)
{
    // A mono or missing output cannot be rendered to, and a rate or block size beyond the bounds
    // sizes nothing; process then leaves the audio as it is.
    const bool renderable = audio::isUsableStream(sampleRate.get(), blockSize.get()) && numOut >= 2;
    // The binaural set for a new rate, most of such a prepare, is made before the state lock is taken:
    // it reads nothing of the state, and a host asking for its state meanwhile need not wait for it.
    if (renderable)
        audioFx->prepareAhead(sampleRate.get(), blockSize.get());
    // A state is applied wholly before or after: never to smoothers half rebuilt, nor to formats
    // fitted to a bus half recorded.
    const StateLock lock = lockState();
    notReady.store(!renderable);
    if (notReady.load())
        return;

    numInputs.store(numIn);
    numOutputs.store(numOut);
    lastProcessTimeMs.store(steadyMilliseconds());

    if (usesLogicChannelOrder(host.load(), numOut))
        prepareHostChannelOrder(sampleRate, blockSize);
    else
    {
        hostOrderTables.clear();
        // Scratch for the host's order of NHK 22.2, on buses wide enough to carry it.
        if (std::max(numIn, numOut) >= nhkChannels)
            hostOrderBuffer = AudioBuffer(sampleRate, static_cast<size_t>(nhkChannels), blockSize);
    }

    // Fresh smoothers; after the first prepare in the memory of the last ones (a row's kind, and so
    // its smoother's type, never changes).
    const bool reuse = smoothers.size() == parameterInfos->size();
    if (!reuse)
        smoothers.clear();
    for (size_t index = 0; index < parameterInfos->size(); ++index)
    {
        const ParameterInfoCollection& row = (*parameterInfos)[index];
        if (row.range == nullptr)
            BV_UNREACHABLE("parameter table row without range");
        const auto mode = smoothing::SmootherMode::Continuous;
        if (row.range->kind == parameter::ParameterKind::Azimuth)
        {
            const smoothing::AzimuthSmoother fresh(mode, smoothingSeconds, sampleRate.get());
            if (reuse)
                *static_cast<smoothing::AzimuthSmoother*>(smoothers[index].get()) = fresh;
            else
                smoothers.push_back(std::make_unique<smoothing::AzimuthSmoother>(fresh));
        }
        else
        {
            const smoothing::ValueSmoother fresh(mode, smoothingSeconds, sampleRate.get());
            if (reuse)
                *smoothers[index] = fresh;
            else
                smoothers.push_back(std::make_unique<smoothing::ValueSmoother>(fresh));
        }
    }
    updateSmoothers(true);

    // An effect that could not size everything says why and renders what it could.
    audioFx->prepare(sampleRate.get(), blockSize.get(), numIn, numOut, sourceCount);
    addNotice(audioFx->takeNotice());
    lastBlockLength = blockSize.get();
    prepared.store(true);
}

bool BvPluginProcessor::makeResident()
{
    if (notReady.load() || !prepared.load())
        return false;
    const bool resident = audioFx->makeResident();
    addNotice(audioFx->takeNotice());
    return resident;
}

void BvPluginProcessor::process(const AudioBufferView& block)
{
    if (notReady.load() || !prepared.load())
        return;
    const auto range = block.getRange();
    const int64_t pieceLength = audioFx->getPreparedBlockSize();
    if (range.size() <= 0 || pieceLength <= 0)
        return;
    // A host may hand over more than it announced: rather than leave such a block unprocessed (and
    // the output silent or dry), it is processed in prepared-size pieces.
    for (int64_t offset = 0; offset < range.size(); offset += pieceLength)
        processPiece(
            AudioBufferView(block.getBuffer(), range.begin + offset, std::min(pieceLength, range.size() - offset)));
    // The transport test compares positions host block by host block, whatever the pieces were.
    lastBlockLength = range.size();
}

void BvPluginProcessor::processPiece(const AudioBufferView& piece)
{
    const int64_t n = piece.getLength();
    const Host currentHost = host.load();
    const int64_t inputs = numInputs.load();
    const int64_t outputs = numOutputs.load();

    if (smoothBypass != nullptr && smoothBypass->get())
    {
        audioFx->setBypassed(true);
    }
    else
    {
        audioFx->setBypassed(false);
        lastProcessTimeMs.store(steadyMilliseconds());
    }

    // AudioSuite renders offline in one go: once the first half second after prepare is over,
    // parameter changes jump instead of gliding.
    const bool immediate = currentHost == Host::ProToolsAudioSuite &&
                           steadyNanoseconds() - prepareTimeNs.load() >= audioSuiteImmediateAfterNs;
    updateSmoothers(immediate);

    audioFx->setBlockLength(n);
    const bool reorders = usesLogicChannelOrder(currentHost, outputs) && !hostOrderTables.empty();
    if (reorders && inputs == outputs)
        reorderHostChannels(piece, false);

    const auto formats = audioFx->getFormats();
    reorderFormatChannels(piece, formats.input, false);

    audioFx->clearWorkingBuffer();
    const AudioBufferView working = audioFx->getWorkingBuffer();
    audio::render::copyTo(piece, working, static_cast<size_t>(std::max<int64_t>(inputs, 0)));

    audioFx->pushInput();
    audioFx->render();
    audioFx->finishBlock();

    piece.clear();
    audio::render::copyTo(AudioBufferView(working.getBuffer(), 0, n), piece, static_cast<size_t>(outputs));

    if (reorders)
        reorderHostChannels(piece, true);
    reorderFormatChannels(piece, formats.output, true);

    for (const auto& smoother : smoothers)
        smoother->advance(n);
}

void BvPluginProcessor::updateSmoothers(bool immediate)
{
    for (const parameter::Parameter* parameter : parameters)
    {
        const auto index = static_cast<size_t>(parameter->getIndex());
        if (index >= smoothers.size())
            continue;
        double value = parameter->getConverter().toValue(parameter->getNormalisedValue());
        // The signal processing works in radians.
        if (parameter->isAngle())
            value = value * pi / 180.0;
        setSmootherTarget(index, value, immediate);
    }
}

void BvPluginProcessor::setSmootherTarget(size_t index, double value, bool immediate)
{
    if (index >= smoothers.size())
        return;
    smoothing::ValueSmoother& smoother = *smoothers[index];
    // Every block hands every target over again. An azimuth smoother keeps its target on the near
    // side of the circle (170 degrees to -170 becomes 190), so it would take the same angle for a new
    // one and restart its ramp each block, never arriving: the same angle is passed over.
    if (!immediate && index < parameterInfos->size() &&
        (*parameterInfos)[index].range->kind == parameter::ParameterKind::Azimuth &&
        std::abs(smoothing::wrapAngle(value) - smoothing::wrapAngle(smoother.getTarget())) < sameAngleRadians)
        return;
    smoother.setTarget(value, immediate);
}

bool BvPluginProcessor::isProcessing() const
{
    return steadyMilliseconds() - lastProcessTimeMs.load() < processingHoldMs;
}

void BvPluginProcessor::channelLayoutChanged(int64_t numIn, int64_t numOut, std::optional<RenderFormat> hostInput,
                                             std::optional<RenderFormat> hostOutput)
{
    const StateLock lock = lockState();
    const auto isAmbisonicFormat = [](const std::optional<RenderFormat>& format)
    { return format.has_value() && audio::render::isAmbisonic(*format); };
    const bool inputIsAmbisonic = isAmbisonicFormat(audioFx->getHostFormat(false));
    const bool outputIsAmbisonic = isAmbisonicFormat(audioFx->getHostFormat(true));

    const auto [input, output] = audio::render::chooseRenderFormats(
        hostInput.value_or(defaultRenderFormat), hostOutput.value_or(defaultRenderFormat), numIn, numOut,
        inputIsAmbisonic, outputIsAmbisonic, *supportedFormats);

    // Formats of the same width are not exchanged: the user's choice among them stays.
    if (getRenderFormatChannelCount(input, false) != getRenderFormatChannelCount(audioFx->getInputFormat(), false))
        audioFx->setInputFormat(input, false);
    if (getRenderFormatChannelCount(output, false) != getRenderFormatChannelCount(audioFx->getOutputFormat(), false))
        audioFx->setOutputFormat(output, false);
}

void BvPluginProcessor::prepareHostChannelOrder(int64_t sampleRate, int64_t blockSize)
{
    const int64_t outputs = numOutputs.load();
    hostOrderBuffer = AudioBuffer(PositiveValue(sampleRate), static_cast<size_t>(std::max<int64_t>(outputs, 0)),
                                  PositiveValue(blockSize));
    if (outputs == 6)
        hostOrderTables = {sixChannelOrder, sixChannelOrder};
    else
        hostOrderTables = {eightChannelInputOrder, eightChannelOutputOrder};
}

void BvPluginProcessor::reorderHostChannels(const AudioBufferView& block, bool toHost)
{
    if (hostOrderTables.size() != 2)
        return;
    moveChannels(block, hostOrderBuffer, hostOrderTables[toHost ? 1 : 0],
                 static_cast<size_t>(std::max<int64_t>(numOutputs.load(), 0)));
}

void BvPluginProcessor::reorderFormatChannels(const AudioBufferView& block, RenderFormat format, bool toHost)
{
    const int64_t busChannels = toHost ? numOutputs.load() : numInputs.load();
    if (format != RenderFormat::M22_2 || busChannels < nhkChannels || !hostOrderTables.empty())
        return;
    moveChannels(block, hostOrderBuffer, toHost ? nhkToHost : nhkToBuffer, static_cast<size_t>(nhkChannels));
}
} // namespace bv::plugin::wrapper
