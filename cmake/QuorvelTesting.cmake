# quorvel_add_test(NAME name LABEL label [CORE] [TIMEOUT s] SOURCES ... LIBS ... [ENV ...] [DEPENDS ...]
#                  [SUITE suite ARGS ...] [LAUNCHER command ...])
# A QtTest suite, run by ctest as `name`, offscreen with a private runtime
# folder. The suites of one folder are built into a few programs rather than
# one each (the links, moc runs and headers of a hundred programs were a good
# part of a clean build), compiled in batches of files: `<folder>_app_tests`
# for the suites that link the app library, `<folder>_tests` for the other
# widget suites, `<folder>_core_tests` for the CORE suites, which link no
# widgets (QUORVEL_CORE_TEST_MAIN, tests/support/core_test_main.h). Suites
# that link the app library and those that link the core alone stay apart: a
# program with both would hold two copies of the core's state.
# A program runs the suite named first on its command line; a suite is named
# after its source file (the one with its QUORVEL_*TEST_MAIN). With SUITE,
# `name` is a second ctest entry that runs that suite with ARGS (no SOURCES).
# LAUNCHER runs the suite through a command (the program and its arguments
# follow it), e.g. to give it a network namespace of its own.
# The programs are made by quorvel_make_test_programs(), once every folder
# has been read, so that a test may link a library of a later folder.
function(quorvel_add_test)
  cmake_parse_arguments(T "CORE" "NAME;LABEL;TIMEOUT;SUITE" "SOURCES;LIBS;ENV;DEPENDS;ARGS;LAUNCHER" ${ARGN})
  set(sources)
  foreach(source ${T_SOURCES})
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE abs)
    list(APPEND sources ${abs})
  endforeach()
  cmake_path(RELATIVE_PATH CMAKE_CURRENT_SOURCE_DIR BASE_DIRECTORY ${PROJECT_SOURCE_DIR}/tests OUTPUT_VARIABLE folder)
  string(REPLACE "/" "_" folder "${folder}")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_property(GLOBAL APPEND PROPERTY QUORVEL_TESTS ${T_NAME})
  foreach(field CORE LABEL TIMEOUT SUITE LIBS ENV DEPENDS ARGS LAUNCHER)
    set_property(GLOBAL PROPERTY QUORVEL_TEST_${T_NAME}_${field} "${T_${field}}")
  endforeach()
  set_property(GLOBAL PROPERTY QUORVEL_TEST_${T_NAME}_SOURCES "${sources}")
  set_property(GLOBAL PROPERTY QUORVEL_TEST_${T_NAME}_FOLDER ${folder})
endfunction()

function(_quorvel_test_field name field out)
  get_property(value GLOBAL PROPERTY QUORVEL_TEST_${name}_${field})
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# The sanitizers' build makes the suites of these test folders alone: the
# SIP agent, the foundation (bus, JSON, globals, network, preferences, the
# simulator's server) and the SIP accounts, which is what a 2-core CI machine
# builds and runs in its share of CI's time under the sanitizers. The other
# suites stay with the main build, and so do the fuzz targets of the
# parsers, which run under the sanitizers there.
set(QUORVEL_SANITIZE_FOLDERS foundation network prefs sim sipaccounts sipua CACHE STRING
  "The test folders whose suites the sanitizers' build makes")
# Suites of those folders that it leaves out: the tone player plays through
# the system's media stack, whose allocations LeakSanitizer cannot trace past
# their first frame (no frame pointers), so its leaks could not be told from
# ours; the media suites stay out for the same reason.
set(QUORVEL_SANITIZE_SKIP tst_tone_player CACHE STRING "Suites the sanitizers' build leaves out")
# Suites of any folder, the app's screens included, that the sanitizers'
# build makes as well when asked (-DQUORVEL_SANITIZE_SUITES="tst_a;tst_b"):
# a check of a few screens' suites builds the whole app library under the
# sanitizers, which CI's share of time does not hold.
set(QUORVEL_SANITIZE_SUITES "" CACHE STRING "More suites, of any folder, that the sanitizers' build makes")

# Makes the test programs and their ctest entries (in the calling folder).
# In the sanitizers' build (QUORVEL_SANITIZE) only the suites of
# QUORVEL_SANITIZE_FOLDERS that need neither the app library nor the program
# are made, all of them built by the target quorvel_sanitized_tests, and every
# suite runs with the sanitizers' settings (tests/sanitizers/).
function(quorvel_make_test_programs)
  get_property(all_tests GLOBAL PROPERTY QUORVEL_TESTS)
  set(tests)
  foreach(name ${all_tests})
    _quorvel_test_field(${name} SUITE suite)
    if(NOT suite)
      set(suite ${name})
    endif()
    _quorvel_test_field(${suite} LIBS libs)
    _quorvel_test_field(${suite} DEPENDS depends)
    if(QUORVEL_SANITIZE)
      _quorvel_test_field(${suite} FOLDER folder)
      if(suite IN_LIST QUORVEL_SANITIZE_SUITES)
        list(APPEND tests ${name})
        continue()
      endif()
      if(NOT folder IN_LIST QUORVEL_SANITIZE_FOLDERS OR suite IN_LIST QUORVEL_SANITIZE_SKIP)
        continue()
      endif()
      _quorvel_links_app(needs_app ${libs} ${depends} OR_IS_MADE_AFTER)
      if(needs_app)
        continue()
      endif()
    endif()
    list(APPEND tests ${name})
  endforeach()
  set(sanitizer_env)
  if(QUORVEL_SANITIZE)
    add_custom_target(quorvel_sanitized_tests)
    set(sanitizers ${PROJECT_SOURCE_DIR}/tests/sanitizers)
    set(sanitizer_env ASAN_OPTIONS=detect_leaks=1:strict_init_order=1
      LSAN_OPTIONS=suppressions=${sanitizers}/lsan.supp:print_suppressions=0
      UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1)
  endif()
  foreach(name ${tests})
    _quorvel_test_field(${name} SUITE suite)
    if(suite)
      continue()
    endif()
    _quorvel_test_field(${name} CORE core)
    _quorvel_test_field(${name} LIBS libs)
    _quorvel_test_field(${name} FOLDER folder)
    if(core)
      set(program ${folder}_core_tests)
    else()
      _quorvel_links_app(links_app ${libs})
      if(links_app)
        set(program ${folder}_app_tests)
      else()
        set(program ${folder}_tests)
      endif()
    endif()
    set_property(GLOBAL PROPERTY QUORVEL_TEST_${name}_PROGRAM ${program})
    if(NOT TARGET ${program})
      add_executable(${program})
      if(core)
        target_link_libraries(${program} PRIVATE Qt6::Test quorvel_testsupport_core)
      else()
        target_link_libraries(${program} PRIVATE Qt6::Test quorvel_testsupport)
        # The shared precompiled header of tests/support (built with -pthread).
        target_precompile_headers(${program} REUSE_FROM quorvel_test_pch)
        target_compile_options(${program} PRIVATE -pthread)
        # A program's moc file is mostly empty (its .cpp files include their
        # mocs): loading the large header would cost more than the file itself.
        set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${program}_autogen/mocs_compilation.cpp
          PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      endif()
      set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
      quorvel_unity_build(${program})
      if(QUORVEL_SANITIZE)
        add_dependencies(quorvel_sanitized_tests ${program})
      endif()
    endif()
    # A helper file shared by two suites of the program is listed by both.
    _quorvel_test_field(${name} SOURCES sources)
    get_target_property(listed ${program} SOURCES)
    foreach(source ${sources})
      if(NOT source IN_LIST listed)
        target_sources(${program} PRIVATE ${source})
        list(APPEND listed ${source})
      endif()
    endforeach()
    if(libs)
      target_link_libraries(${program} PRIVATE ${libs})
    endif()
    _quorvel_test_field(${name} DEPENDS depends)
    if(depends)
      add_dependencies(${program} ${depends})
    endif()
  endforeach()
  foreach(name ${tests})
    _quorvel_test_field(${name} SUITE suite)
    if(NOT suite)
      set(suite ${name})
    endif()
    get_property(program GLOBAL PROPERTY QUORVEL_TEST_${suite}_PROGRAM)
    if(NOT program)
      message(FATAL_ERROR "test ${name}: no suite ${suite}")
    endif()
    _quorvel_test_field(${name} ARGS args)
    _quorvel_test_field(${name} LABEL label)
    _quorvel_test_field(${name} TIMEOUT timeout)
    _quorvel_test_field(${name} ENV env)
    _quorvel_test_field(${name} LAUNCHER launcher)
    if(launcher)
      add_test(NAME ${name} COMMAND ${launcher} $<TARGET_FILE:${program}> ${suite} ${args})
    else()
      add_test(NAME ${name} COMMAND ${program} ${suite} ${args})
    endif()
    set(test_env QT_QPA_PLATFORM=offscreen QUORVEL_SOURCE_DIR=${PROJECT_SOURCE_DIR}
      QUORVEL_BINARY_DIR=${CMAKE_BINARY_DIR} ${sanitizer_env} ${env})
    set_tests_properties(${name} PROPERTIES
      LABELS "${label}"
      TIMEOUT ${timeout}
      ENVIRONMENT "${test_env}")
    if(QUORVEL_SANITIZE)
      # A report of a process the suite starts (the simulator, a probe) fails
      # the suite as well, whatever that process's exit code did to it.
      set_tests_properties(${name} PROPERTIES FAIL_REGULAR_EXPRESSION "SUMMARY: [A-Za-z]+Sanitizer")
    endif()
  endforeach()
endfunction()

# Whether any of the targets links the app library, directly or through the
# libraries it links. With OR_IS_MADE_AFTER also whether one needs the app
# library or the program (`quorvel`) to be made first.
function(_quorvel_links_app out)
  set(found FALSE)
  set(queue ${ARGN})
  set(after FALSE)
  if("OR_IS_MADE_AFTER" IN_LIST queue)
    list(REMOVE_ITEM queue OR_IS_MADE_AFTER)
    set(after TRUE)
  endif()
  set(seen)
  while(queue)
    list(POP_FRONT queue lib)
    if(lib IN_LIST seen OR NOT TARGET ${lib})
      continue()
    endif()
    list(APPEND seen ${lib})
    if(lib STREQUAL "app" OR (after AND lib STREQUAL "quorvel"))
      set(found TRUE)
      break()
    endif()
    set(links ALIASED_TARGET INTERFACE_LINK_LIBRARIES)
    get_target_property(type ${lib} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      list(APPEND links LINK_LIBRARIES)
      if(after)
        list(APPEND links MANUALLY_ADDED_DEPENDENCIES)
      endif()
    endif()
    foreach(property ${links})
      get_target_property(more ${lib} ${property})
      if(more)
        list(APPEND queue ${more})
      endif()
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Adds every immediate subfolder of the current folder that has a CMakeLists.txt,
# so that each subsystem's tests and benchmarks live in a folder of their own.
function(quorvel_add_subfolders)
  cmake_parse_arguments(S "" "" "EXCLUDE" ${ARGN})
  file(GLOB children CONFIGURE_DEPENDS LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(child IN_LIST S_EXCLUDE)
      continue()
    endif()
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
