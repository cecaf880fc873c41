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

# A GoogleTest executable registered with CTest, each test with a time-out.
#   vyn_add_test(core_tests SOURCES a.cpp b.cpp LIBS platform [TIMEOUT 60])
# Tests run headless: the shared test main sets QT_QPA_PLATFORM=offscreen itself.
function(vyn_add_test name)
  # LOCK names a resource that the binary's tests hold one at a time (named objects shared
  # between processes), so ctest -j never runs two of them at once.
  cmake_parse_arguments(ARG "" "TIMEOUT;LOCK" "SOURCES;LIBS" ${ARGN})
  if(NOT VYN_BUILD_TESTS)
    return()
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} vyn_test_main GTest::gtest GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VYN_TEST_BIN_DIR})
  set(lock)
  if(ARG_LOCK)
    set(lock RESOURCE_LOCK ${ARG_LOCK})
  endif()
  # Every property value must be one item: the discovery passes PROPERTIES on as a flat
  # name/value list, so a value holding ';' would shift the names after it (which once lost the
  # LOCK without a word).
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${VYN_TEST_BIN_DIR}
    PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${lock})
endfunction()

# A protocol plug-in: Plug/<Name>.plu, exporting CreatePlug.
#   add_plugin(SPI SOURCES ... [LIBS ...])
function(add_plugin name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE platform vyn_contracts ${ARG_LIBS})
  # Shared helpers that exist in a program and a plug-in build (CXmlDoc) pick the plug-in one.
  target_compile_definitions(${name} PRIVATE VYN_PLUGIN_BUILD)
  set_target_properties(${name} PROPERTIES
    PREFIX "" SUFFIX ".plu"
    LIBRARY_OUTPUT_DIRECTORY ${VYN_PLUG_DIR})
endfunction()

# An analyzer driver: Hardware/lib<Name>.so, exporting CreateDevice.
#   add_driver(QX5532 SOURCES ... [LIBS ...])
function(add_driver name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE platform vyn_contracts ${ARG_LIBS})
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
