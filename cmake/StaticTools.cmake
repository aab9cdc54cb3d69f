# The command-line programs that read media as a user runs them (zentcat,
# zentls, the reading benchmarks) start in a few milliseconds or not at all:
# loading the project's shared libraries cost such a program more time than
# `cat` needs to read a whole clip (tens of thousands of symbol relocations,
# each looked up across forty objects). In the optimised build these programs
# carry the code of the project's libraries themselves: the objects the
# shared libraries are made of are linked into the program, every one of them
# (the same code and the same static initialisers as the shared library, so
# nothing registers itself differently), and the linker drops the sections
# nothing reaches. The installed dependencies stay shared, except Xerces-C,
# whose static archive the program carries where it is installed (it saves
# its own relocations), with a network accessor that refuses every
# address (ZentSDK/XML/RefusingNetAccessor.cpp), so that curl and the dozens
# of libraries it brings are not loaded. Libraries that nothing the program
# keeps calls are not loaded either. The checked build (sanitizers, fuzzing)
# links them as before: it compiles nothing more and links nothing twice.
#
#   skiffa_static_tool(TARGET)      marks a program (where it is defined)
#   skiffa_link_static_tools()      links the marked ones, once every folder
#                                   is added
if(SKIFFA_SANITIZE OR SKIFFA_FUZZ OR NOT CMAKE_BUILD_TYPE STREQUAL "Release")
  set(_skiffa_static_tools_default OFF)
else()
  set(_skiffa_static_tools_default ON)
endif()
option(SKIFFA_STATIC_TOOLS "Link the media command-line tools with the project's libraries' code inside them"
  ${_skiffa_static_tools_default})

# Xerces-C's archive needs ICU, as its shared library does; its curl accessor,
# the one user of curl, is replaced. In the optimised build without tests (the
# benchmarks' and a user's) the disc library carries the archive
# (ZentSDK/CMakeLists.txt), so that no program or component loads the shared
# Xerces-C and, with it, curl's libraries; a tree that builds the tests keeps
# the shared Xerces-C, as their fixtures and documents call Xerces-C
# themselves, and only its static tools carry the archive. Found here, before
# any folder is added, so that every folder sees the imported targets named
# below.
set(SKIFFA_XERCES_INSIDE OFF)
if(SKIFFA_STATIC_TOOLS)
  find_package(XercesC 3.2 REQUIRED)
  find_library(SKIFFA_XERCES_ARCHIVE NAMES libxerces-c.a)
  find_package(ICU COMPONENTS uc data)
  if(SKIFFA_XERCES_ARCHIVE AND ICU_FOUND)
    set(SKIFFA_XERCES_ARCHIVE_NEEDS ICU::uc ICU::data)
    set(SKIFFA_XERCES_ARCHIVE_WRAP -Wl,--wrap=_ZN11xercesc_3_215CurlNetAccessorC1Ev)
    if(NOT SKIFFA_TESTS)
      set(SKIFFA_XERCES_INSIDE ON)
    endif()
  else()
    set(SKIFFA_XERCES_ARCHIVE "")
  endif()
endif()

function(skiffa_static_tool target)
  set_property(GLOBAL APPEND PROPERTY SKIFFA_STATIC_TOOLS_LIST ${target})
endfunction()

# The link items of `target` that the program needs, its libraries of the
# project replaced by their objects: `objects` and `targets` (the project's
# libraries taken in) and `external` (everything else) in the caller. An item
# named by target_link_libraries in another folder than its target's comes
# between CMake's scope markers ("::@(folder)" and "::@"), so that an imported
# target is looked up where it was found; each outside item keeps its marker
# pair around it, and is taken once.
function(_skiffa_static_closure target)
  get_target_property(links ${target} LINK_LIBRARIES)
  if(NOT links)
    return()
  endif()
  set(scope "")
  foreach(item IN LISTS links)
    if(item STREQUAL "::@")
      set(scope "")
      continue()
    elseif(item MATCHES "^::@\\(")
      set(scope "${item}")
      continue()
    endif()
    # A static library's private dependencies, as its interface names them.
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(item STREQUAL "XercesC::XercesC" AND SKIFFA_XERCES_ARCHIVE)
      # The disc library links the shared Xerces-C (a tree with tests): the
      # program takes the archive, and our accessor with it.
      set(item ${SKIFFA_XERCES_ARCHIVE} ${SKIFFA_XERCES_ARCHIVE_NEEDS})
      set(xerces_archive ON)
      set(xerces_accessor ON)
    elseif(SKIFFA_XERCES_ARCHIVE AND item STREQUAL SKIFFA_XERCES_ARCHIVE)
      # The disc library carries the archive, its objects our accessor.
      set(xerces_archive ON)
    elseif(item STREQUAL "Boost::regex" AND SKIFFA_BOOST_REGEX_ARCHIVE)
      set(item Boost::headers ${SKIFFA_BOOST_REGEX_ARCHIVE})
    elseif(TARGET ${item})
      get_target_property(imported ${item} IMPORTED)
      get_target_property(type ${item} TYPE)
      if(NOT imported AND type MATCHES "^(SHARED|STATIC)_LIBRARY$")
        if(NOT item IN_LIST targets)
          list(APPEND targets ${item})
          list(APPEND objects $<TARGET_OBJECTS:${item}>)
          set(targets ${targets} PARENT_SCOPE)
          set(objects ${objects} PARENT_SCOPE)
          set(external ${external} PARENT_SCOPE)
          set(seen ${seen} PARENT_SCOPE)
          set(xerces_archive ${xerces_archive} PARENT_SCOPE)
          set(xerces_accessor ${xerces_accessor} PARENT_SCOPE)
          _skiffa_static_closure(${item})
        endif()
        continue()
      endif()
    endif()
    foreach(one IN LISTS item)
      if(NOT "${scope}|${one}" IN_LIST seen)
        list(APPEND seen "${scope}|${one}")
        if(scope)
          list(APPEND external "${scope}" "${one}" "::@")
        else()
          list(APPEND external "${one}")
        endif()
      endif()
    endforeach()
  endforeach()
  set(targets ${targets} PARENT_SCOPE)
  set(objects ${objects} PARENT_SCOPE)
  set(external ${external} PARENT_SCOPE)
  set(seen ${seen} PARENT_SCOPE)
  set(xerces_archive ${xerces_archive} PARENT_SCOPE)
  set(xerces_accessor ${xerces_accessor} PARENT_SCOPE)
endfunction()

function(skiffa_link_static_tools)
  if(NOT SKIFFA_STATIC_TOOLS)
    return()
  endif()
  find_package(Boost 1.74 REQUIRED)
  find_library(SKIFFA_BOOST_REGEX_ARCHIVE NAMES libboost_regex.a)
  # The program's own relative relocations (a pointer in every virtual
  # table, type and string table: tens of thousands) packed into a bitmap
  # that the loader walks in a fraction of the time; glibc reads the packed
  # form from 2.36, and the GNU linker writes it with the version need that
  # glibc asks of it (lld 14 does not write that need).
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=bfd;-Wl,-z,pack-relative-relocs" SKIFFA_PACK_RELATIVE_RELOCS)
  if(SKIFFA_PACK_RELATIVE_RELOCS)
    set(SKIFFA_STATIC_TOOLS_LINKER -fuse-ld=bfd -Wl,-z,pack-relative-relocs)
  endif()
  get_property(tools GLOBAL PROPERTY SKIFFA_STATIC_TOOLS_LIST)
  foreach(tool IN LISTS tools)
    set(targets "")
    set(objects "")
    set(external "")
    set(seen "")
    set(xerces_archive OFF)
    set(xerces_accessor OFF)
    _skiffa_static_closure(${tool})
    # The compile keeps what the libraries gave the program's own sources.
    foreach(library IN LISTS targets)
      target_include_directories(${tool} PRIVATE $<TARGET_PROPERTY:${library},INTERFACE_INCLUDE_DIRECTORIES>)
      target_compile_definitions(${tool} PRIVATE $<TARGET_PROPERTY:${library},INTERFACE_COMPILE_DEFINITIONS>)
    endforeach()
    set_property(TARGET ${tool} PROPERTY LINK_LIBRARIES ${external})
    target_sources(${tool} PRIVATE ${objects})
    add_dependencies(${tool} ${targets})
    target_link_options(${tool} PRIVATE -Wl,--gc-sections -Wl,--as-needed ${SKIFFA_STATIC_TOOLS_LINKER})
    if(xerces_archive)
      # The archive's one call that makes its curl accessor makes ours.
      target_link_options(${tool} PRIVATE ${SKIFFA_XERCES_ARCHIVE_WRAP})
    endif()
    if(xerces_accessor)
      target_sources(${tool} PRIVATE ${PROJECT_SOURCE_DIR}/ZentSDK/XML/RefusingNetAccessor.cpp)
    endif()
  endforeach()
endfunction()
