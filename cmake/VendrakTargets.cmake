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

# For code that runs per pixel, whose tests compare it pixel by pixel with a
# reference: unoptimised, such tests take minutes under the sanitizers. -O1
# keeps every check the sanitizers make.
function(vendrak_optimise_under_sanitizers target)
  if(VENDRAK_SANITIZE AND CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${target} PRIVATE -O1)
  endif()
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

# vendrak_check_sources_listed(module ...)
# Sources are listed by name, so a .cpp that no target names would silently never
# be built, or a test never run: stop the configure instead. Benchmarks skipped in
# this build still count as listed.
function(vendrak_check_sources_listed)
  get_property(listed GLOBAL PROPERTY VENDRAK_SKIPPED_SOURCES)
  set(folders ${PROJECT_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(sources ${target} SOURCES)
      get_target_property(target_folder ${target} SOURCE_DIR)
      foreach(source IN LISTS sources)
        get_filename_component(source ${source} ABSOLUTE BASE_DIR ${target_folder})
        list(APPEND listed ${source})
      endforeach()
    endforeach()
  endwhile()
  foreach(module IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${PROJECT_SOURCE_DIR}/${module}/*.cpp ${PROJECT_SOURCE_DIR}/${module}/*.c)
    foreach(source IN LISTS found)
      if(NOT source IN_LIST listed)
        # Name the CMakeLists.txt nearest to the file.
        get_filename_component(folder ${source} DIRECTORY)
        while(NOT EXISTS ${folder}/CMakeLists.txt)
          get_filename_component(folder ${folder} DIRECTORY)
        endwhile()
        file(RELATIVE_PATH where ${PROJECT_SOURCE_DIR} ${folder}/CMakeLists.txt)
        message(FATAL_ERROR "${source} belongs to no target: list it in ${where}")
      endif()
    endforeach()
  endforeach()
endfunction()

# vendrak_add_bench(name SOURCES ... LIBS ... [GLIDE] [LOADS target...])
# GLIDE puts libglide3x.so beside the benchmark; LOADS names shared libraries it
# opens at run time, built first and passed as <TARGET>_LIBRARY_FILE (upper case).
function(vendrak_add_bench name)
  cmake_parse_arguments(ARG "GLIDE" "" "SOURCES;LIBS;LOADS" ${ARGN})
  if(NOT VENDRAK_BENCH OR VENDRAK_FUZZ OR VENDRAK_SANITIZE)
    foreach(source IN LISTS ARG_SOURCES)
      get_filename_component(source ${source} ABSOLUTE)
      set_property(GLOBAL APPEND PROPERTY VENDRAK_SKIPPED_SOURCES ${source})
    endforeach()
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  vendrak_target_options(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  target_compile_definitions(${name} PRIVATE VENDRAK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
  if(ARG_GLIDE)
    vendrak_install_glide(${name})
  endif()
  foreach(library IN LISTS ARG_LOADS)
    string(TOUPPER ${library} macro)
    target_compile_definitions(${name} PRIVATE ${macro}_LIBRARY_FILE="$<TARGET_FILE:${library}>")
    add_dependencies(${name} ${library})
  endforeach()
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
