# Install rules for a Linux desktop: the program's menu entry, its icon in the sizes drawn for it
# and as a scalable drawing, and its manual page (the program itself is installed by the
# top-level CMakeLists.txt).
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

# The manual page goes out compressed, as Debian wants it; a change to it configures anew.
set(SICHARO_MAN_PAGE ${CMAKE_CURRENT_LIST_DIR}/sicharo.1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${SICHARO_MAN_PAGE})
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/man)
file(ARCHIVE_CREATE OUTPUT ${CMAKE_BINARY_DIR}/man/sicharo.1.gz PATHS ${SICHARO_MAN_PAGE}
     FORMAT raw COMPRESSION GZip COMPRESSION_LEVEL 9)
install(FILES ${CMAKE_BINARY_DIR}/man/sicharo.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
