# Lists a test program's tests and writes its CTest entries in groups of a
# suite's tests (cmake/TestGroups.cmake says why). Run with -P after the
# program is built; ARGS_FILE holds the arguments.
cmake_minimum_required(VERSION 3.25)
include(${ARGS_FILE})

set(list_arguments --gtest_list_tests)
if(filter)
  list(APPEND list_arguments --gtest_filter=${filter})
endif()
execute_process(COMMAND ${executable} ${list_arguments}
  WORKING_DIRECTORY ${working_directory}
  TIMEOUT ${timeout}
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE listing_errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${executable} failed (${result}):\n${listing}\n${listing_errors}")
endif()

# Bracket arguments keep every character of a name as it is.
function(skiffa_quoted out text)
  set(${out} "[==[${text}]==]" PARENT_SCOPE)
endfunction()

set(script "")
set(quoted_properties "")
foreach(p IN LISTS properties)
  skiffa_quoted(q "${p}")
  string(APPEND quoted_properties " ${q}")
endforeach()
skiffa_quoted(quoted_executable "${executable}")
skiffa_quoted(quoted_directory "${working_directory}")

# One entry: its tests run by one process of the program.
function(skiffa_write_group)
  list(LENGTH group count)
  if(count EQUAL 0)
    return()
  endif()
  list(GET group 0 first)
  set(name "${first}")
  if(count GREATER 1)
    math(EXPR others "${count} - 1")
    set(name "${first}+${others}")
  endif()
  list(JOIN group ":" joined)
  skiffa_quoted(quoted_name "${name}")
  skiffa_quoted(quoted_filter "--gtest_filter=${joined}")
  string(APPEND script "add_test(${quoted_name} ${quoted_executable} ${quoted_filter})\n")
  string(APPEND script "set_tests_properties(${quoted_name} PROPERTIES WORKING_DIRECTORY ${quoted_directory}")
  if(count EQUAL 1)
    # A group of one that skipped its test counts as skipped; in a larger
    # group the others' results stand.
    string(APPEND script " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]")
  endif()
  string(APPEND script "${quoted_properties})\n")
  set(script "${script}" PARENT_SCOPE)
endfunction()

# A suite's tests in as few groups as the size allows, of even sizes.
function(skiffa_write_suite)
  list(LENGTH members count)
  if(count EQUAL 0)
    return()
  endif()
  math(EXPR groups "(${count} + ${group_size} - 1) / ${group_size}")
  math(EXPR size "(${count} + ${groups} - 1) / ${groups}")
  set(group "")
  foreach(test IN LISTS members)
    list(APPEND group "${test}")
    list(LENGTH group filled)
    if(filled EQUAL size)
      skiffa_write_group()
      set(group "")
    endif()
  endforeach()
  skiffa_write_group()
  set(script "${script}" PARENT_SCOPE)
endfunction()

# "Suite." lines, then "  Test" lines; parameterised ones end in a comment
# ("  # GetParam() = ..."), and disabled tests are not run.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
set(members "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "  +#.*$" "" line "${line}")
  if(line STREQUAL "")
    continue()
  endif()
  if(NOT line MATCHES "^  ")
    skiffa_write_suite()
    set(members "")
    string(REGEX REPLACE "\\.$" "" suite "${line}")
    continue()
  endif()
  string(STRIP "${line}" test)
  if(suite MATCHES "(^|/)DISABLED_" OR test MATCHES "^DISABLED_")
    continue()
  endif()
  set(full "${suite}.${test}")
  if(full IN_LIST apart)
    set(group "${full}")
    skiffa_write_group()
  else()
    list(APPEND members "${full}")
  endif()
endforeach()
skiffa_write_suite()

file(WRITE ${ctest_file} "${script}")
