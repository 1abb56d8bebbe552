# Install rules for a Linux desktop: the program's menu entry, its icon in the sizes drawn for it
# and as a scalable drawing, its manual page, and the marker that tells the program it is installed
# (the program itself is installed by the top-level CMakeLists.txt).
include(GNUInstallDirs)

install(FILES ${CMAKE_CURRENT_LIST_DIR}/sicharo.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 32 48 128 256)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/icons/sicharo-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME sicharo.png)
endforeach()
install(FILES ${CMAKE_CURRENT_LIST_DIR}/icons/sicharo.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# <prefix>/share/sicharo/installed: the program, at <prefix>/bin/sicharo, finds it from its own
# folder as ../share/sicharo/installed and then keeps no job file beside itself, but each user's
# own (platform::IsInstalledProgram). It lies where the program looks, whatever DATADIR says.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/installed DESTINATION share/sicharo)

# The manual page, with the project's version filled in, goes out compressed, as Debian wants it;
# a change to it configures anew.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/man)
configure_file(${CMAKE_CURRENT_LIST_DIR}/sicharo.1.in ${CMAKE_BINARY_DIR}/man/sicharo.1 @ONLY)
file(ARCHIVE_CREATE OUTPUT ${CMAKE_BINARY_DIR}/man/sicharo.1.gz PATHS ${CMAKE_BINARY_DIR}/man/sicharo.1
     FORMAT raw COMPRESSION GZip COMPRESSION_LEVEL 9)
install(FILES ${CMAKE_BINARY_DIR}/man/sicharo.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
