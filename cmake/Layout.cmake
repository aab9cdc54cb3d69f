# The install layout, one for every program, component and plug-in, the same
# in the build tree (under build/) and under an install prefix
# (cmake --install build --prefix P). Platform/Foundation/InstallLayout.h
# finds it from the running program and names the same folders:
#   bin/                     programs people run: skiffa_program()
#   libexec/skiffa/          support programs: skiffa_support_program()
#   lib/skiffa/              every shared library of the project (automatic)
#   lib/skiffa/components/   component folders: skiffa_component()
#   lib/skiffa/plugins/      plug-ins: skiffa_plugin()
#   share/skiffa/            the main bundle's resources: skiffa_resources()
#   share/applications/      the desktop entry
#   share/doc/skiffa/        the user guide: skiffa_documentation()
# Each function puts its output in place in the build tree and adds the
# install rule; installed binaries find the libraries relative to themselves
# ($ORIGIN), so an installed tree runs wherever it is moved.
set(SKIFFA_PROGRAMS_DIR bin)
set(SKIFFA_SUPPORT_PROGRAMS_DIR libexec/skiffa)
set(SKIFFA_LIBRARIES_DIR lib/skiffa)
set(SKIFFA_COMPONENTS_DIR lib/skiffa/components)
set(SKIFFA_PLUGINS_DIR lib/skiffa/plugins)
set(SKIFFA_RESOURCES_DIR share/skiffa)
set(SKIFFA_APPLICATIONS_DIR share/applications)
set(SKIFFA_DOCUMENTATION_DIR share/doc/skiffa)

# The build tree's own folders, for tests that name a built part.
foreach(folder PROGRAMS SUPPORT_PROGRAMS LIBRARIES COMPONENTS PLUGINS RESOURCES APPLICATIONS DOCUMENTATION)
  set(SKIFFA_BUILD_${folder}_DIR ${PROJECT_BINARY_DIR}/${SKIFFA_${folder}_DIR})
endforeach()
file(MAKE_DIRECTORY ${SKIFFA_BUILD_COMPONENTS_DIR} ${SKIFFA_BUILD_PLUGINS_DIR})

# Shared libraries are built where they are installed (a module says its
# own folder), so that a program outside the layout (a test) finds the
# layout above the library it loaded.
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${SKIFFA_BUILD_LIBRARIES_DIR})

# A program built and installed in `folder`, finding the libraries from
# there.
function(_skiffa_placed_program name folder)
  add_executable(${name} ${ARGN})
  file(RELATIVE_PATH libraries /${folder} /${SKIFFA_LIBRARIES_DIR})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/${folder}
    INSTALL_RPATH "$ORIGIN/${libraries}")
  install(TARGETS ${name} RUNTIME DESTINATION ${folder})
  set_property(GLOBAL APPEND PROPERTY SKIFFA_INSTALLED_FILES ${folder}/${name})
endfunction()

# skiffa_program(NAME SOURCES...): a program in bin/.
function(skiffa_program name)
  _skiffa_placed_program(${name} ${SKIFFA_PROGRAMS_DIR} ${ARGN})
endfunction()

# skiffa_support_program(NAME SOURCES...): a program the system starts, in
# libexec/skiffa/.
function(skiffa_support_program name)
  _skiffa_placed_program(${name} ${SKIFFA_SUPPORT_PROGRAMS_DIR} ${ARGN})
endfunction()

# The loadable module NAME.so in the bundle folder with its Info.plist and
# its Resources/, installed the same way; `up` leads from the folder to
# lib/skiffa/.
function(_skiffa_bundle_module name bundle up)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "INFO" "RESOURCES;SOURCES")
  add_library(${name} MODULE ${arg_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/${bundle}
    INSTALL_RPATH "$ORIGIN/${up}")
  configure_file(${arg_INFO} ${PROJECT_BINARY_DIR}/${bundle}/Info.plist COPYONLY)
  install(TARGETS ${name} LIBRARY DESTINATION ${bundle})
  install(FILES ${arg_INFO} DESTINATION ${bundle} RENAME Info.plist)
  set_property(GLOBAL APPEND PROPERTY SKIFFA_INSTALLED_FILES ${bundle}/${name}.so ${bundle}/Info.plist)
  foreach(resource ${arg_RESOURCES})
    get_filename_component(file ${resource} NAME)
    configure_file(${resource} ${PROJECT_BINARY_DIR}/${bundle}/Resources/${file} COPYONLY)
    install(FILES ${resource} DESTINATION ${bundle}/Resources)
    set_property(GLOBAL APPEND PROPERTY SKIFFA_INSTALLED_FILES ${bundle}/Resources/${file})
  endforeach()
endfunction()

# skiffa_component(NAME INFO plist [RESOURCES file...] SOURCES file...): the
# loadable module NAME.so in the folder lib/skiffa/components/NAME.component
# with its Info.plist and its Resources/, as the component registry loads it.
function(skiffa_component name)
  _skiffa_bundle_module(${name} ${SKIFFA_COMPONENTS_DIR}/${name}.component ../.. ${ARGN})
endfunction()

# skiffa_plugin(NAME INFO plist [RESOURCES file...] SOURCES file...): the
# editing application's plug-in lib/skiffa/plugins/NAME.plugin, laid out as
# a component is.
function(skiffa_plugin name)
  _skiffa_bundle_module(${name} ${SKIFFA_PLUGINS_DIR}/${name}.plugin ../.. ${ARGN})
endfunction()

# skiffa_resources(FILES...): resources of the main bundle, in share/skiffa/.
function(skiffa_resources)
  foreach(resource ${ARGN})
    get_filename_component(file ${resource} NAME)
    configure_file(${resource} ${SKIFFA_BUILD_RESOURCES_DIR}/${file} COPYONLY)
    install(FILES ${resource} DESTINATION ${SKIFFA_RESOURCES_DIR})
    set_property(GLOBAL APPEND PROPERTY SKIFFA_INSTALLED_FILES ${SKIFFA_RESOURCES_DIR}/${file})
  endforeach()
endfunction()

# skiffa_documentation(FILES...): documents for the user, in share/doc/skiffa/.
function(skiffa_documentation)
  foreach(document ${ARGN})
    get_filename_component(file ${document} NAME)
    configure_file(${document} ${SKIFFA_BUILD_DOCUMENTATION_DIR}/${file} COPYONLY)
    install(FILES ${document} DESTINATION ${SKIFFA_DOCUMENTATION_DIR})
    set_property(GLOBAL APPEND PROPERTY SKIFFA_INSTALLED_FILES ${SKIFFA_DOCUMENTATION_DIR}/${file})
  endforeach()
endfunction()

# After every folder: every shared library of the project joins lib/skiffa/,
# found among the targets, so that a new library needs no rule of its own;
# and the install test runs the installed tree with the build tree hidden.
function(skiffa_finish_layout)
  set(folders ${PROJECT_SOURCE_DIR})
  set(libraries)
  while(folders)
    list(POP_FRONT folders folder)
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "SHARED_LIBRARY")
        list(APPEND libraries ${target})
      endif()
    endforeach()
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
  endwhile()
  set_target_properties(${libraries} PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${libraries} LIBRARY DESTINATION ${SKIFFA_LIBRARIES_DIR})
  install(DIRECTORY DESTINATION ${SKIFFA_PLUGINS_DIR})

  if(SKIFFA_TESTS)
    # Every part the functions above placed must be there after the install.
    get_property(installed GLOBAL PROPERTY SKIFFA_INSTALLED_FILES)
    add_test(NAME InstallLayout.InstalledTreeRunsOnItsOwn
      COMMAND ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/InstallTest.sh ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR}
        ${SKIFFA_FIXTURE_DIR}/house_dv25_625.mxf ${PROJECT_VERSION} ${installed})
    set_tests_properties(InstallLayout.InstalledTreeRunsOnItsOwn PROPERTIES LABELS integration SKIP_RETURN_CODE 77
      TIMEOUT 120)
  endif()
endfunction()
