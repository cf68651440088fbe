# Run by CTest (not by CMake's configure) from the include file bv_discover_tests writes for a test
# program: lists the program's tests and adds them to CTest in shards of several tests, each shard
# one process. A process start costs more than most unit tests take (about 0.08 s of processor time,
# 0.27 s under AddressSanitizer), so one process per test spent more on starting than on testing.
#
# Set by the include file:
#   bv_shard_program      the program's target name, the first part of every CTest name
#   bv_shard_executable   its path
#   bv_shard_size         the most tests one shard runs
#   bv_shard_directory    the working directory of its tests
#   bv_shard_environment  the environment of its tests (a list of NAME=VALUE)
#   bv_shard_label_rules  a list of <label>=<regular expression>: the tests whose names (Suite.Name)
#                         match the expression carry the label (bv_label_tests)
#   bv_shard_alone        a list of test names that run alone, with no other test beside them
#                         (bv_run_tests_alone)
#
# Tests of the same labels share shards, so that ctest -L and -LE select exactly the tests they
# selected with one process per test. A test that runs alone is an entry of its own under its own
# name, as is each disabled test (shown as disabled, as before). Within a set of shards the tests are
# dealt out in turn, so that the slow tests of one suite spread over the shards. A failing shard's
# output names the failing test (GoogleTest's "[  FAILED  ]" lines, or the "[ RUN      ]" line of a
# test that crashed it).

# CTest reads this with no policies set; include() keeps this setting to this file.
cmake_policy(VERSION 3.22)

# A function, so that one program's variables never meet the next one's in the same CTest file.
function(bv_add_test_shards)
    if(NOT EXISTS "${bv_shard_executable}")
        add_test("${bv_shard_program}_NOT_BUILT" "${bv_shard_program}_NOT_BUILT")
        return()
    endif()

    execute_process(COMMAND "${bv_shard_executable}" --gtest_list_tests
        WORKING_DIRECTORY "${bv_shard_directory}"
        TIMEOUT 60
        OUTPUT_VARIABLE listing
        RESULT_VARIABLE listing_result)
    if(NOT listing_result EQUAL 0)
        # A program that cannot list its tests fails as a test of its own, rather than dropping them.
        add_test("${bv_shard_program}.list_tests" "${bv_shard_executable}" --gtest_list_tests)
        return()
    endif()

    # GoogleTest's listing: a suite's line ("Suite." or "Prefix/Suite/0.  # TypeParam = ..."), then one
    # line per test, two spaces in ("Name" or "Name/0  # GetParam() = ..."). The comments go first, so
    # that no parameter's text (which may hold anything) reaches the list.
    string(REGEX REPLACE "[ ]+#[^\n]*" "" listing "${listing}")
    string(REPLACE "\n" ";" lines "${listing}")
    set(suite "")
    set(names "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^([^ ].*)\\.$")
            set(suite "${CMAKE_MATCH_1}")
        elseif(line MATCHES "^  ([^ ]+)$" AND NOT suite STREQUAL "")
            list(APPEND names "${suite}.${CMAKE_MATCH_1}")
        endif()
    endforeach()

    set(groups "")
    foreach(name IN LISTS names)
        if(name MATCHES "(^|\\.)DISABLED_")
            add_test("${name}" "${bv_shard_executable}" "--gtest_filter=${name}" --gtest_also_run_disabled_tests)
            set_tests_properties("${name}" PROPERTIES DISABLED TRUE WORKING_DIRECTORY "${bv_shard_directory}")
            continue()
        endif()
        set(labels "")
        foreach(rule IN LISTS bv_shard_label_rules)
            string(FIND "${rule}" "=" split)
            string(SUBSTRING "${rule}" 0 ${split} label)
            math(EXPR split "${split} + 1")
            string(SUBSTRING "${rule}" ${split} -1 pattern)
            if(name MATCHES "${pattern}" AND NOT label IN_LIST labels)
                list(APPEND labels "${label}")
            endif()
        endforeach()
        if(name IN_LIST bv_shard_alone)
            add_test("${name}" "${bv_shard_executable}" "--gtest_filter=${name}")
            set_tests_properties("${name}" PROPERTIES RUN_SERIAL TRUE WORKING_DIRECTORY "${bv_shard_directory}"
                ENVIRONMENT "${bv_shard_environment}" SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
            if(labels)
                set_tests_properties("${name}" PROPERTIES LABELS "${labels}")
            endif()
            continue()
        endif()
        # One group per set of labels, named by them ("plain" for none).
        list(SORT labels)
        string(REPLACE ";" "." group "${labels}")
        if(group STREQUAL "")
            set(group plain)
        endif()
        if(NOT group IN_LIST groups)
            list(APPEND groups "${group}")
            set(group_labels_${group} "${labels}")
            set(group_names_${group} "")
        endif()
        list(APPEND group_names_${group} "${name}")
    endforeach()

    # The labelled groups first: their tests (threads, timers) are the longest, and CTest, which on a
    # first run knows no test's time, starts its entries in this order.
    if(plain IN_LIST groups)
        list(REMOVE_ITEM groups plain)
        list(APPEND groups plain)
    endif()
    foreach(group IN LISTS groups)
        list(LENGTH group_names_${group} count)
        # A labelled test (threads) runs for seconds, waiting on threads and timers, and many times
        # that under ThreadSanitizer: their shards hold a fifth as many, so that none comes near the
        # time limit of one CTest entry and they still spread over the processors.
        set(size ${bv_shard_size})
        if(NOT group STREQUAL "plain")
            math(EXPR size "(${size} + 4) / 5")
        endif()
        math(EXPR shards "(${count} + ${size} - 1) / ${size}")
        set(index 0)
        foreach(name IN LISTS group_names_${group})
            math(EXPR shard "${index} % ${shards}")
            list(APPEND shard_${group}_${shard} "${name}")
            math(EXPR index "${index} + 1")
        endforeach()
        if(group STREQUAL "plain")
            set(prefix "${bv_shard_program}.part")
        else()
            set(prefix "${bv_shard_program}.${group}.part")
        endif()
        math(EXPR last "${shards} - 1")
        foreach(shard RANGE ${last})
            math(EXPR number "${shard} + 1")
            set(test_name "${prefix}_${number}_of_${shards}")
            list(JOIN shard_${group}_${shard} ":" filter)
            add_test("${test_name}" "${bv_shard_executable}" "--gtest_filter=${filter}")
            # No skip expression here: one skipped test would mark the whole shard skipped, failures and all.
            set_tests_properties("${test_name}" PROPERTIES WORKING_DIRECTORY "${bv_shard_directory}"
                ENVIRONMENT "${bv_shard_environment}")
            if(group_labels_${group})
                set_tests_properties("${test_name}" PROPERTIES LABELS "${group_labels_${group}}")
            endif()
        endforeach()
    endforeach()
endfunction()

bv_add_test_shards()
