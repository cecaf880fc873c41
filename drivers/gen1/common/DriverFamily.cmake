# One first-generation driver family: its protocol and hooks as a static library over the
# first-generation library, and one driver per build of the family (Hardware/lib<build>.so),
# each keeping its own hidden copy, importing its own port library and listed in
# Hardware/Devices.xml.
#
#   gen1_add_driver_family(QX5200 BUILDS QX5532 QX5632 QX5332 CORE Protocol.cpp Family.cpp
#                          DEVICE QX5200Device.cpp [PORT_LIBRARY XLINK] [LIBS ...])
#
# The static library is <family in lower case>_core; each build is compiled with
# <family>_MODEL_NAME="<build>". A build imports the port library named after it (QX5532 ->
# W5532) unless PORT_LIBRARY names the one every build imports.
include_guard(GLOBAL)

function(gen1_add_driver_family family)
  cmake_parse_arguments(ARG "" "DEVICE;PORT_LIBRARY" "BUILDS;CORE;LIBS" ${ARGN})
  string(TOLOWER ${family} lower)
  set(core ${lower}_core)
  add_library(${core} STATIC ${ARG_CORE})
  # The tests take only the members they call (not the command layer's port calls): one object
  # per source keeps it so.
  set_target_properties(${core} PROPERTIES POSITION_INDEPENDENT_CODE ON UNITY_BUILD OFF)
  target_link_libraries(${core} PUBLIC gen1_common)
  target_include_directories(${core} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})

  foreach(build IN LISTS ARG_BUILDS)
    set(port_library ${ARG_PORT_LIBRARY})
    if(NOT port_library)
      string(REPLACE "QX" "W" port_library ${build})
    endif()
    add_driver(${build} SOURCES ${ARG_DEVICE} LIBS ${core} ${port_library} ${ARG_LIBS}
               DEFINES ${family}_MODEL_NAME="${build}")
    vyn_register_device(${build} lib${build}.so)
  endforeach()
endfunction()
