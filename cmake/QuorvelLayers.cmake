# The libraries' direction: kit <- core <- screens, the platform layers below
# them, the simulator and the tests outside. quorvel_check_layer() checks a
# target's own sources as part of its build: a project include ("dir/...")
# must match one of the ALLOW entries (a file, "dir/" for a folder and all
# below it, "dir/*" for a folder's own files). With NO_WIDGETS the target also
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
  # Kept on the target, so that the probes in tests/foundation check the rule
  # the build uses.
  set_target_properties(${target} PROPERTIES QUORVEL_LAYER_ALLOW "${L_ALLOW}")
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

# A platform layer: the folder platform/NAME, its INTERFACE (the headers the
# app and the layers that USE it may include; the rest of the folder is its
# implementation, which only the layer itself sees), and the other layers
# whose interface it may include. The lists are read by
# quorvel_platform_layer_allow() and quorvel_platform_interfaces().
function(quorvel_platform_layer name)
  cmake_parse_arguments(P "" "" "INTERFACE;USES" ${ARGN})
  list(TRANSFORM P_INTERFACE PREPEND "platform/${name}/")
  set_property(GLOBAL PROPERTY QUORVEL_PLATFORM_INTERFACE_${name} ${P_INTERFACE})
  set_property(GLOBAL PROPERTY QUORVEL_PLATFORM_USES_${name} ${P_USES})
  set_property(GLOBAL APPEND PROPERTY QUORVEL_PLATFORM_LAYERS ${name})
endfunction()

# Every platform layer's interface headers, into the variable out.
function(quorvel_platform_interfaces out)
  get_property(layers GLOBAL PROPERTY QUORVEL_PLATFORM_LAYERS)
  set(result)
  foreach(name ${layers})
    get_property(headers GLOBAL PROPERTY QUORVEL_PLATFORM_INTERFACE_${name})
    list(APPEND result ${headers})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# What a library of the layer NAME may include, into the variable out: the
# files of its own sources' folders and of the layer's folder (not their
# subfolders), base/, and the interfaces of the layers it uses.
function(quorvel_platform_layer_allow out name target)
  get_property(known GLOBAL PROPERTY QUORVEL_PLATFORM_LAYERS)
  if(NOT name IN_LIST known)
    message(FATAL_ERROR "platform/${name} is not listed with quorvel_platform_layer() in platform/CMakeLists.txt")
  endif()
  set(result "platform/${name}/*" base/)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  foreach(s ${sources})
    if(s MATCHES "\\.(cpp|h)$")
      cmake_path(ABSOLUTE_PATH s BASE_DIRECTORY ${source_dir} OUTPUT_VARIABLE abs)
      cmake_path(GET abs PARENT_PATH folder)
      cmake_path(RELATIVE_PATH folder BASE_DIRECTORY ${PROJECT_SOURCE_DIR})
      list(APPEND result "${folder}/*")
    endif()
  endforeach()
  get_property(uses GLOBAL PROPERTY QUORVEL_PLATFORM_USES_${name})
  foreach(used ${uses})
    get_property(headers GLOBAL PROPERTY QUORVEL_PLATFORM_INTERFACE_${used})
    list(APPEND result ${headers})
  endforeach()
  list(REMOVE_DUPLICATES result)
  set(${out} ${result} PARENT_SCOPE)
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
