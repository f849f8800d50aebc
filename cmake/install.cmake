# Installing: the program folder under <prefix>/lib/vardamo (the program, the plug-in and the help files: the
# program reads plug-ins and help from its own folder), a `vardamo` command in <prefix>/bin that links to it, and the
# desktop entry, icons, AppStream metainfo, manual page, licence and changelog under <prefix>/share. `cpack` makes a
# Debian package of the same, with stripped programs.
include(GNUInstallDirs)

set(VARDAMO_APP_ID invalid.vardamo.Vardamo)
set(VARDAMO_PROGRAM_DIR lib/vardamo)
set(_desktop ${PROJECT_SOURCE_DIR}/resources/desktop)

install(TARGETS vardamo vardamo-symbolize RUNTIME DESTINATION ${VARDAMO_PROGRAM_DIR})
# The loader takes only plug-ins that neither group nor others can write; owner is whoever installs (root in a
# package).
install(TARGETS Quillet LIBRARY DESTINATION ${VARDAMO_PROGRAM_DIR}
  PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(FILES ${PROJECT_SOURCE_DIR}/resources/help/QuickHelp.RTF DESTINATION ${VARDAMO_PROGRAM_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/resources/help/English/index.html DESTINATION ${VARDAMO_PROGRAM_DIR}/help/English)

# The command: a relative link, so the installed tree can be moved (DESTDIR, packages). The program finds its
# folder through /proc/self/exe, which names the link's target.
file(RELATIVE_PATH _bin_to_program /${CMAKE_INSTALL_BINDIR} /${VARDAMO_PROGRAM_DIR}/vardamo)
install(CODE "
  set(_link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/vardamo\")
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(REMOVE \"\${_link}\")
  file(CREATE_LINK \"${_bin_to_program}\" \"\${_link}\" SYMBOLIC)
  message(STATUS \"Installing: \${_link} -> ${_bin_to_program}\")
")

# The manual page and the changelog go compressed as Debian wants them (gzip -9, no name or time inside).
set(_packaging ${PROJECT_SOURCE_DIR}/packaging)
set(_compressed)
foreach(_name vardamo.1 changelog)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/${_name}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND gzip -9nc ${_packaging}/${_name} > ${CMAKE_BINARY_DIR}/packaging/${_name}.gz
    DEPENDS ${_packaging}/${_name} VERBATIM)
  list(APPEND _compressed ${CMAKE_BINARY_DIR}/packaging/${_name}.gz)
endforeach()
add_custom_target(vardamo_packaging ALL DEPENDS ${_compressed})
set(_docdir ${CMAKE_INSTALL_DATADIR}/doc/vardamo)
install(FILES ${CMAKE_BINARY_DIR}/packaging/vardamo.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz ${_packaging}/copyright DESTINATION ${_docdir})

install(FILES ${_desktop}/${VARDAMO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_desktop}/${VARDAMO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/resources/icon/165.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${VARDAMO_APP_ID}.svg)
foreach(_size 16 22 24 32 48 64 128 256)
  install(FILES ${_desktop}/icons/${_size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps RENAME ${VARDAMO_APP_ID}.png)
endforeach()

# A Debian package: its dependencies are the packages of the libraries the program links (dpkg-shlibdeps); the Qt
# plug-ins it loads at run time (X11 platform, SVG pictures, the media back end) come with those same packages. The
# quick previewer's office converter is optional: the Writer, Calc, Impress and Draw filters, the headless ones
# first, so that the package installs beside a headless office without pulling in a desktop.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vardamo)
set(CPACK_PACKAGE_VENDOR "Vardamo")
set(CPACK_PACKAGE_CONTACT "Vardamo <support@vardamo.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Recover deleted files and lost partitions from disks and disk images")
set(CPACK_PACKAGE_DESCRIPTION "Vardamo reads disks and disk images below the file system, by raw sectors:
it rebuilds FAT and NTFS folder trees with their deleted entries, finds lost
partitions and file systems, and carves files of 53 types by their signatures.
It never writes to the disk it scans.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VARDAMO_WEB_SITE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libreoffice-writer-nogui | libreoffice-writer, \
libreoffice-calc-nogui | libreoffice-calc, libreoffice-impress-nogui | libreoffice-impress, \
libreoffice-draw-nogui | libreoffice-draw")
# CPack counts the command link at its target's size and calls ldconfig for the plug-in in /usr/lib; the package
# needs neither, so it is finished by a script of ours.
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debfinish.cmake)
include(CPack)
