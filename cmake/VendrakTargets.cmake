# Compiler settings and the helpers every module uses to declare its libraries,
# tests, benchmarks and fuzz harnesses.

set(VENDRAK_WARNINGS -Wall -Wextra)
# Frame pointers keep the crash-report walker working; no contraction keeps stored
# tables and pixels identical between builds.
set(VENDRAK_CODEGEN -fno-omit-frame-pointer -ffp-contract=off)

if(VENDRAK_SANITIZE)
  list(JOIN VENDRAK_SANITIZE "," _vendrak_san)
  add_compile_options(-fsanitize=${_vendrak_san} -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=${_vendrak_san})
endif()

if(VENDRAK_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VENDRAK_FUZZ needs clang (use the fuzz preset)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Own code gets the project's warnings and code generation flags.
function(vendrak_target_options target)
  target_compile_options(${target} PRIVATE ${VENDRAK_WARNINGS} ${VENDRAK_CODEGEN})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# vendrak_add_library(name [STATIC|SHARED|OBJECT] SOURCES ... LIBS ...)
function(vendrak_add_library name)
  cmake_parse_arguments(ARG "STATIC;SHARED;OBJECT" "" "SOURCES;LIBS" ${ARGN})
  set(kind STATIC)
  if(ARG_SHARED)
    set(kind SHARED)
  elseif(ARG_OBJECT)
    set(kind OBJECT)
  endif()
  add_library(${name} ${kind} ${ARG_SOURCES})
  vendrak_target_options(${name})
  if(ARG_LIBS)
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  endif()
endfunction()

# vendrak_add_test(name SOURCES ... LIBS ... [ENVIRONMENT VAR=value ...] [ARGS ...])
# ARGS are command-line arguments every test of the binary runs with (switches of
# the support library, which it reads from the command line).
# Each test case runs in its own process (the system keeps process-wide state).
# Tests run with their own HOME and XDG folders so they never touch the user's.
function(vendrak_add_test name)
  if(NOT VENDRAK_TESTS OR VENDRAK_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ENVIRONMENT;ARGS" ${ARGN})
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(source ${source} ABSOLUTE)
    set_property(GLOBAL APPEND PROPERTY VENDRAK_TEST_SOURCES ${source})
  endforeach()
  add_executable(${name} ${ARG_SOURCES})
  vendrak_target_options(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    VENDRAK_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VENDRAK_BINARY_DIR="${PROJECT_BINARY_DIR}"
    VENDRAK_TEST_BINARY_DIR="$<TARGET_FILE_DIR:${name}>")
  set(home ${PROJECT_BINARY_DIR}/testhome)
  file(MAKE_DIRECTORY ${home}/config ${home}/state ${home}/runtime ${home}/cache)
  set(environment
    QT_QPA_PLATFORM=offscreen HOME=${home} XDG_CONFIG_HOME=${home}/config
    XDG_STATE_HOME=${home}/state XDG_RUNTIME_DIR=${home}/runtime XDG_CACHE_HOME=${home}/cache
    ${ARG_ENVIRONMENT})
  # The test environment travels in a small launcher rather than the ENVIRONMENT
  # property: discovered tests get their properties through a generated script that
  # splits every list, so only the first variable would arrive. The launcher runs
  # both the discovery and every test.
  set(launcher ${PROJECT_BINARY_DIR}/testenv/${name}.sh)
  set(exports "")
  foreach(assignment IN LISTS environment)
    string(APPEND exports "export '${assignment}'\n")
  endforeach()
  file(WRITE ${launcher} "#!/bin/sh\n${exports}exec \"$@\"\n")
  file(CHMOD ${launcher} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${launcher})
  gtest_discover_tests(${name}
    EXTRA_ARGS ${ARG_ARGS}
    DISCOVERY_TIMEOUT 120
    PROPERTIES TIMEOUT 300)
endfunction()

# vendrak_check_tests_registered(module ...)
# Test sources are listed by name, so a *_test.cpp that no vendrak_add_test call
# names would silently never run: stop the configure instead.
function(vendrak_check_tests_registered)
  get_property(registered GLOBAL PROPERTY VENDRAK_TEST_SOURCES)
  foreach(module IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${module}/*_test.cpp)
    foreach(source IN LISTS found)
      if(NOT source IN_LIST registered)
        message(FATAL_ERROR "${source} is not registered: name it in a vendrak_add_test call "
                            "in ${module}/tests/CMakeLists.txt")
      endif()
    endforeach()
  endforeach()
endfunction()

# vendrak_add_bench(name SOURCES ... LIBS ...)
function(vendrak_add_bench name)
  if(NOT VENDRAK_BENCH OR VENDRAK_FUZZ OR VENDRAK_SANITIZE)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  vendrak_target_options(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  target_compile_definitions(${name} PRIVATE VENDRAK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endfunction()

# vendrak_add_fuzzer(name SOURCES ... LIBS ... CORPUS dir)
# The harness defines LLVMFuzzerTestOneInput. Under the fuzz preset it links
# libFuzzer and is listed in fuzzers.txt for .ci/run; in every other build it
# becomes a ctest test that replays its committed corpus, so the seeds run under
# asan and tsan too. Harnesses find committed fixtures (test keys) through
# VENDRAK_SOURCE_DIR.
function(vendrak_add_fuzzer name)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  get_filename_component(corpus ${ARG_CORPUS} ABSOLUTE)
  if(VENDRAK_FUZZ)
    add_executable(${name} ${ARG_SOURCES})
    vendrak_target_options(${name})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    target_compile_definitions(${name} PRIVATE VENDRAK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
    set_property(GLOBAL APPEND PROPERTY VENDRAK_FUZZERS "${name}\t$<TARGET_FILE:${name}>\t${corpus}")
    set_property(GLOBAL APPEND PROPERTY VENDRAK_FUZZER_TARGETS ${name})
  elseif(VENDRAK_TESTS)
    add_executable(${name}_replay ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/fuzzreplay.cpp)
    vendrak_target_options(${name}_replay)
    target_link_libraries(${name}_replay PRIVATE ${ARG_LIBS})
    target_compile_definitions(${name}_replay PRIVATE VENDRAK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    add_test(NAME ${name}.corpus COMMAND ${name}_replay ${corpus})
    set_tests_properties(${name}.corpus PROPERTIES TIMEOUT 300)
  endif()
endfunction()

function(vendrak_finish_fuzzers)
  if(NOT VENDRAK_FUZZ)
    return()
  endif()
  get_property(lines GLOBAL PROPERTY VENDRAK_FUZZERS)
  get_property(targets GLOBAL PROPERTY VENDRAK_FUZZER_TARGETS)
  list(JOIN lines "\n" text)
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/fuzzers.txt CONTENT "${text}\n")
  add_custom_target(fuzzers)
  if(targets)
    add_dependencies(fuzzers ${targets})
  endif()
endfunction()
