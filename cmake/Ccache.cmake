# ccache when present. The build folder is left out of the hash and paths are made relative to the
# source tree, so that several build folders of one checkout (normal, sanitizer) share the cache.
find_program(VELMORA_CCACHE ccache)
if(VELMORA_CCACHE)
    set(launcher env CCACHE_NOHASHDIR=1 CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_SLOPPINESS=pch_defines,time_macros
        ${VELMORA_CCACHE})
    set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()
