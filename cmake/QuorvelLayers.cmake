# The libraries' direction: kit <- core <- screens, the platform layers below
# them, the simulator and the tests outside. quorvel_check_layer() checks a
# target's own sources as part of its build: a project include ("dir/...")
# must start with one of the ALLOW prefixes. With NO_WIDGETS the target also
# includes no QtWidgets header, directly (checked here) or through another
# header (a guard header found before Qt's stops the compile).
set(QUORVEL_LAYER_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/CheckLayer.cmake)

# The QtWidgets header names (QWidget, QLabel, ...), from Qt's own folder.
set(QUORVEL_WIDGET_HEADERS)
get_target_property(_quorvel_widget_dirs Qt6::Widgets INTERFACE_INCLUDE_DIRECTORIES)
foreach(dir ${_quorvel_widget_dirs})
  if(dir MATCHES "/QtWidgets$")
    file(GLOB headers RELATIVE ${dir} ${dir}/Q*)
    list(APPEND QUORVEL_WIDGET_HEADERS ${headers})
  endif()
endforeach()
list(JOIN QUORVEL_WIDGET_HEADERS "\n" _quorvel_widget_lines)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/quorvel_widget_headers.txt CONTENT "${_quorvel_widget_lines}\n")

function(quorvel_check_layer target)
  cmake_parse_arguments(L "NO_WIDGETS" "" "ALLOW" ${ARGN})
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(files)
  foreach(s ${sources})
    if(s MATCHES "\\.(cpp|h)$")
      cmake_path(ABSOLUTE_PATH s BASE_DIRECTORY ${source_dir} OUTPUT_VARIABLE abs)
      list(APPEND files ${abs})
    endif()
  endforeach()
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_layer.txt)
  string(REPLACE ";" "\n" file_lines "${files}")
  file(CONFIGURE OUTPUT ${list_file} CONTENT "${file_lines}\n")
  set(widgets "")
  if(L_NO_WIDGETS)
    set(widgets ${CMAKE_BINARY_DIR}/quorvel_widget_headers.txt)
    target_include_directories(${target} BEFORE PRIVATE ${PROJECT_SOURCE_DIR}/cmake/layer-guards/no-widgets)
  endif()
  list(JOIN L_ALLOW "|" allow)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_layer.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DLAYER=${target} -DFILES=${list_file} -DROOT=${PROJECT_SOURCE_DIR}
      "-DALLOW=${allow}" "-DWIDGETS=${widgets}" -DSTAMP=${stamp} -P ${QUORVEL_LAYER_SCRIPT}
    DEPENDS ${files} ${list_file} ${QUORVEL_LAYER_SCRIPT}
    COMMENT "Checking the includes of ${target}" VERBATIM)
  add_custom_target(${target}_layer DEPENDS ${stamp})
  add_dependencies(${target} ${target}_layer)
endfunction()

# CMake 3.25 reruns AUTOMOC only when a header it knew changes, so a Q_OBJECT
# header newly added to a target's list can stay without its moc in an
# existing build. A reconfigure (which a changed list triggers) drops the
# stamp to rerun it.
function(quorvel_refresh_moc target)
  file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
endfunction()

# The app's libraries compile in batches of files (a unity build): on a small
# machine most of a file's compile time goes to the headers that its batch
# shares. A file whose file-local names (anonymous namespace, static) clash
# with another file's goes on the SKIP list and compiles on its own.
# -DQUORVEL_UNITY=OFF compiles every file on its own.
option(QUORVEL_UNITY "Compile the app's libraries in batches of files" ON)
function(quorvel_unity_build target)
  cmake_parse_arguments(U "" "" "SKIP" ${ARGN})
  if(NOT QUORVEL_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  # A batch includes its files, so GCC takes a file's anonymous-namespace
  # types used in a coroutine frame for a header's and warns; in a batch
  # there is no second copy for that warning to guard against.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  if(U_SKIP)
    set_source_files_properties(${U_SKIP} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()
