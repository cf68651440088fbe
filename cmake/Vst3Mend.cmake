# The framework's VST3 layer (7.0.5), the header both its VST3 hosting and a plug-in's VST3 wrapper
# compile (juce_VST3Common.h), is mended in a copy that the framework library's hosting and the
# plug-ins' wrappers are compiled with, so that the two ends of a VST3 bus agree:
#
# - The wrapper copied each bus's channel mapping, a vector among it, in every process() call, and
#   so allocated on the host's audio thread at every block: the copy is a reference (the loop reads
#   the mapping only).
# - A discrete bus had no arrangement of its own: discrete channel k was given speaker bit k + 27,
#   which names other speakers and runs past the 64 bits from the 38th channel on (49 discrete
#   channels are sixth order ambisonics), and the framework's speakers from ACN 16 on (fifth order's
#   36 channels) have no bit at all. Such a bus is now the arrangement of its count's lowest bits, as
#   the interface's own arrangements of fifth to seventh order ambisonics are (bus channel n is bit
#   n); read back, the lowest bits of 20 channels or more are the discrete set of that count (36:
#   fifth order ambisonics), fewer the speakers they name, in their order, so that channel n stays
#   channel n on both ends.
# - A set whose speakers its arrangement does not name (a discrete set the plug-in reads as named
#   speakers) mapped each of its channels to index -1, which the hosting and the wrapper then used as
#   a channel pointer (the one before the first): such a set keeps its channels in place.
#
# The header is otherwise the framework's own. A mend whose text the framework no longer has is left
# out; when none applies the original is used.
set(bv_vst3_module_dir "${JUCE_MODULES_DIR}/juce_audio_processors")
if(NOT EXISTS "${bv_vst3_module_dir}/format_types/juce_VST3Common.h")
    set(bv_vst3_module_dir "/usr/share/juce/modules/juce_audio_processors")
endif()
set(bv_vst3_common_header "${bv_vst3_module_dir}/format_types/juce_VST3Common.h")
set(bv_vst3_mend_dir "${CMAKE_BINARY_DIR}/vst3-client-mend")
set(bv_vst3_mended FALSE)

# Replaces the text once in bv_vst3_common, when it is there exactly once.
function(bv_vst3_mend original replacement)
    string(FIND "${bv_vst3_common}" "${original}" first)
    string(FIND "${bv_vst3_common}" "${original}" last REVERSE)
    if(NOT first EQUAL -1 AND first EQUAL last)
        string(REPLACE "${original}" "${replacement}" mended "${bv_vst3_common}")
        set(bv_vst3_common "${mended}" PARENT_SCOPE)
        set(bv_vst3_mended TRUE PARENT_SCOPE)
    endif()
endfunction()

if(EXISTS "${bv_vst3_common_header}")
    file(READ "${bv_vst3_common_header}" bv_vst3_common)
    bv_vst3_mend("const auto mapping = map[busIndex];" "const auto& mapping = map[busIndex];")

    set(bv_vst3_order "static Array<AudioChannelSet::ChannelType> getSpeakerOrder (Steinberg::Vst::SpeakerArrangement arr)")
    string(FIND "${bv_vst3_common}" "${bv_vst3_order}" bv_vst3_has_order)
    if(NOT bv_vst3_has_order EQUAL -1)
        set(bv_vst3_wide [=[
// A discrete set (two channels or more) or fifth order ambisonics: the arrangement of its count's
// lowest bits, bus channel n on bit n.
inline Steinberg::Vst::SpeakerArrangement bvLowestSpeakers (int channels) noexcept
{
    return channels >= 64 ? ~(Steinberg::Vst::SpeakerArrangement) 0
                          : ((Steinberg::Vst::SpeakerArrangement) 1 << channels) - 1;
}

inline bool bvIsWideChannelSet (const AudioChannelSet& set)
{
    const auto channels = set.size();
    return channels >= 2 && channels <= 64 && (set.isDiscreteLayout() || set == AudioChannelSet::ambisonic (5));
}

// The set the lowest bits of 20 channels or more stand for (from there on they hold the mono
// speaker beside the centre, which no layout does); disabled for any other arrangement. Fewer
// lowest bits are read as the speakers they name, which keep their order.
inline AudioChannelSet bvWideChannelSet (Steinberg::Vst::SpeakerArrangement arr)
{
    const auto channels = Steinberg::Vst::SpeakerArr::getChannelCount (arr);

    if (channels < 20 || arr != bvLowestSpeakers (channels))
        return AudioChannelSet::disabled();

    return channels == 36 ? AudioChannelSet::ambisonic (5) : AudioChannelSet::discreteChannels (channels);
}

]=])
        bv_vst3_mend("${bv_vst3_order}" "${bv_vst3_wide}${bv_vst3_order}")
        bv_vst3_mend("    // There's no hard-coded conversion, so assume that the channels are in the same orders in both layouts."
            [=[    const auto wide = bvWideChannelSet (arr);

    if (! wide.isDisabled())
        return wide.getChannelTypes();

    // There's no hard-coded conversion, so assume that the channels are in the same orders in both layouts.]=])
        bv_vst3_mend("    Steinberg::Vst::SpeakerArrangement result = 0;"
            [=[    if (bvIsWideChannelSet (channels))
        return bvLowestSpeakers (channels.size());

    Steinberg::Vst::SpeakerArrangement result = 0;]=])
    endif()
    bv_vst3_mend("            result.push_back (juceArrangement.getChannelIndexForType (type));\n"
        [=[            result.push_back (juceArrangement.getChannelIndexForType (type));

        // A set whose speakers the arrangement does not name keeps its channels in place.
        if (result.size() == (size_t) juceArrangement.size()
            && std::find (result.begin(), result.end(), -1) != result.end())
            std::iota (result.begin(), result.end(), 0);
]=])
endif()

if(bv_vst3_mended)
    # The mended header is written only when its text changes, so that configuring again compiles
    # nothing again.
    file(WRITE "${bv_vst3_mend_dir}/juce_VST3Common.h.new" "${bv_vst3_common}")
    file(MAKE_DIRECTORY "${bv_vst3_mend_dir}/juce_audio_processors/format_types")
    file(COPY_FILE "${bv_vst3_mend_dir}/juce_VST3Common.h.new"
         "${bv_vst3_mend_dir}/juce_audio_processors/format_types/juce_VST3Common.h" ONLY_IF_DIFFERENT)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${bv_vst3_common_header}")

    # The hosting includes the header beside itself ("juce_VST3Common.h"), which no include path
    # comes before: the framework library compiles a copy of the module whose header is the mended
    # one (a library linked from another build, VELMORA_FRAMEWORK_LIBRARY, was compiled so there).
    # The copy keeps the files' times, so that a header reached both through the copy and through
    # the module's own folder is the same file to the compiler's include-once check.
    set(bv_vst3_host_dir "${CMAKE_BINARY_DIR}/vst3-host-mend")
    file(COPY "${bv_vst3_module_dir}" DESTINATION "${bv_vst3_host_dir}" PATTERN "juce_VST3Common.h" EXCLUDE)
    file(COPY_FILE "${bv_vst3_mend_dir}/juce_audio_processors/format_types/juce_VST3Common.h"
         "${bv_vst3_host_dir}/juce_audio_processors/format_types/juce_VST3Common.h" ONLY_IF_DIFFERENT)
    get_target_property(bv_vst3_sources juce::juce_audio_processors INTERFACE_SOURCES)
    list(FILTER bv_vst3_sources INCLUDE REGEX "\\.(c|cpp|mm)$")
    set_source_files_properties(${bv_vst3_sources} PROPERTIES HEADER_FILE_ONLY TRUE)
    if(NOT VELMORA_FRAMEWORK_LIBRARY)
        list(TRANSFORM bv_vst3_sources REPLACE "^.*/juce_audio_processors/" "${bv_vst3_host_dir}/juce_audio_processors/")
        target_sources(bv_juce PRIVATE ${bv_vst3_sources})
    endif()
endif()

# The wrapper includes the header as <juce_audio_processors/format_types/juce_VST3Common.h>: the
# mended copy's folder comes first on the target's include path.
function(bv_mend_vst3_client target)
    if(bv_vst3_mended)
        target_include_directories(${target} BEFORE PRIVATE "${bv_vst3_mend_dir}")
    endif()
endfunction()
