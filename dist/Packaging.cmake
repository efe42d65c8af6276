# The Debian package: `cpack -G DEB` in a configured build directory (see
# tools/package, which makes a Release build for it).

set(NUKITO_DEB_VERSION ${PROJECT_VERSION}-${NUKITO_DEB_RELEASE})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME nukito)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${NUKITO_DEB_RELEASE})
set(CPACK_PACKAGE_VENDOR "The Nukito developers")
set(CPACK_PACKAGE_CONTACT "${NUKITO_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${NUKITO_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "copy the member ID from a line of a text file to the clipboard")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Nukito shows the lines of a text file that carries member IDs of the\n\
dial-up online services (a member roster, a message log) in a sorted list.\n\
Selecting a line shows its ID, three capitals and five digits; a button or\n\
a double-click copies it to the clipboard. The chosen file is remembered.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the program links (Qt 6 Widgets, Gui with its X11 platform
# plugin, Core) come from dpkg-shlibdeps; what it only loads or draws with
# is named here: a Japanese font for its texts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic | fonts-noto-cjk | fonts-vlgothic | fonts-takao-gothic")
# Japanese buttons in Qt's own file chooser and message boxes; Qt's Wayland
# plugin, without which the program starts on a Wayland desktop only through
# Xwayland, and not at all where none runs (sway as it is set up by default).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, qt6-wayland")

# What Debian asks of every package besides the program: the licence in its
# machine-readable form and the packaging's changelog, compressed.
set(deb_doc ${CMAKE_INSTALL_DATADIR}/doc/nukito)
configure_file(${PROJECT_SOURCE_DIR}/dist/deb/changelog.in ${PROJECT_BINARY_DIR}/deb/changelog.Debian @ONLY)
set(deb_changelog ${PROJECT_BINARY_DIR}/deb/changelog.Debian.gz)
add_custom_command(
  OUTPUT ${deb_changelog}
  COMMAND gzip -9 -n -c ${PROJECT_BINARY_DIR}/deb/changelog.Debian > ${deb_changelog}
  DEPENDS ${PROJECT_BINARY_DIR}/deb/changelog.Debian
  VERBATIM)
add_custom_target(nukito_deb_changelog ALL DEPENDS ${deb_changelog})
install(FILES ${PROJECT_SOURCE_DIR}/dist/deb/copyright ${deb_changelog} DESTINATION ${deb_doc})
install(FILES ${PROJECT_SOURCE_DIR}/dist/deb/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME nukito)

include(CPack)
