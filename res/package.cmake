# The Debian package, made by `cpack -G DEB` in a build directory (see scripts/package-deb.sh):
# sicharo_<version>_<architecture>.deb with everything `cmake --install` installs below /usr, the
# program stripped, and its dependencies found by dpkg-shlibdeps from the shared libraries it uses.
set(SICHARO_PACKAGE_CONTACT "Sicharo <sicharo@localhost>"
    CACHE STRING "Maintainer of the Debian package (name and mail address)")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sicharo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${SICHARO_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "one-way mirror backups of directory trees")
# The long description; the summary above is its first line.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "Sicharo keeps a list of backup jobs, each a source and a destination directory. A run\n"
       "compares both trees and brings the destination up to date: new and changed files are\n"
       "copied, entries gone from the source are deleted unless the job is additive, and every\n"
       "action is written to the job's report log. It runs with a small window or unattended\n"
       "(/s, for cron or a systemd timer). The user interface is German.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Folders as Debian has them, whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
