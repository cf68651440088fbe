#include "bv/host/LayoutNegotiator.h"

#include "bv/host/AudioFiles.h"
#include "bv/host/FormatCatalogue.h"
#include "bv/host/HostError.h"

#include <algorithm>
#include <optional>

namespace bv::host
{
namespace
{
using Set = juce::AudioChannelSet;

juce::AudioProcessor::BusesLayout withMainBuses(const juce::AudioPluginInstance& plugin, const Set& input,
                                                const Set& output)
{
    auto layout = plugin.getBusesLayout();
    if (!layout.inputBuses.isEmpty())
        layout.inputBuses.getReference(0) = input;
    if (!layout.outputBuses.isEmpty())
        layout.outputBuses.getReference(0) = output;
    return layout;
}

std::string channelCountText(int channels)
{
    return std::to_string(channels) + (channels == 1 ? " channel" : " channels");
}

// Speakers the VST3 layer maps one to one, in the order a carrier takes them.
constexpr Set::ChannelType carrierSpeakers[] = {Set::left,
                                                Set::right,
                                                Set::centre,
                                                Set::LFE,
                                                Set::leftSurround,
                                                Set::rightSurround,
                                                Set::leftCentre,
                                                Set::rightCentre,
                                                Set::centreSurround,
                                                Set::leftSurroundSide,
                                                Set::rightSurroundSide,
                                                Set::topMiddle,
                                                Set::topFrontLeft,
                                                Set::topFrontCentre,
                                                Set::topFrontRight,
                                                Set::topRearLeft,
                                                Set::topRearCentre,
                                                Set::topRearRight,
                                                Set::LFE2,
                                                Set::leftSurroundRear,
                                                Set::rightSurroundRear,
                                                Set::topSideLeft,
                                                Set::topSideRight,
                                                Set::bottomFrontLeft,
                                                Set::bottomFrontCentre,
                                                Set::bottomFrontRight,
                                                Set::bottomSideLeft,
                                                Set::bottomSideRight,
                                                Set::bottomRearLeft,
                                                Set::bottomRearCentre,
                                                Set::bottomRearRight,
                                                Set::proximityLeft,
                                                Set::proximityRight};
} // namespace

bool LayoutNegotiator::crossesVst3Faithfully(const Set& channels)
{
    // Wider than the speakers the layer maps one to one, a discrete bus or fifth order ambisonics is
    // the arrangement of its count's lowest bits, channel for channel (cmake/Vst3Mend.cmake).
    const auto wide = channels.size() > static_cast<int>(std::size(carrierSpeakers)) && channels.size() <= 64;
    if (wide && (channels.isDiscreteLayout() || channels == Set::ambisonic(5)))
        return true;
    if (channels.size() == 0 || channels.isDiscreteLayout())
        return false;
    // The two layouts with the wide pair that the VST3 layer knows by name: 9.1.6 and 9.0.6.
    auto nineZeroSix = Set::create9point1point6();
    nineZeroSix.removeChannel(Set::LFE);
    const auto namedWide = channels == nineZeroSix || channels == Set::create9point1point6();
    for (const auto type : channels.getChannelTypes())
    {
        if (type >= Set::discreteChannel0 || (type >= Set::ambisonicACN16 && type <= Set::ambisonicACN35))
            return false;
        if ((type == Set::wideLeft || type == Set::wideRight) && !namedWide)
            return false;
    }
    return true;
}

namespace
{
// A layout of this many of the speakers the VST3 layer maps one to one; empty beyond them.
std::optional<Set> madeCarrier(int channels)
{
    if (channels > static_cast<int>(std::size(carrierSpeakers)))
        return std::nullopt;
    Set made;
    for (int channel = 0; channel < channels; ++channel)
        made.addChannel(carrierSpeakers[channel]);
    return made;
}

void addOnce(std::vector<Set>& layouts, const Set& layout)
{
    if (std::find(layouts.begin(), layouts.end(), layout) == layouts.end())
        layouts.push_back(layout);
}

// The plug-in's own layouts of this many channels that cross faithfully, channel-based ones (or,
// when asked, ambisonic ones) first, then the made carrier.
std::vector<Set> carriersOf(int channels, bool withAmbisonic, bool ambisonicFirst)
{
    std::vector<Set> carriers;
    for (const auto pass : {ambisonicFirst, !ambisonicFirst})
        for (const auto& format : FormatCatalogue::outputFormats())
            if (format.channels.size() == channels && (format.channels.getAmbisonicOrder() >= 0) == pass &&
                (withAmbisonic || !pass) && LayoutNegotiator::crossesVst3Faithfully(format.channels))
                addOnce(carriers, format.channels);
    if (const auto made = madeCarrier(channels))
        addOnce(carriers, *made);
    return carriers;
}
} // namespace

Set LayoutNegotiator::carrierOf(int channels)
{
    return madeCarrier(channels).value_or(Set());
}

std::vector<Set> LayoutNegotiator::outputCandidates(const Set& wanted)
{
    if (crossesVst3Faithfully(wanted))
        return {wanted};
    return carriersOf(wanted.size(), false, false);
}

Set LayoutNegotiator::sourceLayout(int channels)
{
    return Set::canonicalChannelSet(channels);
}

bool LayoutNegotiator::accepts(juce::AudioPluginInstance& plugin, const Set& input, const Set& output)
{
    if (plugin.getBusCount(false) < 1 || !crossesVst3Faithfully(output) ||
        (plugin.getBusCount(true) > 0 && !crossesVst3Faithfully(input)))
        return false;
    return plugin.checkBusesLayoutSupported(withMainBuses(plugin, input, output));
}

namespace
{
// The speakers that stand in for one another when a bus lacks the source's own: the surrounds of a
// side, and a side's front and side top speakers (a file's one top pair, which WAV can only name as
// its front pair, is a bus's top side pair).
int surroundSide(Set::ChannelType type)
{
    switch (type)
    {
    case Set::leftSurround:
    case Set::leftSurroundRear:
    case Set::leftSurroundSide:
        return -1;
    case Set::rightSurround:
    case Set::rightSurroundRear:
    case Set::rightSurroundSide:
        return 1;
    case Set::topFrontLeft:
    case Set::topSideLeft:
        return -2;
    case Set::topFrontRight:
    case Set::topSideRight:
        return 2;
    default:
        return 0;
    }
}

// The routing and how many source channels found a speaker of their own kind.
std::pair<std::vector<int>, int> routeWithCount(const Set& source, const Set& bus)
{
    std::vector<int> routing(static_cast<std::size_t>(bus.size()), -1);
    if (source.size() == 1 && bus.getChannelIndexForType(Set::centre) < 0 &&
        bus.getChannelIndexForType(Set::left) >= 0 && bus.getChannelIndexForType(Set::right) >= 0)
    {
        routing[static_cast<std::size_t>(bus.getChannelIndexForType(Set::left))] = 0;
        routing[static_cast<std::size_t>(bus.getChannelIndexForType(Set::right))] = 0;
        return {routing, 1};
    }

    std::vector<bool> placed(static_cast<std::size_t>(source.size()), false);
    int bySpeaker = 0;
    const auto place = [&](int channel, int target)
    {
        routing[static_cast<std::size_t>(target)] = channel;
        placed[static_cast<std::size_t>(channel)] = true;
        ++bySpeaker;
    };
    for (int channel = 0; channel < source.size(); ++channel)
    {
        const auto target = bus.getChannelIndexForType(source.getTypeOfChannel(channel));
        if (target >= 0 && routing[static_cast<std::size_t>(target)] < 0)
            place(channel, target);
    }
    for (int channel = 0; channel < source.size(); ++channel)
    {
        const auto side = surroundSide(source.getTypeOfChannel(channel));
        if (placed[static_cast<std::size_t>(channel)] || side == 0)
            continue;
        for (int target = 0; target < bus.size(); ++target)
            if (routing[static_cast<std::size_t>(target)] < 0 && surroundSide(bus.getTypeOfChannel(target)) == side)
            {
                place(channel, target);
                break;
            }
    }
    int free = 0;
    for (int channel = 0; channel < source.size(); ++channel)
    {
        if (placed[static_cast<std::size_t>(channel)])
            continue;
        while (free < bus.size() && routing[static_cast<std::size_t>(free)] >= 0)
            ++free;
        if (free < bus.size())
            routing[static_cast<std::size_t>(free)] = channel;
    }
    return {routing, bySpeaker};
}

// The layout the plug-in itself has for the source's speakers, else the source's own.
Set naturalInput(const Set& source)
{
    if (source.isDiscreteLayout() || source == Set::mono() || source == Set::stereo())
        return source;
    for (const auto& format : FormatCatalogue::outputFormats())
        if (format.channels.size() == source.size() && LayoutNegotiator::routesBySpeaker(source, format.channels))
            return format.channels;
    return source;
}
} // namespace

std::vector<int> LayoutNegotiator::route(const Set& source, const Set& bus)
{
    // Channels that name no speakers (a WAV without a mask) fill a bus of their width in the order
    // this host writes that layout into a file: WAV's speaker order, or the format's own.
    if (source.isDiscreteLayout() && source.size() == bus.size() && source.size() > 2)
    {
        const auto file = AudioFiles::wavLayoutFor(bus);
        std::vector<int> routing(static_cast<std::size_t>(bus.size()), -1);
        for (std::size_t channel = 0; channel < file.layoutChannelOf.size(); ++channel)
            routing[static_cast<std::size_t>(file.layoutChannelOf[channel])] = static_cast<int>(channel);
        return routing;
    }
    return routeWithCount(source, bus).first;
}

bool LayoutNegotiator::routesBySpeaker(const Set& source, const Set& bus)
{
    return source.size() == bus.size() && !source.isDiscreteLayout() &&
           routeWithCount(source, bus).second == source.size();
}

NegotiatedLayout LayoutNegotiator::negotiate(juce::AudioPluginInstance& plugin, const Set& source,
                                             const Set* requestedOutput, const std::string& outputName,
                                             const Set* requestedInput)
{
    const auto pluginName = plugin.getName().toStdString();
    if (plugin.getBusCount(false) < 1)
        throw HostError::failure(pluginName + " has no audio output");

    const auto wanted = requestedOutput != nullptr ? *requestedOutput : plugin.getChannelLayoutOfBus(false, 0);
    const auto outputs = outputCandidates(wanted);
    if (outputs.empty())
        throw HostError::failure("the output format " + outputName + " (" + channelCountText(wanted.size()) +
                                 ") cannot cross the VST3 layer of this framework");
    const auto hasInput = plugin.getBusCount(true) > 0;

    std::vector<int> triedInputCounts;
    for (const auto& output : outputs)
    {
        // An instrument has no input bus: only the output has to be agreed.
        std::vector<Set> inputs;
        if (hasInput && requestedInput != nullptr)
        {
            // The input's own layout where it crosses, else plain speakers that name no format, so
            // that the plug-in keeps the input format its state is given.
            if (crossesVst3Faithfully(*requestedInput))
                inputs.push_back(*requestedInput);
            else if (const auto made = madeCarrier(requestedInput->size()))
                inputs.push_back(*made);
        }
        else if (hasInput)
        {
            inputs.push_back(naturalInput(source));
            if (!crossesVst3Faithfully(inputs.back()))
            {
                inputs.push_back(sourceLayout(source.size()));
                // A layout of the source's own channel count, whatever its speakers are called.
                for (const auto& carrier : carriersOf(source.size(), true, output.getAmbisonicOrder() >= 0))
                    inputs.push_back(carrier);
            }
            if (source.size() == 1)
                inputs.push_back(Set::stereo());
            inputs.push_back(output);
        }
        else
            inputs.push_back({});

        std::vector<Set> tried;
        for (const auto& input : inputs)
        {
            // An input is taken whole: never on a bus with fewer channels than it has.
            if (std::find(tried.begin(), tried.end(), input) != tried.end() ||
                (hasInput && (!crossesVst3Faithfully(input) || input.size() < source.size())))
                continue;
            tried.push_back(input);
            if (std::find(triedInputCounts.begin(), triedInputCounts.end(), input.size()) == triedInputCounts.end())
                triedInputCounts.push_back(input.size());
            const auto layout = withMainBuses(plugin, input, output);
            if (plugin.checkBusesLayoutSupported(layout) && plugin.setBusesLayout(layout) &&
                plugin.getChannelLayoutOfBus(false, 0) == output &&
                (!hasInput || plugin.getChannelLayoutOfBus(true, 0) == input))
                return {input, output, hasInput ? route(source, input) : std::vector<int>{}, output != wanted};
        }
    }

    // When the plug-in takes the output with inputs of other widths, the source's width is what it
    // refuses: say which it takes.
    std::vector<int> taken;
    if (hasInput)
    {
        const auto takes = [&](int channels)
        {
            const auto carriers = carriersOf(channels, true, outputs.front().getAmbisonicOrder() >= 0);
            return std::any_of(carriers.begin(), carriers.end(),
                               [&](const Set& input) { return accepts(plugin, input, outputs.front()); });
        };
        if (accepts(plugin, Set::mono(), outputs.front()))
            taken.push_back(1);
        for (const auto& format : FormatCatalogue::outputFormats())
            if (std::find(taken.begin(), taken.end(), format.channels.size()) == taken.end() &&
                takes(format.channels.size()))
                taken.push_back(format.channels.size());
        std::sort(taken.begin(), taken.end());
    }
    if (!taken.empty() && std::find(taken.begin(), taken.end(), source.size()) == taken.end())
    {
        std::string counts;
        for (std::size_t i = 0; i < taken.size(); ++i)
            counts += (i == 0 ? "" : (i + 1 == taken.size() ? " or " : ", ")) + std::to_string(taken[i]);
        throw HostError::failure(pluginName + " takes no input of " + channelCountText(source.size()) +
                                 " with the output format " + outputName + "; it takes inputs of " + counts +
                                 " channels there");
    }
    std::string inputs;
    for (std::size_t i = 0; i < triedInputCounts.size(); ++i)
        inputs +=
            (i == 0 ? "" : (i + 1 == triedInputCounts.size() ? " or " : ", ")) + channelCountText(triedInputCounts[i]);
    throw HostError::failure(pluginName + " refuses the output format " + outputName + " (" +
                             channelCountText(wanted.size()) + ")" +
                             (hasInput ? " with an input of " + inputs : std::string()));
}

void LayoutNegotiator::handToPlugin(juce::AudioPluginInstance& plugin, double sampleRate, int blockSize)
{
    plugin.prepareToPlay(sampleRate, blockSize);
    plugin.releaseResources();
}

std::string LayoutNegotiator::describe(const Set& channels)
{
    std::string names;
    for (int channel = 0; channel < channels.size(); ++channel)
        names += (channel == 0 ? "" : " ") +
                 Set::getAbbreviatedChannelTypeName(channels.getTypeOfChannel(channel)).toStdString();
    return channels.getDescription().toStdString() + " (" + channelCountText(channels.size()) +
           (names.empty() ? "" : ": " + names) + ")";
}
} // namespace bv::host
