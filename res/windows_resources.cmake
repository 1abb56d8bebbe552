# The resources of the Windows program file (icon, manifest, version information), compiled by
# the resource compiler of the toolchain (MinGW's windres) into sicharo.exe.
# Sets SICHARO_WINDOWS_RESOURCES: the sources to add to the program.
enable_language(RC)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(SICHARO_ICON_FILE ${CMAKE_BINARY_DIR}/generated/res/sicharo.ico)
set(SICHARO_MANIFEST_FILE ${CMAKE_CURRENT_LIST_DIR}/sicharo.manifest)
# The version as four numbers for the version information, from the project's version.
set(SICHARO_VERSION_NUMBERS ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR}
    ${PROJECT_VERSION_PATCH} ${PROJECT_VERSION_TWEAK})
list(LENGTH SICHARO_VERSION_NUMBERS count)
while(count LESS 4)
  list(APPEND SICHARO_VERSION_NUMBERS 0)
  math(EXPR count "${count} + 1")
endwhile()
list(JOIN SICHARO_VERSION_NUMBERS "," SICHARO_VERSION_NUMBERS)
configure_file(${CMAKE_CURRENT_LIST_DIR}/sicharo.rc.in ${CMAKE_BINARY_DIR}/generated/sicharo.rc
               @ONLY)

# The icon file, made from the icon PNGs at build time.
set(icon_pngs "")
foreach(size 16 32 48 256)
  list(APPEND icon_pngs ${CMAKE_CURRENT_LIST_DIR}/icons/sicharo-${size}.png)
endforeach()
add_custom_command(
  OUTPUT ${SICHARO_ICON_FILE}
  COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/make_icon.py ${SICHARO_ICON_FILE}
          ${icon_pngs}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make_icon.py ${icon_pngs}
  COMMENT "Making the program icon"
  VERBATIM)

set(SICHARO_WINDOWS_RESOURCES ${CMAKE_BINARY_DIR}/generated/sicharo.rc ${SICHARO_ICON_FILE})
# The resource compiler finds windows_resources.h here; its object is made again when the icon or
# the manifest changes.
set_source_files_properties(${CMAKE_BINARY_DIR}/generated/sicharo.rc PROPERTIES
  INCLUDE_DIRECTORIES ${CMAKE_CURRENT_LIST_DIR}
  OBJECT_DEPENDS "${SICHARO_ICON_FILE};${SICHARO_MANIFEST_FILE};${CMAKE_CURRENT_LIST_DIR}/windows_resources.h")
