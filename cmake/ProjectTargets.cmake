# Settings that every target of our own shares: warnings, visibility and the sanitizers.
add_library(bv_project_options INTERFACE)
target_compile_options(bv_project_options INTERFACE -Wall -Wextra)
if(WIN32)
    # The Windows C library's math.h names M_PI and its kind only when asked, as glibc's does by default.
    target_compile_definitions(bv_project_options INTERFACE _USE_MATH_DEFINES)
endif()
# Nothing of ours reads errno after a math function nor tests or traps floating-point exceptions:
# without them a square root is one instruction (correctly rounded either way) and a loop that
# chooses between values computes both and blends, so that it can be vectorised. Neither changes
# the value of any operation. No product and sum is contracted into a fused multiply-add, whatever
# the target or the compiler's default: the output's "same bits" (the vector clones and the
# baseline, the first accepting triangle, the kept-output reference) rely on every sum and product
# being rounded on its own.
target_compile_options(bv_project_options INTERFACE -fno-math-errno -fno-trapping-math -ffp-contract=off)
# The DSP loops (the voices' grains and spline, the renderers' per-sample and spectrum loops) run over
# every sample of every source, with trip counts not known at compile time, which GCC's default -O2
# cost model ("very cheap") leaves scalar. The dynamic model vectorises them behind a run-time check
# of the count. Vectorising neither reorders a sum nor contracts a product, so no value changes.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(bv_project_options INTERFACE -fvect-cost-model=dynamic)
endif()
# A sanitizer's report names the file and line of each frame, which the line tables alone give: the
# sanitizer builds keep no more debug information than that (-g1), so their compiles and links do not
# spend their time writing types and variables nobody reads there.
set(bv_sanitizer_debug_info $<$<CONFIG:RelWithDebInfo,Debug>:-g1>)
if(VELMORA_SANITIZE)
    target_compile_options(bv_project_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
        -fno-sanitize-recover=undefined ${bv_sanitizer_debug_info})
    target_link_options(bv_project_options INTERFACE -fsanitize=address,undefined)
endif()
# The framework is built with ThreadSanitizer too (Dependencies.cmake): its atomics and its own threads
# (timers, the message queue) must be seen, or every exchange with them would look like a race.
if(VELMORA_SANITIZE_THREAD)
    target_compile_options(bv_project_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer
        ${bv_sanitizer_debug_info})
    target_link_options(bv_project_options INTERFACE -fsanitize=thread)
endif()

# Our libraries and test programs are compiled as unity builds: each group of sources is one
# translation unit, so the framework's and GoogleTest's headers are parsed once per group rather
# than once per file. A group gives every function its own code as a file alone does (no value
# changes), so a build with it and one without give the same output.
option(VELMORA_UNITY_BUILD "Compile our libraries and test programs in groups of sources (unity build)" ON)
set(VELMORA_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per translation unit of the unity build")
function(bv_unity_build)
    if(VELMORA_UNITY_BUILD)
        set_target_properties(${ARGN} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VELMORA_UNITY_BATCH_SIZE})
        # GCC takes each grouped source for a header and warns of a type whose base lives in the
        # source's anonymous namespace (a test fixture, for one); in a group that holds no fault.
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            foreach(target IN LISTS ARGN)
                target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
            endforeach()
        endif()
    endif()
endfunction()

# Helpers shared by every test executable (the allocation counter replaces operator new in the
# executables whose tests use it).
if(VELMORA_BUILD_TESTS)
    # Each platform's aligned blocks in a file of its own (see bv_platform_sources).
    set(aligned_memory "${CMAKE_SOURCE_DIR}/test-support/bv/test/AlignedMemory.cpp")
    if(WIN32)
        set(aligned_memory "${CMAKE_SOURCE_DIR}/test-support/bv/test/AlignedMemoryWindows.cpp")
    endif()
    add_library(bv_test_support STATIC "${CMAKE_SOURCE_DIR}/test-support/bv/test/AllocationCounter.cpp"
        "${aligned_memory}")
    target_include_directories(bv_test_support PUBLIC "${CMAKE_SOURCE_DIR}/test-support")
    target_link_libraries(bv_test_support PUBLIC bv_project_options bv_juce)
endif()

# bv_test_code(<targets>...)
# A test program's own sources are compiled at -Og in every build: what they do is set up, drive and
# measure the code under test, which keeps the build type's -O2 in its libraries (and in the plug-in
# the end-to-end tests load). -Og compiles them fastest of the levels that still optimise (one group
# of bv_core's tests under AddressSanitizer and UndefinedBehaviorSanitizer: 48.5 s at -O1, 19.6 s
# at -Og; a group of the plain build's plug-in tests 32.5 s against 24.8 s), where most of a sanitizer
# build's time went. The same checks are compiled in at either level, and no value changes: nothing
# here is compiled with a flag that lets the optimiser reorder or contract floating-point operations.
function(bv_test_code)
    foreach(target IN LISTS ARGN)
        target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-Og>)
    endforeach()
endfunction()

# bv_platform_sources(<list variable>)
# Each platform's code sits in files of its own: a source named <Name>Windows.cpp is the Windows
# form of the <Name>.cpp beside it. On Windows the pair's Windows file is compiled in the other's
# place; elsewhere the Windows files are left out.
function(bv_platform_sources variable)
    set(kept)
    foreach(source IN LISTS ${variable})
        if(source MATCHES "Windows\\.cpp$")
            if(WIN32)
                list(APPEND kept "${source}")
            endif()
        elseif(WIN32 AND source MATCHES "\\.cpp$")
            string(REGEX REPLACE "\\.cpp$" "Windows.cpp" counterpart "${source}")
            if(NOT EXISTS "${counterpart}")
                list(APPEND kept "${source}")
            endif()
        else()
            list(APPEND kept "${source}")
        endif()
    endforeach()
    set(${variable} "${kept}" PARENT_SCOPE)
endfunction()

# bv_windows_test_program(<target>)
# A test program of the Windows build: put in the build's bin folder and built by windows_tests.
function(bv_windows_test_program target)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
    if(NOT TARGET windows_tests)
        add_custom_target(windows_tests)
    endif()
    add_dependencies(windows_tests ${target})
endfunction()

# bv_windows_test_sources(<list variable>)
# On Windows, the test files that test POSIX behaviour (they include a POSIX or X11 header, directly or
# through a test helper that does) are left out; docs/development.md lists them and why. Elsewhere
# the list stays as it is.
function(bv_windows_test_sources variable)
    if(NOT WIN32)
        return()
    endif()
    set(posix_header_pattern "#include [<\"]([^>\"]*/)?(unistd\\.h|dlfcn\\.h|fcntl\\.h|signal\\.h|poll\\.h|spawn\\.h|sys/[a-z]+\\.h|X11/|bv/test/TemporaryHome\\.h|bv/test/PageFaultCounter\\.h|FilesTestSupport\\.h|GuiSnapshot\\.h|MenuViewTestSupport\\.h|EditorTestSupport\\.h|VelmoraProcessorTestSupport\\.h|LoopbackHttpServer\\.h|PresetTestSupport\\.h|HostTestSupport\\.h)")
    set(kept)
    foreach(source IN LISTS ${variable})
        file(STRINGS "${source}" posix_includes REGEX "${posix_header_pattern}")
        if(NOT posix_includes)
            list(APPEND kept "${source}")
        endif()
    endforeach()
    set(${variable} "${kept}" PARENT_SCOPE)
endfunction()

# How many of a test program's tests one CTest entry runs, in one process. 1, the default, gives
# every test an entry of its own named Suite.Name (ctest -R picks one test). More gives each program
# entries named <program>.part_<n>_of_<m> (<program>.<labels>.part_... for labelled tests), each
# running up to that many tests in one process: scripts/test runs so, since a process start costs
# more processor time than most of these tests take. Either way the same tests run, with the same
# labels, and the tests that run alone keep entries of their own (cmake/TestShards.cmake).
set(VELMORA_TESTS_PER_PROCESS 1 CACHE STRING "Tests of one program that one CTest entry runs in one process")
if(NOT VELMORA_TESTS_PER_PROCESS MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "VELMORA_TESTS_PER_PROCESS is a whole number from 1, not ${VELMORA_TESTS_PER_PROCESS}")
endif()

# bv_discover_tests(<test executable target> ENVIRONMENT <NAME=VALUE>...)
# Registers the GoogleTest program's tests with CTest, in shards of VELMORA_TESTS_PER_PROCESS tests,
# or one entry per test (GoogleTest's discovery) when that is 1. Either way the labels of
# bv_label_tests and the tests of bv_run_tests_alone, given after this, apply.
function(bv_discover_tests target)
    cmake_parse_arguments(ARG "" "" "ENVIRONMENT" ${ARGN})
    if(VELMORA_TESTS_PER_PROCESS EQUAL 1)
        gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
        return()
    endif()
    set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}_shards.cmake")
    # The labels and the tests run alone are read from the target's properties when the build
    # system is generated, after every bv_label_tests and bv_run_tests_alone of the module.
    string(CONCAT content
        "set(bv_shard_program [==[${target}]==])\n"
        "set(bv_shard_executable [==[$<TARGET_FILE:${target}>]==])\n"
        "set(bv_shard_size ${VELMORA_TESTS_PER_PROCESS})\n"
        "set(bv_shard_directory [==[${CMAKE_CURRENT_BINARY_DIR}]==])\n"
        "set(bv_shard_environment [==[${ARG_ENVIRONMENT}]==])\n"
        "set(bv_shard_label_rules [==[$<TARGET_PROPERTY:${target},BV_TEST_LABEL_RULES>]==])\n"
        "set(bv_shard_alone [==[$<TARGET_PROPERTY:${target},BV_TESTS_RUN_ALONE>]==])\n"
        "include([==[${CMAKE_SOURCE_DIR}/cmake/TestShards.cmake]==])\n")
    file(GENERATE OUTPUT "${script}" CONTENT "${content}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
    set_property(TARGET ${target} PROPERTY BV_TESTS_SHARDED TRUE)
endfunction()

# bv_add_module(<target> [DEPENDS <libraries>...])
# A module is one static library of everything under Source/, with its tests in Tests/ as one
# executable registered with CTest.
function(bv_add_module target)
    cmake_parse_arguments(ARG "" "" "DEPENDS;TEST_DEPENDS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
        "${CMAKE_CURRENT_SOURCE_DIR}/Source/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/Source/*.h")
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    if(NOT sources)
        # A module whose sources have not arrived yet: nothing to build, nothing to test.
        return()
    endif()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
        "${CMAKE_CURRENT_SOURCE_DIR}/Source/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/Source/*.h")
    bv_platform_sources(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/Source")
    # A module library that has no sources yet is no target: leave it out until it has.
    set(dependencies)
    foreach(dependency IN LISTS ARG_DEPENDS)
        if(TARGET ${dependency} OR NOT dependency MATCHES "^bv_")
            list(APPEND dependencies ${dependency})
        endif()
    endforeach()
    target_link_libraries(${target} PUBLIC bv_project_options ${dependencies})
    set_target_properties(${target} PROPERTIES
        C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN TRUE)
    bv_unity_build(${target})

    if(VELMORA_BUILD_TESTS)
        file(GLOB test_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/Tests/*.cpp")
        bv_platform_sources(test_sources)
        bv_windows_test_sources(test_sources)
        if(test_sources)
            add_executable(${target}_tests ${test_sources})
            target_link_libraries(${target}_tests PRIVATE ${target} bv_test_support ${ARG_TEST_DEPENDS} GTest::gtest GTest::gtest_main
                GTest::gmock)
            bv_unity_build(${target}_tests)
            bv_test_code(${target}_tests)
            if(WIN32)
                # Run whole under Wine by scripts/test-windows, not test by test through CTest.
                bv_windows_test_program(${target}_tests)
            else()
                bv_discover_tests(${target}_tests ENVIRONMENT "VELMORA_TEST_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
            endif()
        endif()
    endif()
endfunction()

# The project's libraries that exist so far, for tools and benchmarks that may use any of them.
set(BV_ALL_MODULES bv_velmora bv_plugin bv_gui bv_audio bv_core)
function(bv_link_existing_modules target)
    foreach(module IN LISTS BV_ALL_MODULES)
        if(TARGET ${module})
            target_link_libraries(${target} PRIVATE ${module})
        endif()
    endforeach()
endfunction()

# bv_label_tests(<test executable target> <label> <regular expressions>...)
# The discovered tests of the executable whose names (Suite.Name) match one of the expressions get
# the label, so that a run can pick them with ctest -L <label>.
function(bv_label_tests target label)
    if(NOT VELMORA_BUILD_TESTS OR NOT TARGET ${target})
        return()
    endif()
    list(JOIN ARGN "|" pattern)
    get_target_property(sharded ${target} BV_TESTS_SHARDED)
    if(sharded)
        # Applied by the shards' own script (bv_discover_tests).
        set_property(TARGET ${target} APPEND PROPERTY BV_TEST_LABEL_RULES "${label}=${pattern}")
        return()
    endif()
    set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}_${label}_label.cmake")
    # Run by CTest after the include file of the discovered tests, which lists them in <target>_TESTS.
    string(CONCAT content
        "foreach(test_name IN LISTS ${target}_TESTS)\n"
        "    if(test_name MATCHES [==[${pattern}]==])\n"
        "        set_tests_properties(\"\${test_name}\" PROPERTIES LABELS ${label})\n"
        "    endif()\n"
        "endforeach()\n")
    file(GENERATE OUTPUT "${script}" CONTENT "${content}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()

# bv_thread_tests(<test executable target> SOURCES <test sources>... NAMES <regular expressions>...)
# The tests that run code on more than one thread, for the ThreadSanitizer run: the discovered tests
# whose names match one of the expressions get the label "threads". SOURCES are the test files
# (relative to the module) that hold them: a ThreadSanitizer build, which runs those tests alone,
# compiles the executable from these files only, and none of the module's other tests.
function(bv_thread_tests target)
    cmake_parse_arguments(ARG "" "" "SOURCES;NAMES" ${ARGN})
    if(NOT VELMORA_BUILD_TESTS OR NOT TARGET ${target})
        return()
    endif()
    bv_label_tests(${target} threads ${ARG_NAMES})
    if(VELMORA_SANITIZE_THREAD)
        list(TRANSFORM ARG_SOURCES PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/")
        foreach(source IN LISTS ARG_SOURCES)
            if(NOT EXISTS "${source}")
                message(FATAL_ERROR "bv_thread_tests(${target}): ${source} does not exist")
            endif()
        endforeach()
        set_property(TARGET ${target} PROPERTY SOURCES ${ARG_SOURCES})
    endif()
endfunction()

# bv_run_tests_alone(<test executable target> <test names>...)
# The named tests of the executable run with no other test beside them, even in a parallel run: they
# need what a neighbour would take (the display's keyboard focus, for one).
function(bv_run_tests_alone target)
    if(NOT VELMORA_BUILD_TESTS OR NOT TARGET ${target})
        return()
    endif()
    get_target_property(sharded ${target} BV_TESTS_SHARDED)
    if(sharded)
        # Applied by the shards' own script (bv_discover_tests).
        set_property(TARGET ${target} APPEND PROPERTY BV_TESTS_RUN_ALONE ${ARGN})
        return()
    endif()
    set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}_run_alone.cmake")
    set(content "")
    foreach(test_name IN LISTS ARGN)
        string(APPEND content "set_tests_properties([==[${test_name}]==] PROPERTIES RUN_SERIAL TRUE)\n")
    endforeach()
    file(GENERATE OUTPUT "${script}" CONTENT "${content}")
    # After the include file of the discovered tests, which the module added before.
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()
