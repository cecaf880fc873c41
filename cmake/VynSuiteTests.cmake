# Included by CTest (the test folder's TEST_INCLUDE_FILES) for one test program, with _vyn_name,
# _vyn_exe, _vyn_dir, _vyn_timeout, _vyn_lock and _vyn_apart set: lists the program's tests and adds
# CTest entries for them. A test program starts in about a third of a second under the sanitizers,
# so two thousand single-test runs spent minutes of CI in starting: the program's tests run as one
# entry, named after it, as they do when the program is run by hand. Value-parameterised tests (a
# '/' in the name: the long sweeps) keep an entry each, "<program>:<test>", so that the runners
# share them; so does each test of a program whose tests are apart (a few long ones). In CTest's
# environment, VYN_GTEST_ONLY names the only tests to run and VYN_GTEST_EXCLUDE tests to leave
# out, as gtest filters (A.B:C.*).

if(NOT EXISTS "${_vyn_exe}")
  add_test("${_vyn_name}_NOT_BUILT" "${_vyn_exe}")
  return()
endif()

# The list is written beside the program as it is built (cmake/VynListTests.cmake), and here where
# the program changed since.
set(_vyn_list "${_vyn_exe}.tests")
if(NOT EXISTS "${_vyn_list}" OR "${_vyn_exe}" IS_NEWER_THAN "${_vyn_list}")
  include("${CMAKE_CURRENT_LIST_DIR}/VynListTests.cmake")
  if(NOT _vyn_listed)
    # An entry that fails with the reason, rather than a program whose tests silently do not run.
    add_test("${_vyn_name}_NOT_LISTED" "${_vyn_exe}" --gtest_list_tests)
    return()
  endif()
endif()
file(STRINGS "${_vyn_list}" _vyn_lines)

set(_vyn_exclude "$ENV{VYN_GTEST_EXCLUDE}")
set(_vyn_only "$ENV{VYN_GTEST_ONLY}")

# One entry; its time limit is the tests' limits together, 15 minutes at most, and its cost (which
# CTest starts first) the number of tests it runs.
function(_vyn_add_entry name filter count)
  add_test("${name}" "${_vyn_exe}" "--gtest_filter=${filter}")
  math(EXPR timeout "${_vyn_timeout} * ${count}")
  if(timeout GREATER 900)
    set(timeout 900)
  endif()
  set(properties TIMEOUT ${timeout} COST ${count} WORKING_DIRECTORY "${_vyn_dir}"
                 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if(_vyn_lock)
    list(APPEND properties RESOURCE_LOCK "${_vyn_lock}")
  endif()
  set_tests_properties("${name}" PROPERTIES ${properties})
endfunction()

set(_vyn_suite "")
set(_vyn_plain 0)
foreach(_vyn_line IN LISTS _vyn_lines)
  # "Suite." opens a suite; "  Test" (with "  # GetParam() = ..." after a parameterised one) is
  # one of its tests.
  string(REGEX REPLACE " *#.*" "" _vyn_line "${_vyn_line}")
  if(_vyn_line MATCHES "^([^ ].*)\\.$")
    set(_vyn_suite "${CMAKE_MATCH_1}")
  elseif(_vyn_line MATCHES "^  ([^ ]+)$")
    set(_vyn_test "${_vyn_suite}.${CMAKE_MATCH_1}")
    if(_vyn_test MATCHES "/" OR (_vyn_apart AND NOT _vyn_only))
      # A parameterised test costs as much as many plain ones. Where only some tests are to run,
      # they are among the plain ones (and so are a program's tests apart).
      if(_vyn_only)
        continue()
      endif()
      set(_vyn_filter "${_vyn_test}")
      if(_vyn_exclude)
        string(APPEND _vyn_filter "-${_vyn_exclude}")
      endif()
      _vyn_add_entry("${_vyn_name}:${_vyn_test}" "${_vyn_filter}" 1)
      set_tests_properties("${_vyn_name}:${_vyn_test}" PROPERTIES COST 50)
    else()
      math(EXPR _vyn_plain "${_vyn_plain} + 1")
    endif()
  endif()
endforeach()
if(_vyn_plain GREATER 0)
  set(_vyn_filter "*-*/*")
  if(_vyn_only)
    set(_vyn_filter "${_vyn_only}-*/*")
  endif()
  if(_vyn_exclude)
    string(APPEND _vyn_filter ":${_vyn_exclude}")
  endif()
  _vyn_add_entry("${_vyn_name}" "${_vyn_filter}" ${_vyn_plain})
endif()
