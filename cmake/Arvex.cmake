# Shared helpers for the subsystem folders.
#
# arvex_module(<target> [DEPS <targets...>])
#   A static library from every .cpp below the calling folder except tests/.
#   Headers are included from the repository root: #include "nutils/param/NParam.h".
#
# arvex_tests(<target> [DEPS <targets...>] [SERIAL <gtest filter>] [UX_QUEUES <gtest filter>]
#             [RELEASE_ONLY <gtest filter>])
#   One test binary <target>_tests from <folder>/tests/*.cpp, registered with
#   CTest test by test. ARVEX_TEST_DATA points at <folder>/tests/data. Tests
#   matching the UX_QUEUES filter use the fixed queue names of the service
#   "ux" on the shared test broker: they never run at the same time as each
#   other (one CTest resource lock across all test programs), but beside the
#   rest. Tests matching the SERIAL filter (for example ones that use fixed queue names
#   on the shared test broker) run alone. Suites matching RELEASE_ONLY (runs
#   too slow for the sanitizer pass) get the label "release" instead of the
#   binary's labels.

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
  cmake_parse_arguments(A "" "SERIAL;UX_QUEUES;RELEASE_ONLY" "DEPS;LABELS" ${ARGN})
  file(GLOB_RECURSE tsrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT tsrcs)
    return()
  endif()
  add_executable(${name}_tests ${tsrcs})
  target_link_libraries(${name}_tests PRIVATE ${name} ${A_DEPS} GTest::gtest_main GTest::gmock)
  arvex_test_target(${name}_tests)
  target_compile_definitions(${name}_tests PRIVATE
    ARVEX_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
    ARVEX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(NOT A_LABELS)
    set(A_LABELS unit)
  endif()
  arvex_discover_suites(${name}_tests LABELS ${A_LABELS} SERIAL "${A_SERIAL}" UX_QUEUES "${A_UX_QUEUES}"
    RELEASE_ONLY "${A_RELEASE_ONLY}")
endfunction()

# What every test program shares. Test sources are compiled at
# ARVEX_TEST_OPTIMIZE in optimised builds: the code under test keeps the
# product's optimisation, and the tests' own code (GoogleTest's macros,
# fixtures, tables) costs a third less to compile. A unity batch parses
# GoogleTest once anyway, so precompiled headers only serve file-by-file
# builds (and ccache does not reuse objects built with them).
function(arvex_test_target target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD_BATCH_SIZE ${ARVEX_UNITY_TEST_BATCH})
  if(ARVEX_TEST_OPTIMIZE)
    target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:${ARVEX_TEST_OPTIMIZE}>)
  endif()
  if(NOT ARVEX_UNITY)
    target_precompile_headers(${target} PRIVATE
      <gtest/gtest.h> <gmock/gmock.h>
      <string> <vector> <map> <memory> <functional> <thread> <chrono> <atomic> <mutex> <sstream> <filesystem>)
  endif()
endfunction()

function(arvex_discover_suites target)
  cmake_parse_arguments(A "" "PREFIX;SERIAL;UX_QUEUES;TIMEOUT;RELEASE_ONLY" "LABELS" ${ARGN})
  if(NOT A_LABELS)
    set(A_LABELS unit)
  endif()
  # The hang guard of each suite: a few times its usual time (the costs
  # file), longer in the sanitizer trees, which run several times slower; a
  # suite that hangs fails within minutes instead of holding CI for 15.
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 0)
  endif()
  if(ARVEX_SANITIZE OR ARVEX_TSAN)
    set(timeout_scale 4)
  else()
    set(timeout_scale 1)
  endif()
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(include_file [=[${include_file}]=])
set(exe [=[$<TARGET_FILE:${target}>]=])
set(list_file [=[${list_file}]=])
set(prefix [=[${A_PREFIX}]=])
set(serial [=[${A_SERIAL}]=])
set(ux_queues [=[${A_UX_QUEUES}]=])
set(release_only [=[${A_RELEASE_ONLY}]=])
set(labels [=[${A_LABELS}]=])
set(timeout ${A_TIMEOUT})
set(timeout_scale ${timeout_scale})
set(workdir [=[${CMAKE_CURRENT_BINARY_DIR}]=])
set(costs_file [=[${PROJECT_SOURCE_DIR}/cmake/SuiteCosts.txt]=])
set(broker_file [=[${PROJECT_SOURCE_DIR}/cmake/BrokerSuites.txt]=])
include([=[${PROJECT_SOURCE_DIR}/cmake/ArvexSuiteDiscovery.cmake]=])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# Links the allocator library into every program defined in the folder and
# the folders below it.
function(arvex_link_allocator dir allocator)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_link_libraries(${target} PRIVATE ${allocator})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    arvex_link_allocator(${subdir} ${allocator})
  endforeach()
endfunction()
