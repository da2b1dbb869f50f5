# Installation: the programs into <prefix>/bin and the shipped data into <prefix>/share/tarvelon,
# where AppPaths::programDir() looks beside an installed executable (bin/../share/tarvelon); the
# two folder names are fixed for that reason. The desktop entry, the mime package and the icons
# come from tvl-desktop-files (src/tools), the code that also registers the program per user.

foreach(program tarvelon fault-courier mentorvox-helper)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION bin)
  endif()
endforeach()

# bin/data holds what the program reads: the copied data/ plus the compiled help and the packed
# character. The help sources and the folder's own note are for building only.
install(DIRECTORY ${CMAKE_BINARY_DIR}/bin/data/ DESTINATION share/tarvelon
        REGEX "/help/(htmls|[^/]*\\.(qhp|qhcp|css))$" EXCLUDE
        REGEX "/data/README\\.md$" EXCLUDE)

if(TARGET tvl_desktop_files)
  install(DIRECTORY ${CMAKE_BINARY_DIR}/desktop/share/ DESTINATION share)
endif()

# A plain `cmake --install` rebuilds the desktop's caches of the prefix, as the package's
# triggers do for /usr; a staged install (DESTDIR, CPack) leaves that to the target system.
install(CODE [[
  if("$ENV{DESTDIR}" STREQUAL "" AND NOT CMAKE_INSTALL_PREFIX MATCHES "/_CPack_Packages/")
    find_program(tvl_update_mime update-mime-database)
    find_program(tvl_update_desktop update-desktop-database)
    if(tvl_update_mime)
      execute_process(COMMAND ${tvl_update_mime} "${CMAKE_INSTALL_PREFIX}/share/mime")
    endif()
    if(tvl_update_desktop)
      execute_process(COMMAND ${tvl_update_desktop} "${CMAKE_INSTALL_PREFIX}/share/applications")
    endif()
  endif()
]])

# The Debian package (scripts/package): cpack -G DEB in the build folder.
set(CPACK_PACKAGE_NAME tarvelon)
set(CPACK_PACKAGE_VENDOR "Tarvelon")
set(CPACK_PACKAGE_CONTACT "Tarvelon developers <tarvelon@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "hide files inside bitmap images")
set(CPACK_PACKAGE_DESCRIPTION "Tarvelon hides files inside uncompressed 24 and 32 bit bitmaps and\n\
gets them out again, with key files, sessions, a help collection and a tutorial\n\
assistant. The package also holds the error reporter fault-courier and the\n\
tutorial helper.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY tarvelon)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tarvelon.invalid/")
# Shared libraries are found by dpkg-shlibdeps; what the programs load at run time is named here:
# the SQLite driver of the help engine and the espeak voices.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, espeak-ng-data")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "sound-theme-freedesktop, xdg-utils, hicolor-icon-theme")
include(CPack)
