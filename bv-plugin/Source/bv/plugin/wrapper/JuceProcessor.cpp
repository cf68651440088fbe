/*
 * Connects the plug-in's core to the audio framework: it negotiates bus layouts, moves blocks
 * between the host's float buffer and a double work buffer, and carries saved state both ways. The
 * core arrives through setProcessor, and the callbacks that need it check for null first.
 * prepareToPlay and numChannelsChanged both go through prepareCore, which sizes the work buffer,
 * records how bus channels map to format channels and prepares the core. processBlock then copies
 * in, processes in place and copies out through those maps. The layout and state rules are static
 * and take their inputs as arguments.
 */
#include "bv/plugin/wrapper/JuceProcessor.h"

#include "bv/audio/buffers/AudioBufferView.h"
#include "bv/core/io/SerializedNode.h"
#include "bv/plugin/audio/StreamLimits.h"
#include "bv/plugin/parameter/BoolParameter.h"
#include "bv/plugin/wrapper/AudioFXProcessor.h"
#include "bv/plugin/wrapper/BvPluginProcessor.h"
#include "bv/plugin/wrapper/FormatSelection.h"
#include "bv/plugin/wrapper/Preset.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace bv::plugin::wrapper
{
namespace
{
using audio::render::FormatType;
using audio::render::getRenderFormatChannelCount;
using audio::render::isAmbisonic;
using audio::render::RenderFormat;
using ChannelType = juce::AudioChannelSet::ChannelType;

// Set by the first AAX state request of the library, whichever instance makes it.
std::atomic<bool> aaxPlaceholderSent{false};

constexpr const char* pluginName = "Velmora";

// Every channel is a discrete one; the framework's own test counts high ambisonic channels too.
bool isDiscreteSet(const juce::AudioChannelSet& channelSet)
{
    // Named speakers and ambisonic channels have type values below discreteChannel0, so a single
    // one of them settles the answer.
    for (const ChannelType type : channelSet.getChannelTypes())
        if (type < juce::AudioChannelSet::discreteChannel0)
            return false;
    // An empty set also ends here and counts as discrete, since it has no channel that says
    // otherwise.
    return true;
}

bool isStereoSet(const juce::AudioChannelSet& channelSet)
{
    return channelSet == juce::AudioChannelSet::stereo();
}

const std::vector<RenderFormat>& formatsOf(const audio::render::SupportedFormatMap& formats, FormatType type)
{
    // A static empty list, so that a missing type can still be answered with a reference that
    // outlives the call.
    static const std::vector<RenderFormat> none;
    const auto found = formats.find(type);
    return found != formats.end() ? found->second : none;
}
} // namespace

// The base class needs its buses before any member of this class exists, which is why
// makeBusesProperties is static. The core is still null after construction.
JuceProcessor::JuceProcessor() : juce::AudioProcessor(makeBusesProperties()) {}

JuceProcessor::~JuceProcessor()
{
    work = {};
    processor.reset();
}

juce::AudioProcessor::BusesProperties JuceProcessor::makeBusesProperties()
{
    return BusesProperties()
        .withInput("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput("Output", juce::AudioChannelSet::stereo(), true);
}

juce::AudioProcessor::BusesProperties JuceProcessor::createBusesProperties() const
{
    return makeBusesProperties();
}

void JuceProcessor::setProcessor(std::unique_ptr<BvPluginProcessor> core)
{
    // Takes ownership and destroys a core held before. Nothing is prepared here, so the new core
    // waits for the next prepareToPlay or change of channels.
    processor = std::move(core);
}

const juce::String JuceProcessor::getName() const
{
    return pluginName;
}

// The work buffer and the channel maps stay as they are; the next prepare resizes or replaces
// them.
void JuceProcessor::releaseResources() {}

double JuceProcessor::getTailLengthSeconds() const
{
    // The tail is asked of the core each time, so it can change with the core's settings; without
    // a core there is none.
    return processor != nullptr ? processor->getTailSeconds() : 0.0;
}

bool JuceProcessor::acceptsMidi() const
{
    return false;
}

bool JuceProcessor::producesMidi() const
{
    return false;
}

juce::AudioProcessorParameter* JuceProcessor::getBypassParameter() const
{
    if (processor == nullptr)
        return nullptr;
    // These hosts bypass with a switch of their own; a second one would fight it.
    const Host host = processor->getHost();
    if (host == Host::AbletonLive || host == Host::BitwigStudio)
        return nullptr;
    return processor->getSmoothBypass();
}

juce::AudioProcessorEditor* JuceProcessor::createEditor()
{
    // Null has to go together with the false of hasEditor: a host that is told of an editor
    // expects to get one.
    return nullptr;
}

bool JuceProcessor::hasEditor() const
{
    return false;
}

int JuceProcessor::getNumPrograms()
{
    return 0;
}

int JuceProcessor::getCurrentProgram()
{
    return 0;
}

void JuceProcessor::setCurrentProgram(int) {}

const juce::String JuceProcessor::getProgramName(int)
{
    return {};
}

void JuceProcessor::changeProgramName(int, const juce::String&) {}

// Channel sets --------------------------------------------------------------------------------------

std::vector<ChannelType> JuceProcessor::channelTypesOf(RenderFormat format)
{
    using S = juce::AudioChannelSet;
    const auto L = S::left, R = S::right, C = S::centre, LFE = S::LFE, Ls = S::leftSurround, Rs = S::rightSurround,
               Cs = S::centreSurround, Lss = S::leftSurroundSide, Rss = S::rightSurroundSide, Lsr = S::leftSurroundRear,
               Rsr = S::rightSurroundRear, Lw = S::wideLeft, Rw = S::wideRight, Tfl = S::topFrontLeft,
               Tfr = S::topFrontRight, Tsl = S::topSideLeft, Tsr = S::topSideRight, Trl = S::topRearLeft,
               Trr = S::topRearRight;

    // Each list follows the format's speaker table, channel by channel.
    switch (format)
    {
    case RenderFormat::Mono:
        return {C};
    case RenderFormat::Stereo:
    case RenderFormat::StereoVBAP:
    case RenderFormat::XY:
    case RenderFormat::MS:
    case RenderFormat::Blumlein:
    case RenderFormat::Binaural:
        return {L, R};
    case RenderFormat::M5_0:
        return {L, R, C, Ls, Rs};
    case RenderFormat::M5_1:
        return {L, R, C, LFE, Ls, Rs};
    // The seven- and nine-speaker beds use the side and rear surround pairs, the five-speaker ones
    // the plain surround pair. The framework treats these as different speakers, so a swapped pair
    // would make toAudioChannelSet build a set that no longer equals the host's layout.
    case RenderFormat::M7_0:
        return {L, R, C, Lss, Rss, Lsr, Rsr};
    case RenderFormat::M7_1:
        return {L, R, C, LFE, Lss, Rss, Lsr, Rsr};
    case RenderFormat::M7_0_2:
        return {L, R, C, Lss, Rss, Lsr, Rsr, Tsl, Tsr};
    case RenderFormat::M7_1_2:
        return {L, R, C, LFE, Lss, Rss, Lsr, Rsr, Tsl, Tsr};
    case RenderFormat::M7_1_4:
        return {L, R, C, LFE, Lss, Rss, Lsr, Rsr, Tfl, Tfr, Trl, Trr};
    case RenderFormat::M9_0:
        return {L, R, C, Lw, Rw, Lss, Rss, Lsr, Rsr};
    case RenderFormat::M9_1:
        return {L, R, C, LFE, Lw, Rw, Lss, Rss, Lsr, Rsr};
    case RenderFormat::M9_1_4:
        return {L, R, C, LFE, Lw, Rw, Lss, Rss, Lsr, Rsr, Tfl, Tfr, Trl, Trr};
    case RenderFormat::M9_1_6:
        return {L, R, C, LFE, Lw, Rw, Lss, Rss, Lsr, Rsr, Tfl, Tfr, Tsl, Tsr, Trl, Trr};
    case RenderFormat::LCR:
        return {L, R, C};
    case RenderFormat::LCRS:
        return {L, R, C, Cs};
    case RenderFormat::Quad:
        return {L, R, Ls, Rs};
    case RenderFormat::M5_1_2:
        return {L, R, C, LFE, Ls, Rs, Tsl, Tsr};
    case RenderFormat::M5_0_4:
        return {L, R, C, Ls, Rs, Tfl, Tfr, Trl, Trr};
    case RenderFormat::M5_1_4:
        return {L, R, C, LFE, Ls, Rs, Tfl, Tfr, Trl, Trr};
    case RenderFormat::M7_0_4:
        return {L, R, C, Lss, Rss, Lsr, Rsr, Tfl, Tfr, Trl, Trr};
    case RenderFormat::M7_1_6:
        return {L, R, C, LFE, Lss, Rss, Lsr, Rsr, Tfl, Tfr, Tsl, Tsr, Trl, Trr};
    // These formats have no speaker list. toAudioChannelSet gives them a discrete or ambisonic set
    // directly, and formatChannelsOfBus takes the empty list as a sign to keep every channel at
    // its index.
    case RenderFormat::M11_1:
    case RenderFormat::M12_0:
    case RenderFormat::M13_1:
    case RenderFormat::M22_2:
    case RenderFormat::AmbisonicsFirstOrder:
    case RenderFormat::AmbisonicsSecondOrder:
    case RenderFormat::AmbisonicsThirdOrder:
    case RenderFormat::AmbisonicsFourthOrder:
    case RenderFormat::AmbisonicsFifthOrder:
    case RenderFormat::AmbisonicsSixthOrder:
    case RenderFormat::M4_0:
    case RenderFormat::M5_0_2:
    case RenderFormat::M7_0_6:
    case RenderFormat::M9_0_8:
    case RenderFormat::M9_1_8:
    case RenderFormat::M11_1_8:
        break;
    }
    return {};
}

juce::AudioChannelSet JuceProcessor::toAudioChannelSet(RenderFormat format)
{
    using S = juce::AudioChannelSet;
    // Several formats may give the same set, so this mapping cannot be reversed without a choice;
    // toRenderFormat makes that choice. The cases here are the shared, discrete and ambisonic
    // sets, and all other formats are built from their speaker lists below.
    switch (format)
    {
    case RenderFormat::Mono:
        return S::mono();
    case RenderFormat::Stereo:
    case RenderFormat::StereoVBAP:
    case RenderFormat::XY:
    case RenderFormat::MS:
    case RenderFormat::Blumlein:
    case RenderFormat::Binaural:
        return S::stereo();
    case RenderFormat::M11_1:
    case RenderFormat::M12_0:
        return S::discreteChannels(12);
    case RenderFormat::M13_1:
        return S::discreteChannels(14);
    case RenderFormat::M22_2:
        return S::discreteChannels(24);
    // An ambisonic order n has (n + 1) squared channels, so first order gives 4 and fifth order
    // 36.
    case RenderFormat::AmbisonicsFirstOrder:
        return S::ambisonic(1);
    case RenderFormat::AmbisonicsSecondOrder:
        return S::ambisonic(2);
    case RenderFormat::AmbisonicsThirdOrder:
        return S::ambisonic(3);
    case RenderFormat::AmbisonicsFourthOrder:
        return S::ambisonic(4);
    case RenderFormat::AmbisonicsFifthOrder:
        return S::ambisonic(5);
    // Sixth order has 7 x 7 = 49 channels and is carried as discrete ones. A search limited to
    // named sets therefore does not find it, unlike the lower orders.
    case RenderFormat::AmbisonicsSixthOrder:
        return S::discreteChannels(49);
    case RenderFormat::M4_0:
        return S::discreteChannels(4);
    case RenderFormat::M5_0_2:
        return S::discreteChannels(7);
    case RenderFormat::M7_0_6:
        return S::discreteChannels(13);
    case RenderFormat::M9_0_8:
        return S::discreteChannels(17);
    case RenderFormat::M9_1_8:
        return S::discreteChannels(18);
    case RenderFormat::M11_1_8:
        return S::discreteChannels(20);
    default:
        break;
    }
    const std::vector<ChannelType> types = channelTypesOf(format);
    if (types.empty())
        return {};
    // The set remembers which speakers are present but not the order of the list; its channels
    // follow the framework's numbering of speaker types. formatChannelsOfBus restores the link
    // between the two orders.
    return juce::AudioChannelSet::channelSetWithChannels(juce::Array<ChannelType>(types.data(), int(types.size())));
}

std::vector<int> JuceProcessor::formatChannelsOfBus(RenderFormat format, const juce::AudioChannelSet& bus)
{
    // Starts as the identity, entry i holding i, which is the answer whenever the speakers cannot
    // be matched.
    std::vector<int> order(static_cast<size_t>(std::max(bus.size(), 0)));
    for (size_t channel = 0; channel < order.size(); ++channel)
        order[channel] = static_cast<int>(channel);
    const std::vector<ChannelType> types = channelTypesOf(format);
    // The set must be exactly the format's own. Otherwise a speaker could be absent from the bus,
    // its index would be -1, and the write below would land outside the vector.
    if (types.empty() || toAudioChannelSet(format) != bus)
        return order;
    // Indexed by bus channel, holding the format channel. For M7_1_4 the framework puts the rear
    // pair after the top speakers, so bus channel 6 is the top front left, which is format channel
    // 8, and bus channel 10 is the left rear, which is format channel 6. The result is 0 1 2 3 4 5
    // 8 9 10 11 6 7.
    for (size_t channel = 0; channel < types.size(); ++channel)
        order[static_cast<size_t>(bus.getChannelIndexForType(types[channel]))] = static_cast<int>(channel);
    return order;
}

std::optional<RenderFormat> JuceProcessor::namedBusFormat(const juce::AudioChannelSet& channelSet)
{
    // One or two channels name no format: the whole stereo family shares a single set, so the bus
    // cannot tell its members apart. Discrete channels carry no speaker names at all.
    if (channelSet.size() < 3 || isDiscreteSet(channelSet))
        return std::nullopt;
    return toRenderFormat(channelSet);
}

std::optional<RenderFormat> JuceProcessor::toRenderFormat(const juce::AudioChannelSet& channelSet)
{
    if (channelSet.size() == 0)
        return std::nullopt;
    // Goes through the formats in the order of their enum values and returns the first whose set
    // is equal. A stereo set therefore gives StereoVBAP, twelve discrete channels give M11_1, and
    // a set that no format has gives nothing.
    for (int32_t value = 0; value < audio::render::renderFormatCount; ++value)
    {
        const auto format = static_cast<RenderFormat>(value);
        // The stereo family shares one set and so do the two twelve-channel layouts: the plain
        // speaker pair and 11.1 stand for them.
        if ((audio::render::isStereoFamily(format) && format != RenderFormat::StereoVBAP) ||
            format == RenderFormat::M12_0)
            continue;
        if (toAudioChannelSet(format) == channelSet)
            return format;
    }
    return std::nullopt;
}

// Bus layouts ---------------------------------------------------------------------------------------

bool JuceProcessor::isLayoutInSupportedFormats(const BusesLayout& layouts, LayoutMatch mode) const
{
    return processor != nullptr && isLayoutInSupportedFormats(layouts, mode, *processor->getSupportedFormats());
}

bool JuceProcessor::isLayoutInSupportedFormats(const BusesLayout& layouts, LayoutMatch mode,
                                               const SupportedFormatMap& supportedFormats)
{
    // Both types must be keys of the table, even when the layout would need only one of them;
    // otherwise every layout is refused. An empty list under a key is accepted here and simply
    // matches nothing.
    if (supportedFormats.count(FormatType::ChannelBased) == 0 || supportedFormats.count(FormatType::Ambisonic) == 0)
        return false;
    const std::array<const std::vector<RenderFormat>*, 2> lists{&formatsOf(supportedFormats, FormatType::Ambisonic),
                                                                &formatsOf(supportedFormats, FormatType::ChannelBased)};

    const juce::AudioChannelSet inputSet = layouts.getMainInputChannelSet();
    const juce::AudioChannelSet outputSet = layouts.getMainOutputChannelSet();
    const int64_t inputChannels = layouts.getMainInputChannels();
    const int64_t outputChannels = layouts.getMainOutputChannels();

    std::vector<RenderFormat> inputs;
    std::vector<RenderFormat> outputs;
    // Collects the formats whose set equals a bus's set, looking only at discrete sets or only at
    // the others. Input and output are tested separately, so one format can land in both lists.
    const auto matchSets = [&](bool discrete)
    {
        for (const auto* list : lists)
            for (const RenderFormat format : *list)
            {
                // The set is rebuilt for each format, so the comparison uses the same mapping that
                // later turns a bus into a format.
                const juce::AudioChannelSet set = toAudioChannelSet(format);
                if (isDiscreteSet(set) != discrete)
                    continue;
                if (set == outputSet)
                    outputs.push_back(format);
                if (set == inputSet)
                    inputs.push_back(format);
            }
    };

    switch (mode)
    {
    case LayoutMatch::namedSets:
        matchSets(false);
        break;
    // The two passes together cover the whole table. The second only adds candidates, and since
    // the final test asks merely whether a kind is present, their order does not change the
    // answer.
    case LayoutMatch::namedThenDiscreteSets:
        matchSets(false);
        matchSets(true);
        break;
    // Compares numbers of channels and ignores speaker names. A four-channel bus, for example,
    // matches Quad and LCRS alike when the table lists them, however the host labels its channels.
    case LayoutMatch::channelCounts:
        for (const auto* list : lists)
            for (const RenderFormat format : *list)
            {
                const int64_t channels = getRenderFormatChannelCount(format, false);
                if (channels == outputChannels)
                    outputs.push_back(format);
                if (channels == inputChannels)
                    inputs.push_back(format);
            }
        break;
    }

    // A single input channel is accepted even when the table does not list Mono. Only the input
    // gets this; a mono output must be found in the table. A second Mono in the list is harmless,
    // as the list is only searched.
    if (!layouts.inputBuses.isEmpty() && inputChannels == 1)
        inputs.push_back(RenderFormat::Mono);

    // Tells whether at least one candidate is of the asked kind; an empty list gives false for
    // both kinds.
    const auto any = [](const std::vector<RenderFormat>& formats, bool ambisonic)
    {
        return std::any_of(formats.begin(), formats.end(),
                           [ambisonic](RenderFormat format) { return isAmbisonic(format) == ambisonic; });
    };
    // A channel-based input may feed any output, an ambisonic input only an ambisonic output.
    return (any(inputs, true) && any(outputs, true)) || (any(inputs, false) && !outputs.empty());
}

bool JuceProcessor::isLayoutSupported(const BusesLayout& layouts, Host host, Architecture architecture,
                                      const SupportedFormatMap& supportedFormats)
{
    // The rules below are tried from top to bottom and the first that applies decides, so their
    // order is part of the behaviour. Moving one up can take hosts away from a later rule.
    const juce::AudioChannelSet inputSet = layouts.getMainInputChannelSet();
    const juce::AudioChannelSet outputSet = layouts.getMainOutputChannelSet();
    const int64_t inputChannels = layouts.getMainInputChannels();
    const int64_t outputChannels = layouts.getMainOutputChannels();
    const bool hasInput = !layouts.inputBuses.isEmpty();
    const bool hasOutput = !layouts.outputBuses.isEmpty();

    // A mono output is taken where the rules below allow it: nothing is rendered to it, the core stays
    // not ready and the host's audio passes through untouched (a host that offers only mono still
    // gets a working insert).
    if (architecture == Architecture::VST3 && (host == Host::DigitalPerformer || host == Host::Other) &&
        inputSet == outputSet)
        return true;
    // Mono or stereo in and always stereo out: 1 to 2 and 2 to 2 pass, 2 to 1 and 6 to 6 do not.
    // The table of supported formats plays no part for these hosts.
    if (host == Host::BitwigStudio || host == Host::FLStudio || host == Host::AbletonLive)
        return hasInput && (inputChannels == 1 || inputChannels == 2) && hasOutput && outputChannels == 2;
    // Asks for the stereo set itself on both sides, so two discrete channels are refused although
    // the count is right.
    if (architecture == Architecture::AUv3 && host == Host::AuvalTool)
        return isStereoSet(inputSet) && isStereoSet(outputSet);
    // Has to stand before the next rule, which would otherwise take Logic Pro as an AU host and
    // ask only for equal counts, without looking at the table.
    if (host == Host::LogicPro)
        return isLayoutInSupportedFormats(layouts, LayoutMatch::channelCounts, supportedFormats);
    // Equal counts are enough, whatever the speakers are and whether or not the table has a format
    // of that size: 3 to 3 passes, 2 to 6 does not.
    if (host == Host::Reaper || (architecture == Architecture::AU && host != Host::Other))
        return inputChannels == outputChannels;
    // Only the unrecognised AU hosts are left at this point; they are held to the channel counts
    // in the table.
    if (architecture == Architecture::AU)
        return isLayoutInSupportedFormats(layouts, LayoutMatch::channelCounts, supportedFormats);
    // Sets made of discrete channels find no format in this mode, so a twelve-channel discrete
    // output is refused here, while the Nuendo and Cubase rule below can accept it.
    if (architecture == Architecture::AAX)
        return isLayoutInSupportedFormats(layouts, LayoutMatch::namedSets, supportedFormats);
    if (host == Host::Nuendo || host == Host::Cubase)
        return isLayoutInSupportedFormats(layouts, LayoutMatch::namedThenDiscreteSets, supportedFormats);
    return isLayoutInSupportedFormats(layouts, LayoutMatch::channelCounts, supportedFormats);
}

bool JuceProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    // Without a core there is neither a host nor a table to judge by, so every layout is refused.
    if (processor == nullptr)
        return false;
    return isLayoutSupported(layouts, processor->getHost(), processor->getArchitecture(),
                             *processor->getSupportedFormats());
}

bool JuceProcessor::usesHostBusLayouts() const
{
    if (processor == nullptr)
        return false;
    const Host host = processor->getHost();
    // In these hosts the speakers of the bus are passed to the core as the host's formats, by
    // prepareCore and by numChannelsChanged. Elsewhere the core gets no such format from them.
    return host == Host::Cubase || host == Host::Nuendo || host == Host::ProTools;
}

int64_t JuceProcessor::mainChannelCount(bool isInput) const
{
    // The count of buses is checked first, because an effect without an input bus has no bus 0 to
    // ask. Such a side counts as 0 channels.
    return getBusCount(isInput) > 0 ? getChannelCountOfBus(isInput, 0) : 0;
}

std::optional<RenderFormat> JuceProcessor::hostBusFormat(bool isInput) const
{
    return toRenderFormat(busLayout(isInput));
}

// Preparation and blocks ----------------------------------------------------------------------------

void JuceProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    if (processor == nullptr)
        return;
    prepareCore(sampleRate, maximumExpectedSamplesPerBlock);
    // The host's own prepare: the stream it will play. A bus layout it tries on the way sizes the
    // core (numChannelsChanged) and makes nothing resident.
    processor->makeResident();
}

void JuceProcessor::prepareCore(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // Whole samples per second. A rate or size that is no count at all, or beyond what the processing
    // prepares for, prepares nothing that runs: not even the work buffer is sized from it.
    const bool rateInRange =
        std::isfinite(sampleRate) && sampleRate >= 1.0 && sampleRate < static_cast<double>(audio::maxSampleRate + 1);
    // The range is tested before the cast because converting a NaN or a far too large double to an
    // integer is undefined. The cast cuts off the fraction, so 44100.5 becomes 44100; this is why
    // the upper bound is one above the maximum and exclusive.
    int64_t rate = rateInRange ? static_cast<int64_t>(sampleRate) : 0;
    // A negative block size becomes 0, and isUsableStream then judges it together with the rate.
    int64_t blockSize = std::max(maximumExpectedSamplesPerBlock, 0);
    // Rate and block size are zeroed together, so the core never sees one usable value beside an
    // unusable one. It is still prepared with the zeros below, so it does not go on with the
    // settings of an earlier stream.
    if (!audio::isUsableStream(rate, blockSize))
        rate = blockSize = 0;
    const int64_t inputs = mainChannelCount(true);
    const int64_t outputs = mainChannelCount(false);

    // Under the callback lock, so the block in progress finishes with the buffer as it was; a buffer
    // that keeps its size or shrinks (a host trying bus layouts) takes no memory.
    BusOrder inputBus = busOrderOf(busLayout(true));
    // Both maps are built before the lock is taken, as building them allocates memory and the
    // audio callback would have to wait for it.
    BusOrder outputBus = busOrderOf(busLayout(false));
    {
        const juce::ScopedLock lock(getCallbackLock());
        // Processing is in place, so one buffer has to hold whichever side is wider: 2 inputs and
        // 6 outputs need 6 channels.
        work.resize(::bv::audio::buffers::PositiveValue(rate), static_cast<size_t>(std::max(inputs, outputs)),
                    ::bv::audio::buffers::PositiveValue(blockSize));
        // A swap only exchanges the contents. The old maps end up in the local variables and are
        // freed after the lock is released, and a block never sees a new buffer with old maps.
        std::swap(inputOrder, inputBus);
        std::swap(outputOrder, outputBus);
    }

    if (processor->getArchitecture() == Architecture::AAX && juce::PluginHostType::isInAAXAudioSuite(*this))
        processor->markAudioSuitePrepare();

    if (usesHostBusLayouts())
    {
        // The flag of setPreferredFormat is true for the output, while that of hostBusFormat is
        // true for the input, so the two values on each line are meant to differ.
        processor->setPreferredFormat(false, hostBusFormat(true));
        processor->setPreferredFormat(true, hostBusFormat(false));
    }

    // The speakers the buses name, for the formats the prepare fits to them.
    processor->getAudioFx().setBusFormats(inputOrder.named, outputOrder.named);

    // Remembered for the audio callback: processBlock reads the transport only if there was a play
    // head at this moment. One that is set later is noticed at the next prepare.
    hasPlayHead = getPlayHead() != nullptr;
    processor->setHasTransport(hasPlayHead);

    // Comes last because the preferred formats, the bus formats and the transport flag set above
    // have to be in place when the core prepares.
    processor->prepare(rate, blockSize, inputs, outputs, std::nullopt);
}

void JuceProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int channels = buffer.getNumChannels();
    const int samples = buffer.getNumSamples();
    // A block that is wider or longer than the work buffer was prepared for is left as it is, so
    // the host's audio passes through and nothing is written beyond the buffer. The same happens
    // before a core is set.
    if (processor == nullptr || work.getChannelCount() < static_cast<size_t>(channels) ||
        work.getSampleCount() < samples)
        return;

    // Switches denormal numbers off for this call only, since they can make fading signals very
    // slow to compute; the previous mode returns at the end of the scope.
    const juce::ScopedNoDenormals noDenormals;

    // Whether channels are matched by speaker or by index, together they fill the first work
    // channels, as many as the host delivered. Only those after them need clearing: with 2
    // delivered and 6 in the work buffer, channels 2 to 5.
    copyIn(buffer, samples);
    // Channels the host did not deliver this time must not carry an earlier block's samples.
    for (size_t channel = static_cast<size_t>(channels); channel < work.getChannelCount(); ++channel)
        std::fill_n(work.getWritePointer(channel), samples, 0.0);

    if (hasPlayHead)
        updateTransport();

    // The view is limited to this block, because the work buffer may be longer. The result
    // replaces the input in the same buffer, where copyOut picks it up.
    processor->process(::bv::audio::buffers::AudioBufferView(work, 0, samples));
    copyOut(buffer, samples);
}

JuceProcessor::BusOrder JuceProcessor::busOrderOf(const juce::AudioChannelSet& channelSet)
{
    BusOrder order;
    // The bus size is stored even when no format is named; copyIn and copyOut compare it with the
    // delivered channels before they use the map.
    order.channels = channelSet.size();
    order.named = namedBusFormat(channelSet);
    if (order.named)
        order.formatChannelOf = formatChannelsOfBus(*order.named, channelSet);
    return order;
}

juce::AudioChannelSet JuceProcessor::busLayout(bool isInput) const
{
    const auto* bus = getBus(isInput, 0);
    // A missing bus reads as an empty set, which gives a size of 0 and no format.
    return bus != nullptr ? bus->getCurrentLayout() : juce::AudioChannelSet();
}

namespace
{
// The work channel of a bus channel: the effect's channels follow its format's own order, so a bus
// that names the format's speakers is matched speaker by speaker; every other channel keeps its index.
int workChannelOf(const std::vector<int>& formatChannelOf, bool matched, int channel)
{
    // With the M7_1_4 map, bus channel 6 goes to work channel 8 when matched and to 6 when not.
    // The size check keeps channels beyond the map at their own index.
    return matched && channel < static_cast<int>(formatChannelOf.size()) ? formatChannelOf[static_cast<size_t>(channel)]
                                                                         : channel;
}
} // namespace

void JuceProcessor::copyIn(const juce::AudioBuffer<float>& buffer, int samples)
{
    // A host that delivers fewer channels than its bus has gets them by index.
    const bool matched = inputOrder.named && buffer.getNumChannels() >= inputOrder.channels &&
                         *inputOrder.named == processor->getAudioFx().getInputFormat();
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const float* source = buffer.getReadPointer(channel);
        // The map applies only while the effect's input format is the one the bus names. As soon
        // as another format is in use, its channel order has nothing to do with the bus speakers,
        // so the index is kept.
        const int target = workChannelOf(inputOrder.formatChannelOf, matched, channel);
        double* destination = work.getWritePointer(static_cast<size_t>(target));
        for (int sample = 0; sample < samples; ++sample)
            destination[sample] = static_cast<double>(source[sample]);
    }
}

void JuceProcessor::copyOut(juce::AudioBuffer<float>& buffer, int samples) const
{
    // The output is judged apart from the input, so one side can go by speaker while the other
    // goes by index, for example when only the effect's output format differs from its bus.
    const bool matched = outputOrder.named && buffer.getNumChannels() >= outputOrder.channels &&
                         *outputOrder.named == processor->getAudioFx().getOutputFormat();
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        // Uses the map in the same direction as copyIn: there the entry says where a bus channel
        // is written, here where it is read from. No inverse map is needed.
        const int from = workChannelOf(outputOrder.formatChannelOf, matched, channel);
        const double* source = work.getReadPointer(static_cast<size_t>(from));
        float* destination = buffer.getWritePointer(channel);
        for (int sample = 0; sample < samples; ++sample)
            destination[sample] = static_cast<float>(source[sample]);
    }
}

void JuceProcessor::updateTransport()
{
    if (processor == nullptr)
        return;
    juce::AudioPlayHead* playHead = getPlayHead();
    if (playHead == nullptr)
        return;
    const juce::Optional<juce::AudioPlayHead::PositionInfo> info = playHead->getPosition();
    // The sample time is optional in the framework, and reading it when absent is not allowed.
    // Without it the stored position and the core's transport stay as they were after the last
    // complete answer.
    if (!info.hasValue() || !info->getTimeInSamples().hasValue())
        return;
    position = *info;
    processor->updateTransport(position.getIsPlaying(), *position.getTimeInSamples(), position.getIsLooping());
}

void JuceProcessor::numChannelsChanged()
{
    if (processor == nullptr)
        return;
    const int64_t inputs = mainChannelCount(true);
    const int64_t outputs = mainChannelCount(false);
    // The core keeps the counts of its last successful prepare: after a layout that left it not
    // ready, the same counts as before must prepare it again.
    if (inputs == processor->getNumInputs() && outputs == processor->getNumOutputs() && !processor->isNotReady())
        return;
    // With this pair nothing is prepared from here; the core gets its formats and sizes from
    // prepareToPlay alone.
    if (processor->getArchitecture() == Architecture::AUv3 && processor->getHost() == Host::AuvalTool)
        return;
    // With fewer than two outputs nothing can be rendered, so the core is only marked as not
    // ready. Going from 2 outputs to 1 and back to 2 finds the old counts in the core, but the
    // mark lets the second change pass the test above and prepare again.
    if (outputs < 2)
    {
        processor->setNotReady(true);
        return;
    }

    // First down to formats that any layout can carry; the layout change picks the real ones.
    AudioFXProcessor& effect = processor->getAudioFx();
    // Works on a copy of the current selection, so the bypass state and any side that is already
    // small enough are kept. M7_1_4 in with Binaural out becomes Mono in with Binaural out. Two
    // output channels are certain after the check above, so a stereo format fits.
    FormatSelection carried = effect.getFormats();
    if (getRenderFormatChannelCount(effect.getInputFormat(), false) > 1)
        carried.input = RenderFormat::Mono;
    if (getRenderFormatChannelCount(effect.getOutputFormat(), false) > 2)
        carried.output = RenderFormat::StereoVBAP;
    // Input and output are applied in one call, before the core is prepared with the new counts,
    // so it does not prepare with formats wider than the new buses.
    effect.applyFormats(nullptr, carried);

    // Both stay empty in hosts whose bus layouts are not used, which tells the core that the host
    // names no format.
    std::optional<RenderFormat> hostInput;
    std::optional<RenderFormat> hostOutput;
    if (usesHostBusLayouts())
    {
        hostInput = hostBusFormat(true);
        hostOutput = hostBusFormat(false);
    }

    // This callback brings no rate or block size, so the ones the effect was last prepared with
    // are used again.
    prepareCore(static_cast<double>(effect.getSampleRate()), static_cast<int>(effect.getPreparedBlockSize()));
    // Has to follow the prepare: it replaces the small formats applied above with ones chosen for
    // the new counts.
    processor->channelLayoutChanged(inputs, outputs, hostInput, hostOutput);
}

// State ---------------------------------------------------------------------------------------------

JuceProcessor::StateAnswer JuceProcessor::answerStateRequest(Architecture architecture,
                                                             std::atomic<bool>& placeholderSent)
{
    // The exchange lets exactly one caller see the old false, even when several instances ask at
    // the same moment. The load before it spares later requests a write to the shared flag, and
    // other architectures leave the flag untouched.
    if (architecture == Architecture::AAX && !placeholderSent.load() && !placeholderSent.exchange(true))
        return StateAnswer::placeholder;
    return StateAnswer::coreState;
}

JuceProcessor::ChunkAction JuceProcessor::chooseChunkAction(Architecture architecture, Host host, int64_t requests,
                                                            int64_t sizeInBytes)
{
    // Catches zero and negative sizes before any rule looks at the chunk, so the later cast to an
    // unsigned size cannot wrap.
    if (sizeInBytes < 1)
        return ChunkAction::ignore;
    // Four bytes is the length of the placeholder that getStateInformation hands out, so a session
    // saved with it gets the default preset back. Only the length is looked at, not the content.
    if (architecture == Architecture::AAX && sizeInBytes == 4)
        return ChunkAction::loadDefaultPreset;
    if (host == Host::AdobeAudition)
    {
        // Audition hands over a chunk of its own at these moments; the default preset stands in.
        const int64_t replacedAfter = architecture == Architecture::VST3 ? 1 : 0;
        // The number of earlier state requests decides. In VST3 a chunk that comes after exactly
        // one request is replaced, otherwise one that comes before any request. With every other
        // count the chunk is applied as usual.
        if (requests == replacedAfter)
            return ChunkAction::loadDefaultPreset;
    }
    return ChunkAction::applyChunk;
}

bool JuceProcessor::isWellFormedState(const void* data, size_t sizeInBytes)
{
    if (data == nullptr || sizeInBytes == 0)
        return false;
    // Parsing alone is not enough: data can be a readable node and still hold no preset. The first
    // child under the preset key must also exist and be free of errors, and only then does the
    // chunk go to the core.
    const core::io::SerializedNode root = core::io::SerializedNode::parse(data, sizeInBytes);
    if (root.hasError())
        return false;
    const std::unique_ptr<core::io::SerializedNode> child = root.readChild(Preset::childKey, 0);
    return child != nullptr && !child->hasError();
}

void JuceProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    if (processor == nullptr)
        return;
    // Counted before the answer is chosen, so a placeholder counts as a request too.
    // chooseChunkAction relies on this number.
    stateRequestCount.fetch_add(1);

    if (answerStateRequest(processor->getArchitecture(), aaxPlaceholderSent) == StateAnswer::placeholder)
    {
        // The length must stay equal to the one chooseChunkAction recognises for AAX. The bytes
        // are cleared because setSize is told not to do it.
        destData.setSize(4, false);
        destData.fillWith(0);
        return;
    }

    const std::vector<uint8_t> state = processor->getState();
    // Replaces whatever the host's block held and copies the bytes, so the local vector may go
    // away afterwards.
    destData.replaceAll(state.data(), state.size());
}

void JuceProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    if (processor == nullptr || data == nullptr)
        return;
    // The choice comes before the check of the content, because a placeholder or a chunk that is
    // to be replaced is not expected to be a readable state.
    switch (
        chooseChunkAction(processor->getArchitecture(), processor->getHost(), stateRequestCount.load(), sizeInBytes))
    {
    case ChunkAction::ignore:
        return;
    case ChunkAction::loadDefaultPreset:
        processor->loadDefaultPreset();
        return;
    case ChunkAction::applyChunk:
        break;
    }

    const auto size = static_cast<size_t>(sizeInBytes);
    if (!isWellFormedState(data, size))
    {
        // The core is told of the refusal instead of being given the data, so setState only ever
        // receives bytes from here that passed the check.
        processor->refuseHostState();
        return;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The host's memory is only borrowed for this call, so the core gets a copy as a vector of its
    // own.
    const std::vector<uint8_t> state(bytes, bytes + size);
    processor->setState(state);
}
} // namespace bv::plugin::wrapper
