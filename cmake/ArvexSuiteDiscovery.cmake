# Run by CTest (through a directory's TEST_INCLUDE_FILES) before the tests:
# lists the tests of one GoogleTest binary and registers one CTest test per
# test suite, running that suite's tests in one process. The list is cached
# next to the binary and rebuilt when the binary is newer.
#
# Expects: exe, list_file, costs_file (optional: "<test> <seconds>" lines, the
# usual run time of the slow suites, so that a fresh build's parallel run
# starts them first instead of last), prefix, serial (a suite glob or empty), ux_queues
# (a suite glob or empty: those suites take the resource lock "ux-queues"), labels,
# timeout (0: each suite's hang guard is four times its usual time
# from the costs file (30 s for a suite not listed), times timeout_scale,
# and at least 240 s),
# timeout_scale, workdir; broker_file (optional: one suite a line, the
# suites that talk to a test broker or the I/O daemon: they get the label
# "broker" besides their own, e.g. for ctest-under-load -L broker); release_only (a suite glob or empty: those suites are
# labelled "release" only) may be unset. Each suite asks for one slot of the
# resource "waits" (release only) or "cores" (the others), which bound how
# many of each run at once when ctest is given a resource spec file.

if(NOT EXISTS "${exe}")
  add_test("${prefix}NOT_BUILT" "${exe}")
  return()
endif()

# The regular expression of a suite glob ("A*|B"), empty for an empty glob.
function(suite_glob_regex out glob)
  set(regex "")
  if(glob)
    string(REPLACE "." "\\." regex "${glob}")
    string(REPLACE "*" ".*" regex "${regex}")
    set(regex "^(${regex})$")
  endif()
  set(${out} "${regex}" PARENT_SCOPE)
endfunction()

# The list is made again when the binary, the costs or broker file, this
# script or the settings written for the binary (include_file) are newer.
if(NOT EXISTS "${list_file}" OR "${exe}" IS_NEWER_THAN "${list_file}"
   OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${list_file}"
   OR (include_file AND "${include_file}" IS_NEWER_THAN "${list_file}")
   OR (costs_file AND EXISTS "${costs_file}" AND "${costs_file}" IS_NEWER_THAN "${list_file}")
   OR (broker_file AND EXISTS "${broker_file}" AND "${broker_file}" IS_NEWER_THAN "${list_file}"))
  set(broker_suites "")
  if(broker_file AND EXISTS "${broker_file}")
    file(STRINGS "${broker_file}" broker_suites REGEX "^[^# ]+$")
  endif()
  if(costs_file AND EXISTS "${costs_file}")
    file(STRINGS "${costs_file}" cost_lines REGEX "^[^# ]+ +[0-9.]+$")
    foreach(cost_line IN LISTS cost_lines)
      if(cost_line MATCHES "^([^ ]+) +([0-9.]+)$")
        set("cost_of_${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}")
      endif()
    endforeach()
  endif()
  execute_process(
    COMMAND "${exe}" --gtest_list_tests
    WORKING_DIRECTORY "${workdir}"
    TIMEOUT 60
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE listing_errors
    RESULT_VARIABLE listing_status)
  if(NOT listing_status EQUAL 0)
    # A test that fails shows the reason instead of silently running nothing.
    file(WRITE "${list_file}"
      "add_test([=[${prefix}LIST_FAILED]=] [=[${exe}]=] --gtest_list_tests)\n")
  else()
    suite_glob_regex(serial_regex "${serial}")
    suite_glob_regex(ux_regex "${ux_queues}")
    suite_glob_regex(release_regex "${release_only}")
    string(REPLACE "\n" ";" lines "${listing}")
    set(content "")
    foreach(line IN LISTS lines)
      # Suite lines start in the first column: "Suite." or "Suite.  # TypeParam = ..."
      if(line MATCHES "^([^ #][^ ]*)\\.( *#.*)?$")
        set(suite "${CMAKE_MATCH_1}")
        if(suite MATCHES "^DISABLED_")
          continue()
        endif()
        set(test_name "${prefix}${suite}")
        set(suite_timeout ${timeout})
        if(suite_timeout EQUAL 0)
          set(usual 30)
          if(DEFINED "cost_of_${test_name}")
            set(usual "${cost_of_${test_name}}")
          endif()
          # Whole seconds: the costs file may hold fractions.
          string(REGEX REPLACE "\\..*$" "" usual "${usual}")
          if(NOT timeout_scale)
            set(timeout_scale 1)
          endif()
          math(EXPR suite_timeout "${usual} * 4 * ${timeout_scale}")
          if(suite_timeout LESS 240)
            set(suite_timeout 240)
          endif()
        endif()
        set(suite_labels "${labels}")
        if(release_regex AND suite MATCHES "${release_regex}")
          set(suite_labels release)
        endif()
        list(FIND broker_suites "${test_name}" broker_index)
        if(broker_index GREATER -1)
          set(suite_labels "${suite_labels};broker")
        endif()
        string(APPEND content
          "add_test([=[${test_name}]=] [=[${exe}]=] [=[--gtest_filter=${suite}.*]=])\n"
          "set_tests_properties([=[${test_name}]=] PROPERTIES WORKING_DIRECTORY [=[${workdir}]=]"
          " LABELS [=[${suite_labels}]=] TIMEOUT ${suite_timeout}")
        if(serial_regex AND suite MATCHES "${serial_regex}")
          string(APPEND content " RUN_SERIAL TRUE")
        endif()
        if(DEFINED "cost_of_${test_name}")
          string(APPEND content " COST ${cost_of_${test_name}}")
        endif()
        if(ux_regex AND suite MATCHES "${ux_regex}")
          string(APPEND content " RESOURCE_LOCK ux-queues")
        endif()
        # With a resource spec (the test script's), the whole-machine suites,
        # which spend their minutes waiting on simulated motion in real time,
        # run in slots of their own beside the suites that compute.
        if(suite_labels MATCHES "^release(;|$)")
          string(APPEND content " RESOURCE_GROUPS waits:1")
        else()
          string(APPEND content " RESOURCE_GROUPS cores:1")
        endif()
        string(APPEND content ")\n")
      endif()
    endforeach()
    file(WRITE "${list_file}" "${content}")
  endif()
endif()
include("${list_file}")
