find_package(JUCE 7.0.5 CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
if(WIN32)
    # Every library is linked from its static archive: MinGW's zlib package also has an import
    # library (libz.dll.a), found first by default, which would make the plug-in need zlib1.dll.
    set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
endif()
pkg_check_modules(VELMORA_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisfile vorbisenc ogg libpng libjpeg zlib)
pkg_check_modules(VELMORA_FFTW REQUIRED fftw3 fftw3f)
# FFTW is linked statically, so that the plug-in has a planner of its own, hidden behind its exports:
# it releases the planner when a host unloads it (RealFft), which it could not do to the system's
# shared library without ending the plans of anything else in the host's process that uses it.
# The single precision library (RealFloatFft) alike, beside it.
find_library(VELMORA_FFTW_STATIC NAMES libfftw3.a HINTS ${VELMORA_FFTW_LIBRARY_DIRS} REQUIRED)
find_library(VELMORA_FFTWF_STATIC NAMES libfftw3f.a HINTS ${VELMORA_FFTW_LIBRARY_DIRS} REQUIRED)
add_library(bv_fftwf STATIC IMPORTED)
set_target_properties(bv_fftwf PROPERTIES IMPORTED_LOCATION "${VELMORA_FFTWF_STATIC}" INTERFACE_LINK_LIBRARIES m)
add_library(bv_fftw STATIC IMPORTED)
set_target_properties(bv_fftw PROPERTIES IMPORTED_LOCATION "${VELMORA_FFTW_STATIC}"
    INTERFACE_INCLUDE_DIRECTORIES "${VELMORA_FFTW_INCLUDE_DIRS}" INTERFACE_LINK_LIBRARIES "m;bv_fftwf")
# velmora-host reads the WAV and AIFF encodings the framework does not (64-bit float, mu-law, A-law,
# AIFC) through libsndfile.
pkg_check_modules(VELMORA_SNDFILE REQUIRED IMPORTED_TARGET sndfile)
# The framework's URL streams run on libcurl (the update check); JUCE links it only for its own targets.
# On Windows they run on the system's WinINet.
if(WIN32)
    add_library(bv_url_streams INTERFACE)
    target_link_libraries(bv_url_streams INTERFACE wininet)
else()
    pkg_check_modules(VELMORA_CURL REQUIRED IMPORTED_TARGET libcurl)
    add_library(bv_url_streams ALIAS PkgConfig::VELMORA_CURL)
endif()
if(WIN32)
    # The cross build's static libcrypto (scripts/windows/dependencies) and the system libraries it calls.
    set(OPENSSL_USE_STATIC_LIBS TRUE)
    find_package(OpenSSL REQUIRED COMPONENTS Crypto)
    set_property(TARGET OpenSSL::Crypto APPEND PROPERTY INTERFACE_LINK_LIBRARIES ws2_32 crypt32 bcrypt)
else()
    find_package(OpenSSL REQUIRED COMPONENTS Crypto)
endif()
find_package(pugixml CONFIG REQUIRED)
find_package(Microsoft.GSL CONFIG REQUIRED)
find_package(Threads REQUIRED)
if(VELMORA_BUILD_TESTS)
    find_package(GTest REQUIRED)
    include(GoogleTest)
endif()
if(VELMORA_BUILD_BENCHMARKS)
    find_package(benchmark REQUIRED)
endif()

# The JUCE modules are compiled once, into one static library that the plug-in, the tools and the
# tests share. Consumers see its include folders as system headers, so the framework's own warnings
# do not drown ours.
add_library(bv_juce STATIC)
# A build whose framework is compiled exactly as another build's (AddressSanitizer and
# UndefinedBehaviorSanitizer instrument our code alone) can link that build's library instead of
# compiling the framework once more: VELMORA_FRAMEWORK_LIBRARY names its libbv_juce.a. The target
# keeps every setting it passes on; only its own compilation is left out.
set(VELMORA_FRAMEWORK_LIBRARY "" CACHE FILEPATH
    "A libbv_juce.a of a build with the same build type and no ThreadSanitizer, linked instead of compiling the framework")
if(VELMORA_FRAMEWORK_LIBRARY)
    if(VELMORA_SANITIZE_THREAD)
        message(FATAL_ERROR "VELMORA_FRAMEWORK_LIBRARY: ThreadSanitizer needs the framework built with it")
    endif()
    if(NOT EXISTS "${VELMORA_FRAMEWORK_LIBRARY}")
        message(FATAL_ERROR "VELMORA_FRAMEWORK_LIBRARY: ${VELMORA_FRAMEWORK_LIBRARY} does not exist (build bv_juce there first)")
    endif()
    foreach(module juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
            juce_audio_basics juce_audio_formats juce_audio_processors)
        get_target_property(module_sources juce::${module} INTERFACE_SOURCES)
        list(FILTER module_sources INCLUDE REGEX "\\.(c|cpp|mm)$")
        set_source_files_properties(${module_sources} PROPERTIES HEADER_FILE_ONLY TRUE)
    endforeach()
    # Ahead of the libraries the framework itself needs, which follow it on the link line.
    target_link_libraries(bv_juce PUBLIC "${VELMORA_FRAMEWORK_LIBRARY}")
endif()
target_link_libraries(bv_juce
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
        juce::juce_audio_basics
        juce::juce_audio_formats
        juce::juce_audio_processors
    PUBLIC
        PkgConfig::VELMORA_CODECS
        bv_url_streams)
if(WIN32)
    # Debian's FLAC sources build with the stack protector, whose runtime MinGW keeps in libssp: after
    # the codecs on the link line.
    target_link_libraries(bv_juce PUBLIC ssp)
endif()
target_compile_definitions(bv_juce
    PUBLIC
        JUCE_WEB_BROWSER=0
        $<IF:$<BOOL:${WIN32}>,JUCE_USE_CURL=0,JUCE_USE_CURL=1>
        JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
        JUCE_PLUGINHOST_VST3=1
        JUCE_MODAL_LOOPS_PERMITTED=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_USE_XSHM=1
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
        JUCE_STRICT_REFCOUNTEDPOINTER=1
    INTERFACE
        $<TARGET_PROPERTY:bv_juce,COMPILE_DEFINITIONS>)
target_include_directories(bv_juce SYSTEM INTERFACE $<TARGET_PROPERTY:bv_juce,INCLUDE_DIRECTORIES>)
set_target_properties(bv_juce PROPERTIES
    POSITION_INDEPENDENT_CODE TRUE
    VISIBILITY_INLINES_HIDDEN TRUE
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)
if(VELMORA_SANITIZE_THREAD)
    # At -Og the instrumented framework compiles in half the time it takes at -O2 (juce_gui_basics.cpp:
    # 80 s at -O2, 51 s at -O1, 47 s at -Og; -O0, with more code to instrument, 63 s), and the threads
    # tests spend little of their time in it.
    target_compile_options(bv_juce PRIVATE -fsanitize=thread -fno-omit-frame-pointer
        $<$<CONFIG:RelWithDebInfo,Debug>:-g1> $<$<CONFIG:RelWithDebInfo,Release>:-Og>)
    # Whatever links the framework links the sanitizer's runtime, the build's own tools included.
    target_link_options(bv_juce INTERFACE -fsanitize=thread)
endif()
