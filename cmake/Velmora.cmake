# Shared build settings and small helpers for the project's targets.

# The geometry is specified operation by operation in double precision, each
# point rounded once to float. A fused multiply-add would skip a rounding and
# change the last bit, so contraction is off for the whole project.
add_compile_options(-ffp-contract=off)

if(VELMORA_SANITIZE)
  set(VELMORA_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all
                              -fno-omit-frame-pointer)
  add_compile_options(${VELMORA_SANITIZER_FLAGS})
  add_link_options(${VELMORA_SANITIZER_FLAGS})
endif()

# ThreadSanitizer cannot share a process with AddressSanitizer: a build of its
# own, for the tests of the code that runs threads.
if(VELMORA_SANITIZE_THREAD)
  if(VELMORA_SANITIZE OR VELMORA_FUZZ)
    message(FATAL_ERROR "VELMORA_SANITIZE_THREAD goes with neither VELMORA_SANITIZE nor VELMORA_FUZZ")
  endif()
  set(VELMORA_SANITIZER_FLAGS -fsanitize=thread -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${VELMORA_SANITIZER_FLAGS})
  add_link_options(${VELMORA_SANITIZER_FLAGS})
endif()

# The fuzz build instruments the project's own code too, not only the
# harnesses: libFuzzer then sees which branches of the readers and writers an
# input reaches, and grows its corpus towards new ones.
if(VELMORA_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Our own code is warning-free under both compilers.
function(velmora_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror)
endfunction()

# The framework's public headers, for every target of the project.
add_library(velmora-headers INTERFACE)
target_include_directories(velmora-headers INTERFACE ${CMAKE_SOURCE_DIR}/include)
target_link_libraries(velmora-headers INTERFACE Qt5::Core)

# velmora_test(NAME SOURCES src... [LIBS lib...])
# A GoogleTest executable whose cases are registered with CTest one by one.
function(velmora_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  find_package(GTest REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  velmora_warnings(${name})
  target_link_libraries(${name} PRIVATE velmora-headers GTest::gtest GTest::gmock GTest::gtest_main
                                        ${ARG_LIBS})
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       PROPERTIES ENVIRONMENT "VELMORA_BUILD_DIR=${CMAKE_BINARY_DIR}")
endfunction()

# velmora_bench(NAME SOURCES src... [LIBS lib...])
function(velmora_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  velmora_warnings(${name})
  target_link_libraries(${name} PRIVATE velmora-headers benchmark::benchmark ${ARG_LIBS})
  # What several benchmarks share: bench/support/.
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/bench/support)
endfunction()

# velmora_fuzz(NAME SOURCES src... [LIBS lib...] [CORPUS dir])
# A libFuzzer target; scripts/fuzz.sh runs every target listed in fuzz-targets.txt.
function(velmora_fuzz name)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  velmora_warnings(${name})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE velmora-headers ${ARG_LIBS})
  if(NOT ARG_CORPUS)
    set(ARG_CORPUS "")
  endif()
  file(APPEND ${CMAKE_BINARY_DIR}/fuzz-targets.txt "${name}\t${ARG_CORPUS}\n")
endfunction()

# Adds every immediate subfolder of the current folder that has a CMakeLists.txt.
# Each subsystem keeps its tests, benchmarks and fuzz targets in a folder of its own.
function(velmora_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
