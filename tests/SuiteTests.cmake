# Read by ctest: lists the gtest suites of one test program and adds a test
# per suite. QNB_PROGRAM and QNB_LABEL are set by the includer.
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
# Suite lines start at the line's beginning ("Suite." or "Prefix/Suite."),
# test lines are indented; parameter texts after "#" are not looked at.
string(REGEX MATCHALL "\n[A-Za-z_][A-Za-z0-9_/]*\\." suites "\n${listing}")
foreach(suite IN LISTS suites)
  string(REGEX REPLACE "^\n(.*)\\.$" "\\1" suite "${suite}")
  add_test("${name_prefix}${suite}" "${QNB_PROGRAM}" "--gtest_filter=${suite}.*")
  set_tests_properties("${name_prefix}${suite}" PROPERTIES LABELS "${QNB_LABEL}" TIMEOUT 300)
endforeach()
