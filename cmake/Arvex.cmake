# Shared helpers for the subsystem folders.
#
# arvex_module(<target> [DEPS <targets...>])
#   A static library from every .cpp below the calling folder except tests/.
#   Headers are included from the repository root: #include "nutils/param/NParam.h".
#
# arvex_tests(<target> [DEPS <targets...>] [SERIAL <gtest filter>])
#   One test binary <target>_tests from <folder>/tests/*.cpp, registered with
#   CTest test by test. ARVEX_TEST_DATA points at <folder>/tests/data. Tests
#   matching the SERIAL filter (for example ones that use fixed queue names
#   on the shared test broker) run alone.

function(arvex_module name)
  cmake_parse_arguments(A "" "" "DEPS;EXCLUDE_REGEX" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "${CMAKE_CURRENT_SOURCE_DIR}/tests/")
  foreach(rx IN LISTS A_EXCLUDE_REGEX)
    list(FILTER srcs EXCLUDE REGEX "${rx}")
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${A_DEPS} Threads::Threads)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_DEPS} Threads::Threads)
  endif()
endfunction()

function(arvex_tests name)
  cmake_parse_arguments(A "" "SERIAL" "DEPS;LABELS" ${ARGN})
  file(GLOB_RECURSE tsrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT tsrcs)
    return()
  endif()
  add_executable(${name}_tests ${tsrcs})
  target_link_libraries(${name}_tests PRIVATE ${name} ${A_DEPS} GTest::gtest_main GTest::gmock)
  arvex_test_pch(${name}_tests)
  target_compile_definitions(${name}_tests PRIVATE
    ARVEX_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
    ARVEX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(NOT A_LABELS)
    set(A_LABELS unit)
  endif()
  if(A_SERIAL)
    gtest_discover_tests(${name}_tests
      TEST_FILTER "-${A_SERIAL}"
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS "${A_LABELS}" TIMEOUT 300)
    gtest_discover_tests(${name}_tests
      TEST_FILTER "${A_SERIAL}"
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS "${A_LABELS}" TIMEOUT 300 RUN_SERIAL TRUE)
  else()
    gtest_discover_tests(${name}_tests
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS "${A_LABELS}" TIMEOUT 300)
  endif()
endfunction()

# GoogleTest and the common standard headers are parsed once per test binary.
function(arvex_test_pch target)
  target_precompile_headers(${target} PRIVATE
    <gtest/gtest.h> <gmock/gmock.h>
    <string> <vector> <map> <memory> <functional> <thread> <chrono> <atomic> <mutex> <sstream> <filesystem>)
endfunction()
