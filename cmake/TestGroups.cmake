# The test programs' tests as CTest entries of up to SKIFFA_TEST_GROUP_SIZE
# tests of one suite, each entry one process.
#
# Starting a sanitized test program costs 20-180 ms of processor time before
# its first test runs (the loader relocating the Qt libraries and an 80 MB
# program, the sanitizers mapping their shadow, the leak check at exit): one
# process per test spent about 190 processor-seconds of every run on that
# alone, a fifth of the whole test phase on two cores. A suite's tests share
# their fixtures' subject, so they share a process; groups stay small enough
# to keep both cores busy to the end. An entry is named by its first test,
# with "+N" for the N others it runs (a group of one keeps the test's name),
# so `ctest -R Suite` still finds a suite. -DSKIFFA_TEST_GROUPS=OFF gives
# GoogleTest's own discovery, one entry per test.
#
# gtest_discover_tests is replaced with a function taking the arguments the
# project uses (PROPERTIES, DISCOVERY_TIMEOUT, TEST_FILTER); the tests are
# listed when the program is built, as GoogleTest's POST_BUILD discovery does.
# Tests that must keep a process and an entry of their own are named with
# skiffa_tests_apart() before their program's discovery.
option(SKIFFA_TEST_GROUPS "Run a suite's tests in shared processes (CTest entries of several tests)" ON)
set(SKIFFA_TEST_GROUP_SIZE 8 CACHE STRING "Most tests in one CTest entry of grouped tests")

function(skiffa_tests_apart)
  set_property(DIRECTORY APPEND PROPERTY SKIFFA_TESTS_APART ${ARGN})
endfunction()

if(NOT SKIFFA_TEST_GROUPS)
  return()
endif()

set(SKIFFA_TEST_GROUPS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/TestGroupsWrite.cmake)

function(gtest_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DISCOVERY_TIMEOUT;TEST_FILTER" "PROPERTIES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "gtest_discover_tests(${target}): arguments the grouped discovery does not take: "
                        "${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_DISCOVERY_TIMEOUT)
    set(arg_DISCOVERY_TIMEOUT 60)
  endif()
  # A program may be discovered more than once (two filters, two labels).
  get_property(count TARGET ${target} PROPERTY SKIFFA_TEST_GROUP_COUNT)
  if(NOT count)
    set(count 0)
  endif()
  math(EXPR count "${count} + 1")
  set_property(TARGET ${target} PROPERTY SKIFFA_TEST_GROUP_COUNT ${count})
  get_property(apart DIRECTORY PROPERTY SKIFFA_TESTS_APART)

  set(base ${CMAKE_CURRENT_BINARY_DIR}/${target}[${count}])
  # The arguments go through a file: properties hold semicolons and "=".
  file(GENERATE OUTPUT ${base}_groups_args.cmake CONTENT
"set(executable [==[$<TARGET_FILE:${target}>]==])
set(working_directory [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(filter [==[${arg_TEST_FILTER}]==])
set(timeout [==[${arg_DISCOVERY_TIMEOUT}]==])
set(properties [==[${arg_PROPERTIES}]==])
set(apart [==[${apart}]==])
set(group_size [==[${SKIFFA_TEST_GROUP_SIZE}]==])
set(ctest_file [==[${base}_groups.cmake]==])
")
  add_custom_command(TARGET ${target} POST_BUILD
    BYPRODUCTS ${base}_groups.cmake
    COMMAND ${CMAKE_COMMAND} -D ARGS_FILE=${base}_groups_args.cmake -P ${SKIFFA_TEST_GROUPS_SCRIPT}
    VERBATIM)
  # The entries are written again when ctest finds them older than the
  # program or than their arguments (a test set apart since the last link).
  file(GENERATE OUTPUT ${base}_groups_include.cmake CONTENT
"set(groups [==[${base}_groups.cmake]==])
set(ARGS_FILE [==[${base}_groups_args.cmake]==])
if(EXISTS [==[$<TARGET_FILE:${target}>]==])
  if(NOT EXISTS \${groups} OR NOT \${groups} IS_NEWER_THAN \${ARGS_FILE}
     OR NOT \${groups} IS_NEWER_THAN [==[$<TARGET_FILE:${target}>]==])
    include([==[${SKIFFA_TEST_GROUPS_SCRIPT}]==])
  endif()
  include(\${groups})
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${base}_groups_include.cmake)
endfunction()
