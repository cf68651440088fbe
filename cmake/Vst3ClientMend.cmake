# The framework's VST3 client (7.0.5) copies each bus's channel mapping, a vector among it, in every
# process() call, and so allocates on the host's audio thread at every block. bv_mend_vst3_client
# compiles a plug-in's VST3 wrapper against a copy of the header with that copy turned into a
# reference (the loop reads the mapping only); the header is otherwise the framework's own, and the
# framework library itself (its VST3 hosting) keeps the original. Where the framework no longer
# has the copy, nothing is changed.
set(bv_vst3_common_header "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/juce_VST3Common.h")
if(NOT EXISTS "${bv_vst3_common_header}")
    set(bv_vst3_common_header "/usr/share/juce/modules/juce_audio_processors/format_types/juce_VST3Common.h")
endif()
set(bv_vst3_mend_dir "${CMAKE_BINARY_DIR}/vst3-client-mend")
set(bv_vst3_mended FALSE)
if(EXISTS "${bv_vst3_common_header}")
    file(READ "${bv_vst3_common_header}" bv_vst3_common)
    set(bv_vst3_copying "const auto mapping = map[busIndex];")
    string(FIND "${bv_vst3_common}" "${bv_vst3_copying}" bv_vst3_found)
    if(NOT bv_vst3_found EQUAL -1)
        string(REPLACE "${bv_vst3_copying}" "const auto& mapping = map[busIndex];" bv_vst3_common "${bv_vst3_common}")
        # Written only when it changes, so that configuring again compiles nothing again.
        file(WRITE "${bv_vst3_mend_dir}/juce_VST3Common.h.new" "${bv_vst3_common}")
        file(MAKE_DIRECTORY "${bv_vst3_mend_dir}/juce_audio_processors/format_types")
        file(COPY_FILE "${bv_vst3_mend_dir}/juce_VST3Common.h.new"
             "${bv_vst3_mend_dir}/juce_audio_processors/format_types/juce_VST3Common.h" ONLY_IF_DIFFERENT)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${bv_vst3_common_header}")
        set(bv_vst3_mended TRUE)
    endif()
endif()

# The wrapper includes the header as <juce_audio_processors/format_types/juce_VST3Common.h>: the
# mended copy's folder comes first on the target's include path.
function(bv_mend_vst3_client target)
    if(bv_vst3_mended)
        target_include_directories(${target} BEFORE PRIVATE "${bv_vst3_mend_dir}")
    endif()
endfunction()
