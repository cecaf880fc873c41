# Helpers shared by every folder of the tree.

# add_subdirectory() when the folder has a CMakeLists.txt.
function(vyn_add_subdir_if_present dir)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endfunction()

# Adds every sub-folder of `parent` that has a CMakeLists.txt, so a new plug-in or driver folder
# is picked up without editing a shared list.  vyn_add_each_subdir(plugins EXCLUDE framework)
# ("." adds the current folder's own sub-folders.)
function(vyn_add_each_subdir parent)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  if(NOT IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${parent})
    return()
  endif()
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${parent} ${CMAKE_CURRENT_SOURCE_DIR}/${parent}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(child IN_LIST ARG_EXCLUDE)
      continue()
    endif()
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${parent}/${child}/CMakeLists.txt)
      add_subdirectory(${parent}/${child})
    endif()
  endforeach()
endfunction()

# The test framework's header, precompiled once for every test program: it is the longest part of
# compiling a test source. The test programs' flags are the same but for include folders and
# definitions, which the header does not read, so the one header serves them all (the compiler
# checks that it does, and -Winvalid-pch with -Werror stops the build where it would not).
function(vyn_add_gtest_pch)
  set(source "${CMAKE_CURRENT_BINARY_DIR}/vyn_gtest_pch.cpp")
  file(WRITE "${source}" "int main() { return 0; }\n")
  add_executable(vyn_gtest_pch "${source}")
  target_link_libraries(vyn_gtest_pch PRIVATE GTest::gtest)
  # Position-independent as the programs that use Qt must be: every test program is compiled so.
  target_compile_options(vyn_gtest_pch PRIVATE -O0 -g0 -fPIC)
  target_precompile_headers(vyn_gtest_pch PRIVATE <gtest/gtest.h>)
endfunction()

# A GoogleTest executable registered with CTest, each test with a time-out (the program's tests
# run as one entry, whose limit is theirs together).
#   vyn_add_test(core_tests SOURCES a.cpp b.cpp LIBS platform [TIMEOUT 60] [APART])
# Tests run headless: the shared test main sets QT_QPA_PLATFORM=offscreen itself.
function(vyn_add_test name)
  # LOCK names a resource that the binary's tests hold one at a time (named objects shared
  # between processes), so ctest -j never runs two of them at once. APART gives each of the
  # program's tests an entry of its own: for a program of a few long tests, which the runners
  # then share.
  cmake_parse_arguments(ARG "APART" "TIMEOUT;LOCK" "SOURCES;LIBS" ${ARGN})
  if(NOT VYN_BUILD_TESTS)
    return()
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  # The test's own sources lie in a tests folder; the others are the program's code that the test
  # compiles into itself (a driver's device, a plug-in's Plug.cpp).
  set(test_sources)
  set(code_sources)
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(path ${source} ABSOLUTE)
    file(RELATIVE_PATH path ${CMAKE_SOURCE_DIR} ${path})
    if(path MATCHES "(^|/)tests/")
      list(APPEND test_sources ${source})
    else()
      list(APPEND code_sources ${source})
    endif()
  endforeach()
  add_executable(${name} ${test_sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} vyn_test_main GTest::gtest GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VYN_TEST_BIN_DIR})
  # The list of the program's tests that CTest reads is written as the program is built, beside
  # other compiles, rather than program after program when CTest starts. Where listing fails here,
  # CTest lists the program itself, and names the failure.
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D_vyn_exe=$<TARGET_FILE:${name}> -D_vyn_dir=${VYN_TEST_BIN_DIR}
            -P ${CMAKE_SOURCE_DIR}/cmake/VynListTests.cmake
    VERBATIM)
  # The test programs' own code is compiled without optimising and without debug information:
  # their long test bodies cost the optimiser most of a fresh build's time, and a failed check
  # names its file and line itself. The code under test keeps the build's flags, so that a fault
  # the optimiser brings out is tested and a sanitizer's report names its lines: the program's
  # sources are a library of the test's own, which takes the test's include folders and definitions
  # (those set after this call too).
  target_compile_options(${name} PRIVATE -O0 -g0 -fPIC)
  target_precompile_headers(${name} REUSE_FROM vyn_gtest_pch)
  vyn_take_built_objects(${name} code_sources)
  if(code_sources)
    add_library(${name}_code OBJECT ${code_sources})
    target_link_libraries(${name}_code PRIVATE ${ARG_LIBS})
    target_include_directories(${name}_code PRIVATE $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${name}_code PRIVATE $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
    target_link_libraries(${name} PRIVATE ${name}_code)
  endif()
  if(VYN_UNITY)
    # In a unity part every test source but the first is an included file, where the compiler
    # warns of fixtures in an anonymous namespace, and of test bodies there, as it would in a header.
    target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage> -Wno-unused-function)
  endif()
  # CTest lists the program's tests when it runs (cmake/VynSuiteTests.cmake): the program's
  # tests are one entry, each value-parameterised test an entry of its own.
  set(entries "${CMAKE_CURRENT_BINARY_DIR}/${name}_entries.cmake")
  file(GENERATE OUTPUT "${entries}" CONTENT "set(_vyn_name [==[${name}]==])
set(_vyn_exe [==[$<TARGET_FILE:${name}>]==])
set(_vyn_dir [==[${VYN_TEST_BIN_DIR}]==])
set(_vyn_timeout ${ARG_TIMEOUT})
set(_vyn_lock [==[${ARG_LOCK}]==])
set(_vyn_apart ${ARG_APART})
include([==[${CMAKE_SOURCE_DIR}/cmake/VynSuiteTests.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${entries}")
endfunction()

# The tests of real pointer input (those named *OnScreen*) of a test program, run once more on a
# screen of their own (an X server and a window manager, scripts/on-screen); in the headless run
# they skip, and so does this run where the screen's tools are missing (exit 77). ALSO names more
# tests (a gtest filter) that run there as well as headless.
#   vyn_add_on_screen_test(search_tests search_on_screen [ALSO Suite.*])
function(vyn_add_on_screen_test target name)
  cmake_parse_arguments(ARG "" "ALSO" "" ${ARGN})
  if(NOT TARGET ${target})
    return()
  endif()
  set(filter "*OnScreen*")
  if(ARG_ALSO)
    string(APPEND filter ":${ARG_ALSO}")
  endif()
  add_test(NAME ${name}
           COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/on-screen $<TARGET_FILE:${target}> --gtest_filter=${filter})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
endfunction()

# A product library's sources compiled once, as <name>_objects (position-independent, for a
# module): the module links them, and so does a test that lists every one of those sources among
# its own (vyn_take_built_objects), instead of compiling them a second time with the same flags.
#   vyn_add_built_objects(SPI [SHARED_WITH_TESTS] SOURCES ... LIBS ...)
function(vyn_add_built_objects name)
  cmake_parse_arguments(ARG "SHARED_WITH_TESTS" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name}_objects OBJECT ${ARG_SOURCES})
  set_target_properties(${name}_objects PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_link_libraries(${name}_objects PUBLIC ${ARG_LIBS})
  if(NOT ARG_SHARED_WITH_TESTS)
    return()
  endif()
  set(paths)
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(path ${source} ABSOLUTE)
    list(APPEND paths ${path})
  endforeach()
  set_property(TARGET ${name}_objects PROPERTY VYN_SOURCE_PATHS "${paths}")
  set_property(GLOBAL APPEND PROPERTY VYN_BUILT_OBJECTS ${name}_objects)
endfunction()

# Links into test `name` the built objects of every product library whose sources all appear in
# the list named `sources_var`, and leaves in that list only the sources still to compile. A
# library defined after the test is not known yet; its sources are compiled for the test.
function(vyn_take_built_objects name sources_var)
  set(paths)
  foreach(source IN LISTS ${sources_var})
    get_filename_component(path ${source} ABSOLUTE)
    list(APPEND paths ${path})
  endforeach()
  get_property(libraries GLOBAL PROPERTY VYN_BUILT_OBJECTS)
  foreach(library IN LISTS libraries)
    get_property(library_paths TARGET ${library} PROPERTY VYN_SOURCE_PATHS)
    set(missing ${library_paths})
    list(REMOVE_ITEM missing ${paths})
    if(NOT missing)
      target_link_libraries(${name} PRIVATE ${library})
      list(REMOVE_ITEM paths ${library_paths})
    endif()
  endforeach()
  set(${sources_var} ${paths} PARENT_SCOPE)
endfunction()

# A protocol plug-in: Plug/<Name>.plu, exporting CreatePlug.
#   add_plugin(SPI SOURCES ... [LIBS ...])
function(add_plugin name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  vyn_add_built_objects(${name} SHARED_WITH_TESTS SOURCES ${ARG_SOURCES} LIBS platform vyn_contracts ${ARG_LIBS})
  # Shared helpers that exist in a program and a plug-in build (CXmlDoc) pick the plug-in one; a
  # test that links the plug-in's objects is compiled as a plug-in too, so both see one CXmlDoc.
  target_compile_definitions(${name}_objects PUBLIC VYN_PLUGIN_BUILD)
  add_library(${name} MODULE)
  target_link_libraries(${name} PRIVATE ${name}_objects)
  set_target_properties(${name} PROPERTIES
    PREFIX "" SUFFIX ".plu"
    LIBRARY_OUTPUT_DIRECTORY ${VYN_PLUG_DIR})
endfunction()

# An analyzer driver: Hardware/lib<Name>.so, exporting CreateDevice. DEFINES are compiled into
# this driver's build of its sources only (one model of a family), so no test takes its objects.
#   add_driver(QX5532 SOURCES ... [LIBS ...] [DEFINES ...])
function(add_driver name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;DEFINES" ${ARGN})
  set(shared SHARED_WITH_TESTS)
  if(ARG_DEFINES)
    set(shared)
  endif()
  vyn_add_built_objects(${name} ${shared} SOURCES ${ARG_SOURCES} LIBS platform vyn_contracts ${ARG_LIBS})
  target_compile_definitions(${name}_objects PRIVATE ${ARG_DEFINES})
  add_library(${name} MODULE)
  target_link_libraries(${name} PRIVATE ${name}_objects)
  set_target_properties(${name} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${VYN_HARDWARE_DIR})
endfunction()

# Lists a driver in Hardware/Devices.xml: the i-th DeviceName is served by the i-th
# DeviceInterface (a library in Hardware). The file is written once, at the end of the top level.
function(vyn_register_device device_name library_file)
  set_property(GLOBAL APPEND PROPERTY VYN_DEVICE_ENTRIES "${device_name}|${library_file}")
endfunction()

function(vyn_write_devices_xml)
  set(xml "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Devices>\n")
  get_property(entries GLOBAL PROPERTY VYN_DEVICE_ENTRIES)
  foreach(entry IN LISTS entries)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 device_name)
    list(GET parts 1 device_library)
    string(APPEND xml "  <Device>\n    <DeviceName>${device_name}</DeviceName>\n"
                      "    <DeviceInterface>${device_library}</DeviceInterface>\n  </Device>\n")
  endforeach()
  string(APPEND xml "</Devices>\n")
  file(CONFIGURE OUTPUT ${VYN_HARDWARE_DIR}/Devices.xml CONTENT "${xml}")
endfunction()

# The program's language file of one language: every <folder>/*/<LANGUAGE>.lang fragment beside
# the code (sorted by folder), joined behind a [language] header, goes to
# Language/<LANGUAGE>/<MODULE>.lang; the language list Language/index.xml names it for the program
# and names the display library's file of the same language (installed by the display library).
#   vyn_program_language(English MODULE vynTrace CODEPAGE 1252 DISPLAY_FILE WavePane.lang)
function(vyn_program_language language)
  cmake_parse_arguments(ARG "" "MODULE;CODEPAGE;DISPLAY_FILE" "" ${ARGN})
  file(GLOB fragments CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/${language}.lang)
  list(SORT fragments)
  set(text "# ${language} texts of ${ARG_MODULE}, joined from the ${language}.lang beside each folder's code.\n")
  string(APPEND text "[language]\nmodule=${ARG_MODULE}\ncodepage=${ARG_CODEPAGE}\nrtl=false\n")
  foreach(fragment IN LISTS fragments)
    file(RELATIVE_PATH name ${CMAKE_SOURCE_DIR} ${fragment})
    file(READ ${fragment} fragment_text)
    string(APPEND text "\n# ---- ${name}\n${fragment_text}")
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${fragments})
  # Written through a copy so that an unchanged text leaves the installed file untouched.
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${language}.lang.joined "${text}")
  configure_file(${CMAKE_CURRENT_BINARY_DIR}/${language}.lang.joined
                 ${VYN_BIN_DIR}/Language/${language}/${ARG_MODULE}.lang COPYONLY)
  string(CONCAT index "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Languages>\n  <Language>\n"
            "    <Name>${language}</Name>\n    <Path>${language}/${ARG_MODULE}.lang</Path>\n"
            "    <Page>${ARG_CODEPAGE}</Page>\n    <RTLLayout>false</RTLLayout>\n"
            "    <ViewPath>${language}/${ARG_DISPLAY_FILE}</ViewPath>\n  </Language>\n</Languages>\n")
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/index.xml.joined "${index}")
  configure_file(${CMAKE_CURRENT_BINARY_DIR}/index.xml.joined ${VYN_BIN_DIR}/Language/index.xml COPYONLY)
endfunction()

# A plug-in's checks through tools/plugrun, from the files in its tests folder:
#   golden/CASE.args   the plugrun arguments of a case (files named in it lie beside it)
#   golden/CASE.items  what `plugrun --items` must print for it (plugins/testing/golden_check.sh
#                      --update writes it anew)
#   peer.json          the peer check against sigrok-cli (plugins/testing/peer_check.py); it says
#                      so and passes where sigrok-cli is not installed
#   vyn_add_plugrun_checks(SPI)
function(vyn_add_plugrun_checks name)
  if(NOT VYN_BUILD_TESTS)
    return()
  endif()
  set(tests ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  set(env "ASAN_OPTIONS=detect_leaks=0;QT_QPA_PLATFORM=offscreen")
  file(GLOB cases CONFIGURE_DEPENDS ${tests}/golden/*.args)
  foreach(case IN LISTS cases)
    get_filename_component(case_name ${case} NAME_WE)
    add_test(NAME ${name}_golden_${case_name}
             COMMAND bash ${CMAKE_SOURCE_DIR}/plugins/testing/golden_check.sh $<TARGET_FILE:plugrun>
                     $<TARGET_FILE:${name}> ${tests}/golden/${case_name})
    set_tests_properties(${name}_golden_${case_name} PROPERTIES TIMEOUT 120 ENVIRONMENT "${env}")
  endforeach()
  if(EXISTS ${tests}/peer.json)
    add_test(NAME ${name}_peer_check
             COMMAND python3 ${CMAKE_SOURCE_DIR}/plugins/testing/peer_check.py $<TARGET_FILE:plugrun>
                     $<TARGET_FILE:${name}> ${tests}/peer.json --captures ${CMAKE_SOURCE_DIR}/../shared/captures)
    set_tests_properties(${name}_peer_check PROPERTIES TIMEOUT 300 ENVIRONMENT "${env}")
  endif()
endfunction()

# The sources Qt's moc writes for the targets of the tree are not the project's code: a warning in
# them stays a warning under VYN_WERROR. Called once, after every folder is added.
function(vyn_generated_code_may_warn)
  if(NOT VYN_WERROR)
    return()
  endif()
  vyn_targets_below(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(automoc ${target} AUTOMOC)
    if(automoc)
      get_target_property(binary_dir ${target} BINARY_DIR)
      set_property(SOURCE ${binary_dir}/${target}_autogen/mocs_compilation.cpp
                   TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS -Wno-error)
    endif()
  endforeach()
endfunction()

# Every target defined in `dir` and the folders below it.
function(vyn_targets_below dir out)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS children)
    vyn_targets_below(${child} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Sources compiled on their own, outside their target's unity parts: they define file-local names
# that a sibling source defines too, or a class holding a file-local type (which the compiler
# accepts only in a source of its own).   vyn_compile_alone(QX4100Model.cpp QX7134Model.cpp)
function(vyn_compile_alone)
  set_source_files_properties(${ARGN} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
