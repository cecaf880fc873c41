# Writes the list of a test program's tests beside it ("<program>.tests", as --gtest_list_tests
# prints it), which cmake/VynSuiteTests.cmake reads. Run as a script when the program is built:
#   cmake -D_vyn_exe=<program> -D_vyn_dir=<folder to run it in> -P VynListTests.cmake
# or included with those set, after which _vyn_listed says whether the list was written.
execute_process(
  COMMAND "${_vyn_exe}" --gtest_list_tests
  WORKING_DIRECTORY "${_vyn_dir}"
  OUTPUT_VARIABLE _vyn_output
  RESULT_VARIABLE _vyn_result
  TIMEOUT 60)
set(_vyn_listed FALSE)
if(_vyn_result EQUAL 0)
  file(WRITE "${_vyn_exe}.tests" "${_vyn_output}")
  set(_vyn_listed TRUE)
endif()
