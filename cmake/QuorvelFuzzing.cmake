# quorvel_add_fuzz_target(NAME name LABEL label SOURCES ... [LIBS ...] [SECONDS s] [ARGS ...])
# A libFuzzer target with AddressSanitizer and UBSan, and a ctest entry of
# the same name that runs it for a short fixed time (SECONDS, 10 unless
# told) from the seeds in fuzz/seeds/<name without "fuzz_"> beside the
# calling CMakeLists.txt. New inputs go to a corpus in the build tree; the
# seeds stay as they are. SOURCES are the target's own file (relative to the
# calling folder) and the project's files it reads (relative to the project);
# LIBS are imported libraries linked as they are (Qt, OpenSSL). ARGS go to
# libFuzzer (e.g. -max_len=).
# The main build's compiler has no libFuzzer, so the targets are built by
# clang (QUORVEL_FUZZ_CXX) through custom commands, one object per source so
# that they compile in parallel with the rest of the build; a source that two
# targets read is compiled once. Without clang's fuzzer runtime the targets
# are skipped. Every target is made in the folder that calls this.
find_program(QUORVEL_FUZZ_CXX NAMES clang++-14 clang++)
set(QUORVEL_FUZZ_RUNTIME "")
if(QUORVEL_FUZZ_CXX)
  execute_process(COMMAND ${QUORVEL_FUZZ_CXX} -print-runtime-dir
    OUTPUT_VARIABLE _fuzz_runtime_dir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(EXISTS "${_fuzz_runtime_dir}/libclang_rt.fuzzer-x86_64.a")
    set(QUORVEL_FUZZ_RUNTIME "${_fuzz_runtime_dir}/libclang_rt.fuzzer-x86_64.a")
  endif()
endif()
if(NOT QUORVEL_FUZZ_RUNTIME)
  message(STATUS "clang++ with libFuzzer not found: the fuzz targets are skipped")
endif()

function(quorvel_add_fuzz_target)
  cmake_parse_arguments(F "" "NAME;LABEL;SECONDS" "SOURCES;LIBS;ARGS" ${ARGN})
  # The sanitizers' build runs the suites; the main build runs the fuzz targets.
  if(NOT QUORVEL_FUZZ_RUNTIME OR QUORVEL_SANITIZE)
    return()
  endif()
  if(NOT F_SECONDS)
    set(F_SECONDS 10)
  endif()
  # The system folder stays out of the list: named with -isystem, it breaks
  # the C++ library's own #include_next.
  set(includes)
  foreach(lib Qt6::Network QCoro6::Core)
    set(dirs "$<FILTER:$<TARGET_PROPERTY:${lib},INTERFACE_INCLUDE_DIRECTORIES>,EXCLUDE,^/usr/include/?$>")
    list(APPEND includes "-isystem$<JOIN:${dirs},$<SEMICOLON>-isystem>")
  endforeach()
  # Line tables are enough for the sanitizers' reports. clang 14 cannot place
  # UBSan's function-type check beside a coroutine's parts ("Cannot represent
  # a difference across sections"), so that one check is left out.
  set(flags -std=c++20 -fPIC -O1 -gline-tables-only -fsanitize=fuzzer-no-link,address,undefined
    -fno-sanitize=function -fno-sanitize-recover=undefined -DQT_NO_KEYWORDS -I${PROJECT_SOURCE_DIR} ${includes})
  set(object_dir ${CMAKE_CURRENT_BINARY_DIR}/fuzz_objects)
  file(MAKE_DIRECTORY ${object_dir})
  set(objects)
  foreach(source ${F_SOURCES})
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE abs)
    if(NOT EXISTS ${abs})
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE abs)
    endif()
    cmake_path(RELATIVE_PATH abs BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE relative)
    string(REPLACE "/" "_" object_name "${relative}")
    set(object ${object_dir}/${object_name}.o)
    get_property(made GLOBAL PROPERTY QUORVEL_FUZZ_OBJECTS)
    if(NOT object IN_LIST made)
      set_property(GLOBAL APPEND PROPERTY QUORVEL_FUZZ_OBJECTS ${object})
      add_custom_command(OUTPUT ${object}
        COMMAND ${QUORVEL_FUZZ_CXX} ${flags} -MD -MF ${object}.d -c ${abs} -o ${object}
        DEPENDS ${abs}
        DEPFILE ${object}.d
        COMMAND_EXPAND_LISTS
        COMMENT "Building the fuzz object ${relative} with ${QUORVEL_FUZZ_CXX}")
    endif()
    list(APPEND objects ${object})
  endforeach()
  set(libs)
  foreach(lib ${F_LIBS} Qt6::Core)
    list(APPEND libs $<TARGET_LINKER_FILE:${lib}>)
  endforeach()
  set(binary ${CMAKE_BINARY_DIR}/tests/${F_NAME})
  add_custom_command(OUTPUT ${binary}
    COMMAND ${QUORVEL_FUZZ_CXX} -fsanitize=fuzzer,address,undefined ${objects} ${libs} -o ${binary}
    DEPENDS ${objects}
    COMMAND_EXPAND_LISTS
    COMMENT "Linking the fuzz target ${F_NAME}")
  add_custom_target(${F_NAME} ALL DEPENDS ${binary})
  string(REGEX REPLACE "^fuzz_" "" short ${F_NAME})
  set(corpus ${CMAKE_BINARY_DIR}/tests/fuzz_corpus/${short})
  file(MAKE_DIRECTORY ${corpus})
  add_test(NAME ${F_NAME} COMMAND ${binary} -max_total_time=${F_SECONDS} -timeout=10 -rss_limit_mb=2048 ${F_ARGS}
    ${corpus} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/seeds/${short})
  math(EXPR timeout "${F_SECONDS} + 110")
  set_tests_properties(${F_NAME} PROPERTIES LABELS ${F_LABEL} TIMEOUT ${timeout})
endfunction()
