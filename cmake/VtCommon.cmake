# Common compile settings and helpers shared by every folder.

add_library(vt_warnings INTERFACE)
target_compile_options(vt_warnings INTERFACE -Wall -Wextra)
# g++ 12 at -O3 reports overlapping copies inside std::string's own inlined
# appends (a false positive of its restrict analysis on string
# concatenation); the optimised benchmark build would list them for every
# concatenation of ours.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(vt_warnings INTERFACE $<$<CONFIG:Release>:-Wno-restrict>)
endif()
# VT_WERROR: warnings in our code fail the build (the test presets set it).
# Library headers come in as system headers, so only our code is judged.
option(VT_WERROR "Treat warnings in our code as errors" OFF)
if(VT_WERROR)
  target_compile_options(vt_warnings INTERFACE -Werror)
endif()

if(VT_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
elseif(VT_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT VT_SANITIZE STREQUAL "")
  message(FATAL_ERROR "VT_SANITIZE must be address, thread or empty")
endif()

# The linker: mold where it is installed (scripts/setup.sh installs it), else
# lld, else the compiler's own. A tree links some seventy large test
# programs, which the default linker takes minutes for.
set(VT_LINKER "auto" CACHE STRING "Linker: auto, mold, lld or default")
if(VT_LINKER STREQUAL "auto")
  find_program(VT_MOLD_PROGRAM mold)
  find_program(VT_LLD_PROGRAM ld.lld)
  if(VT_MOLD_PROGRAM)
    set(VT_LINKER_USED mold)
  elseif(VT_LLD_PROGRAM)
    set(VT_LINKER_USED lld)
  else()
    set(VT_LINKER_USED default)
  endif()
else()
  set(VT_LINKER_USED ${VT_LINKER})
endif()
if(NOT VT_LINKER_USED STREQUAL "default")
  add_link_options(-fuse-ld=${VT_LINKER_USED})
endif()

# Precompiled headers. Every library and benchmark of ours reuses one header
# of the standard library; every test program one that adds GoogleTest and
# GoogleMock, which take most of a test file's compile time. Both are built
# with the same options as their users (warnings, sanitizers). The optimised
# presets switch the libraries' one off: through a precompiled header, g++ 12
# at -O2 reports warnings of the standard library's inlined code (array
# bounds in std::string) that it keeps quiet about otherwise. The test
# programs' one stays on wherever they compile unoptimised (below).
option(VT_PCH "Precompiled headers for our libraries and benchmarks" ON)
option(VT_TEST_PCH "Precompiled header for the test programs" ON)
set(VT_PCH_STD_HEADERS
  <algorithm> <array> <atomic> <chrono> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring> <functional>
  <map> <memory> <mutex> <optional> <span> <string> <string_view> <thread> <utility> <vector>)
if(VT_PCH)
  add_library(vt_pch_std OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch.cpp)
  target_link_libraries(vt_pch_std PRIVATE vt_warnings Threads::Threads)
  target_precompile_headers(vt_pch_std PRIVATE ${VT_PCH_STD_HEADERS})
endif()

# Makes a library or benchmark reuse the precompiled header above.
function(vt_use_pch name donor)
  if(VT_PCH)
    target_precompile_headers(${name} REUSE_FROM ${donor})
  endif()
endfunction()

# The test programs' own code (the tests and their fixtures, not the code
# they test, which keeps its tree's optimisation) compiles with these options
# appended. Unoptimised by default: most of a tree's build is its test
# programs, which compile in about half the time without optimisation, and
# their own code is not what a tree's optimisation or sanitizers are there
# to judge (the sanitizers still instrument it). The ThreadSanitizer preset
# keeps them at its optimisation: there every unoptimised memory access is
# instrumented, which costs more compile and run time than it saves. The
# AddressSanitizer preset adds -Wno-maybe-uninitialized: unoptimised, g++ 12
# reports the temporaries of UBSan's checked pointer casts as maybe
# uninitialised (a warning that needs the optimiser's data flow to mean
# anything; the libraries keep it).
set(VT_TEST_COMPILE_OPTIONS "-O0" CACHE STRING "Options appended for the test programs' own sources")

# The test programs' precompiled header, made with the first test.
function(vt_test_pch_donor)
  if(VT_TEST_PCH AND NOT TARGET vt_pch_test)
    add_library(vt_pch_test OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch.cpp)
    target_link_libraries(vt_pch_test PRIVATE GTest::gtest GTest::gmock vt_warnings Threads::Threads)
    target_compile_options(vt_pch_test PRIVATE ${VT_TEST_COMPILE_OPTIONS})
    target_precompile_headers(vt_pch_test PRIVATE ${VT_PCH_STD_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)
  endif()
endfunction()

# Unity builds: the sources of a library or test program are compiled a few
# at a time as one unit, so the headers they share are parsed once per batch.
option(VT_UNITY "Unity builds of our libraries and tests" ON)
set(VT_UNITY_BATCH 8 CACHE STRING "Source files per unity batch")
file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/unity-solo.txt VT_UNITY_SOLO REGEX "^[^#]")
function(vt_use_unity name)
  if(NOT VT_UNITY)
    return()
  endif()
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VT_UNITY_BATCH})
  get_target_property(sources ${name} SOURCES)
  foreach(source IN LISTS sources)
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${path})
    cmake_path(IS_PREFIX PROJECT_BINARY_DIR ${path} generated)
    if(generated OR relative IN_LIST VT_UNITY_SOLO)
      set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# vt_library(name [STATIC|INTERFACE] SOURCES ... DEPS ... [INCLUDE dir])
# A layer's library. Public headers live in the folder itself; the include
# root is the repository, so code includes "framework/rtreactive.hpp".
function(vt_library name)
  cmake_parse_arguments(A "INTERFACE" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(A_INTERFACE)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  else()
    add_library(${name} STATIC ${A_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE vt_warnings ${A_PRIVATE_DEPS})
    vt_use_pch(${name} vt_pch_std)
    vt_use_unity(${name})
  endif()
endfunction()

# vt_test(name SOURCES ... DEPS ... [CONCURRENCY] [TIMEOUT s] [SHARDS n]
#         [LABELS ...] [DEFINITIONS ...] [NEEDS target...])
# One GoogleTest executable, registered as one CTest test or, with SHARDS n,
# as n: name_1ofN to name_NofN each run every Nth test of the program
# (GoogleTest's sharding: GTEST_TOTAL_SHARDS, GTEST_SHARD_INDEX), so a long
# program's parts run side by side and each keeps the whole time limit.
# Tests added to the program fall into the shards by themselves. The time
# limit (TIMEOUT, 300 s by default) is each entry's. CONCURRENCY marks tests
# that also run in the ThreadSanitizer tree; only those are defined there
# (VT_CONCURRENCY_ONLY). vt_test_properties sets CTest properties on all of
# a program's entries.
set_property(GLOBAL PROPERTY VT_CONCURRENCY_TARGETS "")
set_property(GLOBAL PROPERTY VT_TEST_TARGETS "")
function(vt_test name)
  cmake_parse_arguments(A "CONCURRENCY;NO_MAIN" "TIMEOUT;SHARDS" "SOURCES;DEPS;LABELS;DEFINITIONS;NEEDS" ${ARGN})
  if(VT_CONCURRENCY_ONLY AND NOT A_CONCURRENCY)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  set_property(GLOBAL APPEND PROPERTY VT_TEST_TARGETS ${name})
  target_compile_options(${name} PRIVATE ${VT_TEST_COMPILE_OPTIONS})
  vt_test_pch_donor()
  if(VT_TEST_PCH)
    target_precompile_headers(${name} REUSE_FROM vt_pch_test)
  endif()
  vt_use_unity(${name})
  if(A_NO_MAIN)
    target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock vt_warnings)
  else()
    target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest_main GTest::gmock vt_warnings)
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  if(A_DEFINITIONS)
    target_compile_definitions(${name} PRIVATE ${A_DEFINITIONS})
  endif()
  if(A_NEEDS)
    add_dependencies(${name} ${A_NEEDS})
  endif()
  set(labels ${A_LABELS})
  if(A_CONCURRENCY)
    list(APPEND labels concurrency)
    set_property(GLOBAL APPEND PROPERTY VT_CONCURRENCY_TARGETS ${name})
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  set(environment "VT_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "VT_BINARY_DIR=${PROJECT_BINARY_DIR}")
  if(NOT DEFINED A_SHARDS)
    set(A_SHARDS 1)
  elseif(NOT A_SHARDS MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "vt_test(${name}): SHARDS takes a number of entries from 1, not \"${A_SHARDS}\"")
  endif()
  if(A_SHARDS EQUAL 1)
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT} LABELS "${labels}" ENVIRONMENT "${environment}")
    set_property(TARGET ${name} PROPERTY VT_TEST_ENTRIES ${name})
    return()
  endif()
  set(entries "")
  foreach(shard RANGE 1 ${A_SHARDS})
    set(entry ${name}_${shard}of${A_SHARDS})
    math(EXPR index "${shard} - 1")
    add_test(NAME ${entry} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${entry} PROPERTIES TIMEOUT ${A_TIMEOUT} LABELS "${labels}"
      ENVIRONMENT "${environment};GTEST_TOTAL_SHARDS=${A_SHARDS};GTEST_SHARD_INDEX=${index}")
    list(APPEND entries ${entry})
  endforeach()
  set_property(TARGET ${name} PROPERTY VT_TEST_ENTRIES ${entries})
endfunction()

# vt_test_properties(name PROPERTIES ...): CTest properties of every entry of
# the test program NAME (one, or one per shard).
function(vt_test_properties name)
  get_target_property(entries ${name} VT_TEST_ENTRIES)
  set_tests_properties(${entries} ${ARGN})
endfunction()

# vt_bench(name SOURCES ... DEPS ...): a Google Benchmark program. Its main
# (bench/BenchMain.cpp, unless it has its own) checks the limits its
# benchmarks state and ends with exit code 1 when a run passed one.
function(vt_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT VT_BUILD_BENCH)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} vt_bench_main benchmark::benchmark vt_warnings)
  vt_use_pch(${name} vt_pch_std)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()

# vt_glob_library(name DEPS_IF_PRESENT ...): a library of every .cpp in the
# current folder, for folders that several concerns share. Dependencies are
# linked when their targets exist (layers land one by one).
function(vt_glob_library name)
  cmake_parse_arguments(A "" "" "DEPS_IF_PRESENT;DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(deps ${A_DEPS})
  foreach(dep IN LISTS A_DEPS_IF_PRESENT)
    if(TARGET ${dep})
      list(APPEND deps ${dep})
    endif()
  endforeach()
  if(sources)
    vt_library(${name} SOURCES ${sources} DEPS ${deps})
  else()
    vt_library(${name} INTERFACE DEPS ${deps})
  endif()
endfunction()

# Includes every *.cmake fragment of the current folder, sorted: folders that
# several concerns share keep one fragment per concern.
macro(vt_include_fragments)
  file(GLOB vt_fragments CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cmake)
  list(SORT vt_fragments)
  foreach(fragment IN LISTS vt_fragments)
    include(${fragment})
  endforeach()
endmacro()
