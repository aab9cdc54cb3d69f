# One precompiled header of the test framework and the standard library for
# every test program: a test source spends a third of its compile parsing
# them, and there are hundreds of test sources. The header is made once, by
# a program of its own compiled as every test program is (executables'
# flags: unoptimised in the checked build), and reused by every executable
# that links the test framework. Called once, after every folder is added.
set(SKIFFA_TEST_PCH_HEADERS
  <gtest/gtest.h>
  <algorithm> <array> <chrono> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring> <filesystem> <fstream>
  <functional> <map> <memory> <optional> <set> <span> <sstream> <string> <string_view> <utility> <vector>)

function(skiffa_collect_targets directory out)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(children DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS children)
    skiffa_collect_targets(${child} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(skiffa_share_test_pch)
  if(NOT SKIFFA_TESTS OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  add_executable(SkiffaTestPCH ${PROJECT_SOURCE_DIR}/cmake/pch/TestPCH.cpp)
  target_link_libraries(SkiffaTestPCH PRIVATE GTest::gtest)
  target_precompile_headers(SkiffaTestPCH PRIVATE ${SKIFFA_TEST_PCH_HEADERS})
  # Without its build time in the header, ccache can reuse what includes it.
  target_compile_options(SkiffaTestPCH PRIVATE -Xclang -fno-pch-timestamp)
  # Qt asks position-independent code of what uses it, where other programs
  # are position-independent executables; a header is used only under the
  # model it was made with, so every program that shares it is compiled the
  # way Qt asks.
  target_compile_options(SkiffaTestPCH PRIVATE -fPIC)
  skiffa_collect_targets(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "EXECUTABLE" OR target STREQUAL "SkiffaTestPCH")
      continue()
    endif()
    get_target_property(libraries ${target} LINK_LIBRARIES)
    if(libraries MATCHES "GTest::gtest")
      target_precompile_headers(${target} REUSE_FROM SkiffaTestPCH)
      target_compile_options(${target} PRIVATE -fPIC)
    endif()
  endforeach()
endfunction()
