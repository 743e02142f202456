# Read by ctest: lists the gtest suites of one test program and adds a test
# per group of neighbouring suites. The includer sets QNB_PROGRAM, QNB_LABEL,
# QNB_GROUP_CASES, QNB_COST and QNB_COST_DATA.
#
# Starting a test program (the media libraries, Qt) costs more than most
# suites, so small suites share a start: neighbours in the listing (which
# follows the source files) join a group until it holds QNB_GROUP_CASES
# cases; a suite that large runs alone (every suite, with 0). A group's name
# lists its suites, so that `ctest -R Suite` finds it. QNB_COST orders a
# first run, before ctest has timed any (no QNB_COST_DATA): the costlier
# start first. Later runs go by ctest's own timings, which a COST property
# would override.
set(name_prefix "${QNB_LABEL}/")
if(NOT EXISTS "${QNB_PROGRAM}")
  add_test("${name_prefix}NotBuilt" "${QNB_PROGRAM}")
  return()
endif()
execute_process(COMMAND "${QNB_PROGRAM}" --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE listing_error
                RESULT_VARIABLE listed TIMEOUT 60)
if(NOT listed EQUAL 0)
  # The listing's failure shows as a failing test rather than a missing one.
  add_test("${name_prefix}ListsItsTests" "${QNB_PROGRAM}" --gtest_list_tests)
  return()
endif()

set(group_suites "")
set(group_cases 0)
function(qnb_add_group)
  if(NOT group_suites)
    return()
  endif()
  list(JOIN group_suites "+" name)
  list(TRANSFORM group_suites APPEND ".*")
  list(JOIN group_suites ":" filter)
  add_test("${name_prefix}${name}" "${QNB_PROGRAM}" "--gtest_filter=${filter}")
  set_tests_properties("${name_prefix}${name}" PROPERTIES LABELS "${QNB_LABEL}" TIMEOUT 300)
  if(NOT EXISTS "${QNB_COST_DATA}")
    set_tests_properties("${name_prefix}${name}" PROPERTIES COST ${QNB_COST})
  endif()
endfunction()

# Suite lines start at the line's beginning ("Suite." or "Prefix/Suite."),
# case lines are indented; parameter texts after "#" are not looked at (nor
# may their semicolons split the list).
string(REPLACE ";" "," listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.")
    list(APPEND suites "${CMAKE_MATCH_1}")
    set(cases_${CMAKE_MATCH_1} 0)
    set(current "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^  [A-Za-z0-9_/]" AND current)
    math(EXPR cases_${current} "${cases_${current}} + 1")
  endif()
endforeach()
foreach(suite IN LISTS suites)
  math(EXPR joined "${group_cases} + ${cases_${suite}}")
  if(group_suites AND joined GREATER QNB_GROUP_CASES)
    qnb_add_group()
    set(group_suites "")
    set(joined ${cases_${suite}})
  endif()
  list(APPEND group_suites "${suite}")
  set(group_cases ${joined})
endforeach()
qnb_add_group()
