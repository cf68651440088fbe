# The view toolkit's embedded resources, made in the build tree: the fifteen typefaces as binary
# data, and the built-in pictures that bv-pictures draws.
if(NOT TARGET bv_gui)
    return()
endif()

# --- Typefaces ---------------------------------------------------------------------------------
# The Roboto faces come from Debian's fonts-roboto-unhinted; Montserrat and Teko from the cache that
# scripts/fetch-fonts fills. Both folders can be overridden on the command line.
if(NOT VELMORA_ROBOTO_DIR)
    set(VELMORA_ROBOTO_DIR "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF")
endif()
if(NOT VELMORA_FONT_CACHE)
    if(DEFINED ENV{VELMORA_FONT_CACHE} AND NOT "$ENV{VELMORA_FONT_CACHE}" STREQUAL "")
        set(VELMORA_FONT_CACHE "$ENV{VELMORA_FONT_CACHE}")
    else()
        set(VELMORA_FONT_CACHE "$ENV{HOME}/.cache/velmora/fonts")
    endif()
endif()

# In the order of the font types 0 to 14; the regular Roboto face stands in for Roboto-bv-mod.
set(bv_gui_font_files
    "${VELMORA_ROBOTO_DIR}/Roboto-Black.ttf"
    "${VELMORA_ROBOTO_DIR}/Roboto-BlackItalic.ttf"
    "${VELMORA_ROBOTO_DIR}/Roboto-Bold.ttf"
    "${VELMORA_ROBOTO_DIR}/Roboto-BoldItalic.ttf"
    "${VELMORA_ROBOTO_DIR}/Roboto-Medium.ttf"
    "${VELMORA_ROBOTO_DIR}/Roboto-MediumItalic.ttf"
    "${VELMORA_ROBOTO_DIR}/Roboto-Regular.ttf"
    "${VELMORA_ROBOTO_DIR}/Roboto-Italic.ttf"
    "${VELMORA_ROBOTO_DIR}/Roboto-Light.ttf"
    "${VELMORA_ROBOTO_DIR}/Roboto-LightItalic.ttf"
    "${VELMORA_ROBOTO_DIR}/Roboto-Thin.ttf"
    "${VELMORA_ROBOTO_DIR}/Roboto-ThinItalic.ttf"
    "${VELMORA_FONT_CACHE}/Montserrat_300Light.ttf"
    "${VELMORA_FONT_CACHE}/Montserrat_600SemiBold.ttf"
    "${VELMORA_FONT_CACHE}/Teko_400Regular.ttf")
foreach(font IN LISTS bv_gui_font_files)
    if(NOT EXISTS "${font}")
        message(FATAL_ERROR "The typeface ${font} is missing: run scripts/install-deps "
            "(it installs fonts-roboto-unhinted and fetches the others into VELMORA_FONT_CACHE).")
    endif()
endforeach()

# juceaide writes one source per file and a header of names and sizes (the file name with its dot
# as an underscore and other punctuation dropped: Roboto-Black.ttf becomes RobotoBlack_ttf).
set(bv_gui_font_folder "${CMAKE_CURRENT_BINARY_DIR}/embedded-fonts")
set(bv_gui_font_sources "${bv_gui_font_folder}/EmbeddedFonts.h")
list(LENGTH bv_gui_font_files font_count)
foreach(index RANGE 1 ${font_count})
    list(APPEND bv_gui_font_sources "${bv_gui_font_folder}/BinaryData${index}.cpp")
endforeach()
string(JOIN "\n" font_list ${bv_gui_font_files})
file(CONFIGURE OUTPUT "${bv_gui_font_folder}/input_file_list" CONTENT "${font_list}\n" @ONLY)
add_custom_command(OUTPUT ${bv_gui_font_sources}
    COMMAND juce::juceaide binarydata EmbeddedFonts EmbeddedFonts.h "${bv_gui_font_folder}"
        "${bv_gui_font_folder}/input_file_list"
    DEPENDS "${bv_gui_font_folder}/input_file_list" ${bv_gui_font_files}
    COMMENT "Embedding the typefaces"
    VERBATIM)

# --- Built-in pictures -------------------------------------------------------------------------
# The generator is added from here, before the tools folder is reached (tools/bv-pictures then skips
# itself), so that the toolkit builds in configurations without the tools. A build whose framework
# runs slowly (ThreadSanitizer's: drawing takes minutes there instead of seconds) may draw with the
# generator another build of this checkout made: VELMORA_PICTURES_GENERATOR names that executable.
set(VELMORA_PICTURES_GENERATOR "" CACHE FILEPATH
    "bv-pictures of another build of this checkout to draw the built-in pictures with (empty: build it here)")
if(VELMORA_PICTURES_GENERATOR)
    if(NOT EXISTS "${VELMORA_PICTURES_GENERATOR}")
        message(FATAL_ERROR "VELMORA_PICTURES_GENERATOR: ${VELMORA_PICTURES_GENERATOR} does not exist (build bv-pictures there first)")
    endif()
    set(bv_gui_picture_generator "${VELMORA_PICTURES_GENERATOR}")
else()
    if(NOT TARGET bv-pictures)
        add_subdirectory("${CMAKE_SOURCE_DIR}/tools/bv-pictures" "${CMAKE_CURRENT_BINARY_DIR}/bv-pictures")
    endif()
    set(bv_gui_picture_generator bv-pictures)
endif()
set(bv_gui_picture_folder "${CMAKE_CURRENT_BINARY_DIR}/built-in-pictures")
set(bv_gui_picture_sources
    "${bv_gui_picture_folder}/bv/gui/base/BuiltInPictures.h"
    "${bv_gui_picture_folder}/bv/gui/base/BuiltInPictures.cpp")
add_custom_command(OUTPUT ${bv_gui_picture_sources}
    COMMAND "${bv_gui_picture_generator}" "${bv_gui_picture_folder}/png" ${bv_gui_picture_sources}
    DEPENDS "${bv_gui_picture_generator}"
    COMMENT "Drawing the built-in pictures"
    VERBATIM)

target_sources(bv_gui PRIVATE ${bv_gui_font_sources} ${bv_gui_picture_sources})
target_include_directories(bv_gui PRIVATE "${bv_gui_font_folder}" PUBLIC "${bv_gui_picture_folder}")
