# Fuzz targets: one per reader of outside input, each an entry point
# LLVMFuzzerTestOneInput in fuzz/ (see fuzz/README.md).
#
# With SKIFFA_FUZZ (a clang build) everything is compiled once with coverage
# instrumentation next to the address and undefined-behaviour checks, and every
# target becomes a libFuzzer program. The same objects serve the tests: the
# instrumentation's hooks are no-ops outside a fuzzer, so the test build and the
# fuzz build are one tree and no library is compiled twice. In every build with
# tests each entry point is also linked into a replay program, which CTest runs
# over the inputs kept in fuzz/regressions/<target>/ and over the target's
# seeds, so that the test build's sanitizers see every input that ever gave a
# finding.
option(SKIFFA_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

if(SKIFFA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "SKIFFA_FUZZ needs clang: configure with CC=clang CXX=clang++ (scripts/build does)")
  endif()
  # Coverage goes where a fuzzer looks: the libraries and the targets'
  # entry points. Programs' own sources (tests, tools, replay mains) do without.
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined
    $<$<NOT:$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>>:-fsanitize=fuzzer-no-link>)
  add_link_options(-fsanitize=address,undefined)
endif()

set(SKIFFA_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR}/../fuzz)
cmake_path(NORMAL_PATH SKIFFA_FUZZ_DIR)
set(SKIFFA_FUZZ_SEED_DIR ${CMAKE_BINARY_DIR}/fuzz/seeds)

# skiffa_fuzz_seed_maker(TARGET SOURCE source LIBRARIES lib... FOLDER name
#                        COMMENT text)
#
# A program (fuzz_TARGET_maker) that writes seeds into
# ${SKIFFA_FUZZ_SEED_DIR}/FOLDER, run afresh whenever it changes, and the
# custom target TARGET that a fuzz target names as its SEEDS.
function(skiffa_fuzz_seed_maker target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SOURCE;FOLDER;COMMENT" "LIBRARIES")
  set(maker fuzz_${target}_maker)
  set(stamp ${SKIFFA_FUZZ_SEED_DIR}/${arg_FOLDER}.stamp)
  add_executable(${maker} ${arg_SOURCE})
  target_link_libraries(${maker} PRIVATE ${arg_LIBRARIES})
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${SKIFFA_FUZZ_SEED_DIR}/${arg_FOLDER}
    COMMAND ${maker} ${SKIFFA_FUZZ_SEED_DIR}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${maker}
    COMMENT "${arg_COMMENT}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${stamp})
endfunction()

# skiffa_fuzz_target(NAME SOURCES file... LIBRARIES lib... [SEEDS target]
#                    [SEED_FILES file...])
#
# NAME names the program fuzz_NAME, the replay program replay_NAME, the
# dictionary fuzz/NAME.dict (optional), the kept inputs fuzz/regressions/NAME/
# and the seeds ${SKIFFA_FUZZ_SEED_DIR}/NAME/, which the custom target given
# as SEEDS makes, and into which the SEED_FILES (test fixtures, files made by
# custom commands of the calling folder) and the hand-written seeds in
# fuzz/seeds/NAME/ are copied at build time. Without any, the target starts
# from its kept inputs alone.
function(skiffa_fuzz_target name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SEEDS" "SOURCES;LIBRARIES;SEED_FILES")
  set(regressions ${SKIFFA_FUZZ_DIR}/regressions/${name})
  set(seeds ${SKIFFA_FUZZ_SEED_DIR}/${name})
  set_property(GLOBAL APPEND PROPERTY SKIFFA_FUZZ_TARGETS ${name})

  file(GLOB written CONFIGURE_DEPENDS ${SKIFFA_FUZZ_DIR}/seeds/${name}/*)
  list(APPEND arg_SEED_FILES ${written})
  set(seed_targets ${arg_SEEDS})
  if(arg_SEED_FILES)
    # Copied at every build (a few small files), after the maker, which
    # starts its folders afresh.
    add_custom_target(fuzz_seed_files_${name}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${seeds}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${arg_SEED_FILES} ${seeds}
      DEPENDS ${arg_SEED_FILES}
      VERBATIM)
    if(arg_SEEDS)
      add_dependencies(fuzz_seed_files_${name} ${arg_SEEDS})
    endif()
    list(APPEND seed_targets fuzz_seed_files_${name})
  endif()

  # The entry point is compiled once for both programs.
  if(SKIFFA_FUZZ OR SKIFFA_TESTS)
    add_library(fuzz_entry_${name} OBJECT ${arg_SOURCES})
    target_link_libraries(fuzz_entry_${name} PRIVATE ${arg_LIBRARIES})
  endif()

  if(SKIFFA_FUZZ)
    add_executable(fuzz_${name} $<TARGET_OBJECTS:fuzz_entry_${name}>)
    target_link_libraries(fuzz_${name} PRIVATE ${arg_LIBRARIES})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    if(seed_targets)
      add_dependencies(fuzz_${name} ${seed_targets})
    endif()
  endif()

  if(SKIFFA_TESTS)
    # The replay programs' main is compiled once for all of them.
    if(NOT TARGET fuzz_replay_main)
      add_library(fuzz_replay_main OBJECT ${SKIFFA_FUZZ_DIR}/ReplayMain.cpp)
    endif()
    add_executable(replay_${name} $<TARGET_OBJECTS:fuzz_entry_${name}> $<TARGET_OBJECTS:fuzz_replay_main>)
    target_link_libraries(replay_${name} PRIVATE ${arg_LIBRARIES})
    set(inputs ${regressions})
    if(seed_targets)
      add_dependencies(replay_${name} ${seed_targets})
      list(APPEND inputs ${seeds})
    endif()
    add_test(NAME fuzz_regressions.${name} COMMAND replay_${name} ${inputs})
    set_tests_properties(fuzz_regressions.${name} PROPERTIES LABELS integration)
  endif()
endfunction()
