# Installation: the programs into <prefix>/bin and the shipped data into <prefix>/share/tarvelon,
# where AppPaths::programDir() looks beside an installed executable (bin/../share/tarvelon); the
# two folder names are fixed for that reason. The desktop entry, the mime package and the icons
# come from tvl-desktop-files (src/tools), the code that also registers the program per user.

foreach(program tarvelon fault-courier)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION bin)
  endif()
endforeach()
# Only the tutorial starts the helper, so it stays out of PATH; AppPaths::helperProgram() finds
# it there (bin/../libexec/tarvelon) as it finds it beside the executable in the build tree.
if(TARGET mentorvox-helper)
  install(TARGETS mentorvox-helper RUNTIME DESTINATION libexec/tarvelon)
endif()

# bin/data holds what the program reads: the copied data/ plus the compiled help and the packed
# character. The help sources and the folder's own note are for building only.
install(DIRECTORY ${CMAKE_BINARY_DIR}/bin/data/ DESTINATION share/tarvelon
        REGEX "/help/(htmls|[^/]*\\.(qhp|qhcp|css))$" EXCLUDE
        REGEX "/data/README\\.md$" EXCLUDE)

if(TARGET tvl_desktop_files)
  install(DIRECTORY ${CMAKE_BINARY_DIR}/desktop/share/ DESTINATION share)
endif()

# The package's documents: the machine-readable copyright file, the Debian changelog and the
# man pages, compressed as Debian policy asks (gzip -9n: no name, no time, so the same
# sources give the same bytes).
set(TVL_MAINTAINER "Belvaine Corvantry <packages@belvaine-corvantry.example>"
    CACHE STRING "Maintainer of the Debian package (name <address>), also in its changelog")
# The package's own revision: 1.0.0-1 is the first package of 1.0.0. A version with a revision
# is what Debian expects beside a changelog.Debian.gz.
set(TVL_DEBIAN_REVISION 1)
find_program(TVL_GZIP gzip REQUIRED)
set(tvl_doc_out ${CMAKE_BINARY_DIR}/packaging)
set(tvl_gzipped)
foreach(doc changelog tarvelon.1 fault-courier.1)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/${doc}.in ${tvl_doc_out}/${doc} @ONLY)
  add_custom_command(OUTPUT ${tvl_doc_out}/${doc}.gz
    COMMAND ${TVL_GZIP} -9nf -k ${tvl_doc_out}/${doc}
    DEPENDS ${tvl_doc_out}/${doc}
    VERBATIM)
  list(APPEND tvl_gzipped ${tvl_doc_out}/${doc}.gz)
endforeach()
add_custom_target(tvl_package_docs ALL DEPENDS ${tvl_gzipped})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION share/doc/tarvelon)
install(FILES ${tvl_doc_out}/changelog.gz DESTINATION share/doc/tarvelon RENAME changelog.Debian.gz)
install(FILES ${tvl_doc_out}/tarvelon.1.gz ${tvl_doc_out}/fault-courier.1.gz DESTINATION share/man/man1)

# A stripped install (the package: CPACK_STRIP_FILES) also drops the sections that only name the
# compiler and linker, as Debian's own packaging does.
install(CODE [[
  if(CMAKE_INSTALL_DO_STRIP)
    find_program(tvl_objcopy objcopy)
    if(tvl_objcopy)
      foreach(f bin/tarvelon bin/fault-courier libexec/tarvelon/mentorvox-helper)
        set(path "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${f}")
        if(EXISTS "${path}")
          execute_process(COMMAND ${tvl_objcopy} --remove-section=.comment --remove-section=.note
                                  "${path}" COMMAND_ERROR_IS_FATAL ANY)
        endif()
      endforeach()
    endif()
  endif()
]])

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
set(CPACK_PACKAGE_CONTACT "${TVL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "hide files inside bitmap images")
set(CPACK_PACKAGE_DESCRIPTION "Tarvelon hides files inside uncompressed 24 and 32 bit bitmaps and\n\
gets them out again, with key files, sessions, a help collection and a tutorial\n\
assistant. The package also holds the error reporter fault-courier and the\n\
tutorial helper.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY tarvelon)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TVL_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tarvelon.invalid/")
# Shared libraries are found by dpkg-shlibdeps; what the programs load at run time is named here:
# the SQLite driver of the help engine and the espeak voices.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, espeak-ng-data")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "sound-theme-freedesktop, xdg-utils, hicolor-icon-theme, qt6-wayland")
include(CPack)
