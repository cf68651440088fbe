#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>
#include <vector>

namespace bv::host
{
// The main buses agreed with the plug-in, and which channel of the source audio feeds each
// channel of the input bus (-1: silent). When the output format's own layout cannot cross the VST3
// layer faithfully, the output bus is a carrier: another layout of as many channels, whose speaker
// names mean nothing; the plug-in then renders the format its state names into those channels.
struct NegotiatedLayout
{
    juce::AudioChannelSet input;
    juce::AudioChannelSet output;
    std::vector<int> sourceForInputChannel;
    bool outputIsCarrier = false;
};

// Agrees the main input and output layouts with a plug-in that is not processing. The output is the
// requested layout (or the plug-in's current one), or a carrier for it; for the input it tries, in
// this order, the source's own layout (as the plug-in's own layout of those speakers, when it has
// one), for a source whose speakers cannot cross a layout of its own width (the plug-in's layouts
// of that width, ambisonic ones first for an ambisonic output, then a carrier), a stereo pair
// carrying a mono source on both sides, and the output's layout with the source's channels placed
// on their own speakers. An input is taken whole or refused: never on a bus narrower than the
// source. Other buses keep their layouts.
//
// The framework's VST3 layer (both in this host and in a plug-in built on the framework) names
// speakers by a 64-bit mask: ambisonic channels from ACN 16 on and the wide pair outside the 9.0.6
// and 9.1.6 layouts have no speaker of their own there and arrive scrambled or silent. Such layouts
// are never requested; a carrier stands in for them. A discrete set, and fifth order ambisonics,
// cross as the mask of their count's lowest bits (the layer is mended so in cmake/Vst3Mend.cmake),
// channel for channel; this host requests a discrete set only where no carrier can stand in,
// beyond the 33 speakers the layer maps one to one (sixth order ambisonics' 49 channels).
//
// Message thread; the plug-in must be released (not prepared).
class LayoutNegotiator
{
public:
    // Throws HostError when the plug-in has no main output bus or refuses every candidate; outputName
    // names the output in that message, which lists the input widths the plug-in takes with that
    // output when the source's is not among them.
    // With a requested input (the layout of an input format the user named), the input bus is that
    // layout, or a carrier of its width that names no format of the plug-in's; the source's channels
    // fill it as route places them.
    static NegotiatedLayout negotiate(juce::AudioPluginInstance& plugin, const juce::AudioChannelSet& source,
                                      const juce::AudioChannelSet* requestedOutput, const std::string& outputName,
                                      const juce::AudioChannelSet* requestedInput = nullptr);

    // The framework's VST3 host keeps an agreed layout on its own side: the plug-in itself only
    // hears of it when it is next prepared (a layout check hands it over and takes it back). A
    // plug-in that checks the formats of a state against its buses must carry the layout before the
    // state arrives, or it fits them to the old one. This prepares the plug-in once at the rate and
    // block size of the render to come and releases it again.
    static void handToPlugin(juce::AudioPluginInstance& plugin, double sampleRate, int blockSize);

    // Whether every channel of the layout keeps its place through the VST3 layer (see above).
    static bool crossesVst3Faithfully(const juce::AudioChannelSet& channels);

    // The layouts to request for an output: the layout itself when it crosses faithfully, else the
    // carriers of as many channels (the plug-in's own named layouts first, then one made of the
    // framework's speakers in a fixed order); empty when there is none (beyond 33 channels, any
    // layout but a discrete one of up to 64 channels and fifth order ambisonics).
    static std::vector<juce::AudioChannelSet> outputCandidates(const juce::AudioChannelSet& wanted);

    // True when the plug-in would take this main input and output (the plug-in is left as it was).
    static bool accepts(juce::AudioPluginInstance& plugin, const juce::AudioChannelSet& input,
                        const juce::AudioChannelSet& output);

    // The layout of this many speakers that the VST3 layer maps one to one and that names no format
    // of the plug-in (beyond its LCR and 5.1 widths); empty beyond 33 channels.
    static juce::AudioChannelSet carrierOf(int channels);

    // The layout to assume for audio of this many channels that names no speakers.
    static juce::AudioChannelSet sourceLayout(int channels);

    // For each channel of the bus, the source channel that feeds it, or -1: a channel goes to the bus
    // channel of its own speaker, else to one of the same side's surrounds (a file's back pair is
    // a bus's rear pair), the rest to the free channels in order; a mono source feeds both sides of a
    // bus that has left and right but no centre.
    static std::vector<int> route(const juce::AudioChannelSet& source, const juce::AudioChannelSet& bus);

    // Whether route places every source channel on a speaker of its own kind.
    static bool routesBySpeaker(const juce::AudioChannelSet& source, const juce::AudioChannelSet& bus);

    // "7.1.4 Surround (12 channels: L R C ...)" for printing.
    static std::string describe(const juce::AudioChannelSet& channels);
};
} // namespace bv::host
