# The measured head-related impulse-response set that the binaural renderer embeds is converted at
# build time from Debian's SOFA file (package libmysofa1, read with libmysofa-dev) by hrir-convert, a
# small program of this folder; its output stays in the build tree and is compiled into the library.
#
# bv_embed_hrir_set(<target>) adds the generated source to <target>. It is included from the module
# that owns the renderer, not built as a stand-alone tool, so that every configuration of the build
# that has the renderer also has its data.

set(BV_HRIR_SOFA_FILE "/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa"
    CACHE FILEPATH "SOFA file of the measured HRIR set embedded in the binaural renderer")
set(BV_HRIR_CONVERT_DIR "${CMAKE_CURRENT_LIST_DIR}")
# A sanitizer build may convert with the converter another build of this checkout made, as it draws
# the built-in pictures with that build's generator: the converter is no part of what it checks. The
# Windows cross build converts with the Linux build's, so that the set is the same bits.
set(VELMORA_HRIR_CONVERTER "" CACHE FILEPATH
    "hrir_convert of another build of this checkout to convert the set with (empty: build it here)")
if(NOT VELMORA_HRIR_CONVERTER)
    pkg_check_modules(BV_MYSOFA REQUIRED IMPORTED_TARGET libmysofa)
endif()

function(bv_embed_hrir_set target)
    if(NOT TARGET ${target})
        return()
    endif()
    set(plugin_sources "${CMAKE_SOURCE_DIR}/bv-plugin/Source")
    set(converter hrir_convert)
    if(VELMORA_HRIR_CONVERTER)
        if(NOT EXISTS "${VELMORA_HRIR_CONVERTER}")
            message(FATAL_ERROR "VELMORA_HRIR_CONVERTER: ${VELMORA_HRIR_CONVERTER} does not exist (build hrir_convert there first)")
        endif()
        set(converter "${VELMORA_HRIR_CONVERTER}")
    elseif(NOT TARGET hrir_convert)
        # The converter resamples with the renderer's own resampler, and makes the tables the loaders
        # make of the set with the loaders themselves, compiled in from their sources with the
        # project's options, so that they are the same bits as a load would make.
        add_executable(hrir_convert
            "${BV_HRIR_CONVERT_DIR}/main.cpp"
            "${BV_HRIR_CONVERT_DIR}/DiffuseFieldEqualiser.cpp"
            "${BV_HRIR_CONVERT_DIR}/LowFrequencyExtension.cpp"
            "${BV_HRIR_CONVERT_DIR}/RealTransform.cpp"
            "${BV_HRIR_CONVERT_DIR}/SphereHull.cpp"
            "${plugin_sources}/bv/plugin/audio/render/binaural/PolyphaseResampler.cpp"
            "${plugin_sources}/bv/plugin/audio/render/binaural/HrtfDatabaseInfo.cpp"
            "${plugin_sources}/bv/plugin/audio/render/binaural/HrtfBlendProducts.cpp"
            "${plugin_sources}/bv/plugin/audio/render/binaural/HrtfDerivedTables.cpp"
            "${plugin_sources}/bv/plugin/audio/render/binaural/HrtfResponseAlignment.cpp"
            "${plugin_sources}/bv/plugin/audio/render/binaural/HrtfTables.cpp"
            "${plugin_sources}/bv/plugin/audio/render/binaural/TriangleLocator.cpp"
            "${plugin_sources}/bv/plugin/audio/dsp/RealFft.cpp"
            "${plugin_sources}/bv/plugin/audio/dsp/VectorOps.cpp")
        target_include_directories(hrir_convert PRIVATE "${plugin_sources}")
        # The tables' directions are the core's vectors.
        target_link_libraries(hrir_convert PRIVATE bv_project_options bv_core PkgConfig::BV_MYSOFA bv_fftw)
    endif()

    set(output_dir "${CMAKE_BINARY_DIR}/generated/hrir")
    add_custom_command(
        OUTPUT "${output_dir}/EmbeddedHrirData.cpp" "${output_dir}/hrir-set.bin" "${output_dir}/hrir-triangulation.bin"
               "${output_dir}/hrir-set-unequalised.bin"
        COMMAND "${converter}" "${BV_HRIR_SOFA_FILE}" "${output_dir}"
        DEPENDS "${converter}" "${BV_HRIR_SOFA_FILE}"
        COMMENT "Converting the measured HRIR set for the binaural renderer"
        VERBATIM)
    target_sources(${target} PRIVATE "${output_dir}/EmbeddedHrirData.cpp")
    # The module's tests compare the equalised set with the set as measured.
    if(TARGET ${target}_tests)
        target_compile_definitions(${target}_tests PRIVATE
            BV_HRIR_UNEQUALISED_SET="${output_dir}/hrir-set-unequalised.bin")
    endif()
endfunction()
