# The command-line programs that read media as a user runs them (zentcat,
# zentls, the reading benchmarks) start in a few milliseconds or not at all:
# loading the project's shared libraries cost such a program more time than
# `cat` needs to read a whole clip (tens of thousands of symbol relocations,
# each looked up across forty objects). In the optimised build these programs
# carry the code of the project's libraries themselves: the objects the
# shared libraries are made of are linked into the program, every one of them
# (the same code and the same static initialisers as the shared library, so
# nothing registers itself differently), and the linker drops the sections
# nothing reaches. The installed dependencies stay shared, except Xerces-C
# where its static archive is installed (it saves its own relocations; curl,
# which it needs, has no archive). The checked build (sanitizers, fuzzing)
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

function(skiffa_static_tool target)
  set_property(GLOBAL APPEND PROPERTY SKIFFA_STATIC_TOOLS_LIST ${target})
endfunction()

# The link items of `target` that the program needs, its libraries of the
# project replaced by their objects: `objects` and `targets` (the project's
# libraries taken in) and `external` (everything else) in the caller.
function(_skiffa_static_closure target)
  get_target_property(links ${target} LINK_LIBRARIES)
  if(NOT links)
    return()
  endif()
  foreach(item IN LISTS links)
    # A static library's private dependencies, as its interface names them.
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(item STREQUAL "XercesC::XercesC" AND SKIFFA_XERCES_ARCHIVE)
      set(item ${SKIFFA_XERCES_ARCHIVE} ${SKIFFA_XERCES_ARCHIVE_NEEDS})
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
          _skiffa_static_closure(${item})
        endif()
        continue()
      endif()
    endif()
    list(APPEND external ${item})
  endforeach()
  list(REMOVE_DUPLICATES external)
  set(targets ${targets} PARENT_SCOPE)
  set(objects ${objects} PARENT_SCOPE)
  set(external ${external} PARENT_SCOPE)
endfunction()

function(skiffa_link_static_tools)
  if(NOT SKIFFA_STATIC_TOOLS)
    return()
  endif()
  # Xerces-C's archive needs what its shared library loads: curl (only the
  # shared one is installed, without its development link) and ICU.
  # Found here, at the top, so that the programs' folders see the imported
  # targets named below.
  find_package(XercesC 3.2 REQUIRED)
  find_library(SKIFFA_XERCES_ARCHIVE NAMES libxerces-c.a)
  find_library(SKIFFA_CURL_LIBRARY NAMES curl-gnutls libcurl-gnutls.so.4 curl libcurl.so.4)
  find_package(ICU COMPONENTS uc data)
  if(SKIFFA_XERCES_ARCHIVE AND SKIFFA_CURL_LIBRARY AND ICU_FOUND)
    set(SKIFFA_XERCES_ARCHIVE_NEEDS ${SKIFFA_CURL_LIBRARY} ${ICU_LIBRARIES})
  else()
    set(SKIFFA_XERCES_ARCHIVE "")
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
    _skiffa_static_closure(${tool})
    # The compile keeps what the libraries gave the program's own sources.
    foreach(library IN LISTS targets)
      target_include_directories(${tool} PRIVATE $<TARGET_PROPERTY:${library},INTERFACE_INCLUDE_DIRECTORIES>)
      target_compile_definitions(${tool} PRIVATE $<TARGET_PROPERTY:${library},INTERFACE_COMPILE_DEFINITIONS>)
    endforeach()
    set_property(TARGET ${tool} PROPERTY LINK_LIBRARIES ${external})
    target_sources(${tool} PRIVATE ${objects})
    add_dependencies(${tool} ${targets})
    target_link_options(${tool} PRIVATE -Wl,--gc-sections ${SKIFFA_STATIC_TOOLS_LINKER})
  endforeach()
endfunction()
