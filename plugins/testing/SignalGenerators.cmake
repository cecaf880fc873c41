# Signal generators for plugrun and the golden files. A protocol's generator lives in the folder of
# the plug-in that decodes it, and that folder's CMakeLists lists it:
#   vyn_add_signal_generator(SpiGenerator.cpp DECODED_BY SPI Clockline)
# The file defines `const SignalGenerator& SpiGenerator()` (named as the file); DECODED_BY names the
# plug-in targets that read its signal, for `plugrun X.plu --signal-help` (which goes by the .plu
# file's name, so the list holds the targets' file names).
# At the end of the configuration every generator listed goes into plug_testing, and into the list
# SignalGenerators.cpp includes, sorted by name so the order does not hang on the folders'.
include_guard(GLOBAL)

function(vyn_add_signal_generator source)
  cmake_parse_arguments(ARG "" "" "DECODED_BY" ${ARGN})
  get_filename_component(name ${source} NAME_WE)
  get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "vyn_add_signal_generator: no ${path}")
  endif()
  get_property(names GLOBAL PROPERTY VYN_SIGNAL_GENERATOR_NAMES)
  if(name IN_LIST names)
    message(FATAL_ERROR "vyn_add_signal_generator: ${name} is listed twice")
  endif()
  set(readers "")
  foreach(target IN LISTS ARG_DECODED_BY)
    list(APPEND readers "$<TARGET_FILE_BASE_NAME:${target}>")
  endforeach()
  string(JOIN " " readers ${readers})
  set_property(GLOBAL APPEND PROPERTY VYN_SIGNAL_GENERATOR_NAMES ${name})
  set_property(GLOBAL PROPERTY VYN_SIGNAL_GENERATOR_SOURCE_${name} ${path})
  set_property(GLOBAL PROPERTY VYN_SIGNAL_GENERATOR_READERS_${name} "${readers}")
endfunction()

function(vyn_list_signal_generators)
  get_property(names GLOBAL PROPERTY VYN_SIGNAL_GENERATOR_NAMES)
  list(SORT names)
  set(list "")
  foreach(name IN LISTS names)
    get_property(source GLOBAL PROPERTY VYN_SIGNAL_GENERATOR_SOURCE_${name})
    get_property(readers GLOBAL PROPERTY VYN_SIGNAL_GENERATOR_READERS_${name})
    target_sources(plug_testing PRIVATE ${source})
    string(APPEND list "VYN_SIGNAL_GENERATOR(${name}, \"${readers}\")\n")
  endforeach()
  get_target_property(binary_dir plug_testing BINARY_DIR)
  file(GENERATE OUTPUT ${binary_dir}/SignalGeneratorList.inc CONTENT "${list}")
endfunction()

cmake_language(DEFER CALL vyn_list_signal_generators)
