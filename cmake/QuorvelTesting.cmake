# quorvel_add_test(NAME name LABEL label [CORE] SOURCES ... LIBS ...)
# One QtTest executable per suite, run offscreen with a private runtime folder.
# CORE suites link no widgets (QUORVEL_CORE_TEST_MAIN, tests/support/core_test_main.h).
function(quorvel_add_test)
  cmake_parse_arguments(T "CORE" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  if(T_CORE)
    target_link_libraries(${T_NAME} PRIVATE Qt6::Test quorvel_testsupport_core ${T_LIBS})
  else()
    target_link_libraries(${T_NAME} PRIVATE Qt6::Test quorvel_testsupport ${T_LIBS})
    # The shared precompiled header of tests/support (built with -pthread).
    target_precompile_headers(${T_NAME} REUSE_FROM quorvel_test_pch)
    target_compile_options(${T_NAME} PRIVATE -pthread)
    # A test's moc file is mostly empty (its .cpp includes its moc): loading
    # the large header would cost more than the file itself.
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_autogen/mocs_compilation.cpp
      PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES
    LABELS "${T_LABEL}"
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QUORVEL_SOURCE_DIR=${PROJECT_SOURCE_DIR};QUORVEL_BINARY_DIR=${CMAKE_BINARY_DIR};${T_ENV}")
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
