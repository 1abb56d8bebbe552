# Install rules for a Linux desktop: the program's menu entry and its icon in the sizes drawn
# for it (the program itself is installed by the top-level CMakeLists.txt).
include(GNUInstallDirs)

install(FILES ${CMAKE_CURRENT_LIST_DIR}/sicharo.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 32 48)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/icons/sicharo-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME sicharo.png)
endforeach()
