# Precompiled headers for the libraries whose batches gain from one: every
# batch of a unity build parses the standard library (and Qt's image classes)
# again before its own first line, a few seconds of each batch's compile under
# the sanitizers. A library's header holds only system headers, so it adds no
# name of the project to a source and the batches' clash rules stay as they
# are. A header is made with its library's own flags and definitions, so it is
# one a library, not shared. Made in the clang build only (the checked build;
# the benchmark tree is g++'s).
#
# <filesystem> is left to the libraries that use it: it brings std::quoted,
# which a source's own quoted(std::string) meets through argument lookup.
set(SKIFFA_LIBRARY_PCH_STD
  <algorithm> <array> <atomic> <chrono> <cstddef> <cstdint> <cstring> <functional> <istream>
  <map> <memory> <mutex> <optional> <ostream> <set> <span> <string> <string_view> <utility> <vector>)

# The libraries, and the headers beyond the standard library's that each
# reads in most of its sources. Measured batch by batch: the core's batches
# take an eighth less; the disc library's (with Xerces' headers), the
# toolkit's, the movie layer's and Foundation's none or more, so they go
# without.
set(SKIFFA_LIBRARY_PCH_TARGETS ConverterLibrary SkiffaCore)
set(SKIFFA_LIBRARY_PCH_SkiffaCore <filesystem> <condition_variable> <thread> <QImage>)

# Called once, after every folder is added.
function(skiffa_library_pch)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  foreach(target IN LISTS SKIFFA_LIBRARY_PCH_TARGETS)
    target_precompile_headers(${target} PRIVATE ${SKIFFA_LIBRARY_PCH_STD} ${SKIFFA_LIBRARY_PCH_${target}})
    # Without its build time in the header, ccache can reuse what includes it.
    target_compile_options(${target} PRIVATE -Xclang -fno-pch-timestamp)
  endforeach()
endfunction()
