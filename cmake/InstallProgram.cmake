# Run by `cmake --install` after the program folder is copied: every installed binary finds its
# libraries in the program folder alone (the build folder's path goes), and bin/vynTrace starts
# the program from there. VYN_INSTALLED and VYN_PROGRAM_RPATH come from the install step before.
file(GLOB_RECURSE installed LIST_DIRECTORIES false "${VYN_INSTALLED}/*")
foreach(path IN LISTS installed)
  if(IS_SYMLINK "${path}")
    continue()
  endif()
  file(READ "${path}" magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")  # an ELF binary
    file(RPATH_SET FILE "${path}" NEW_RPATH "${VYN_PROGRAM_RPATH}")
  endif()
endforeach()
set(bin "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin")
file(MAKE_DIRECTORY "${bin}")
file(RELATIVE_PATH target "${bin}" "${VYN_INSTALLED}/vynTrace")
file(CREATE_LINK "${target}" "${bin}/vynTrace" SYMBOLIC)
message(STATUS "Installing: ${bin}/vynTrace -> ${target}")
