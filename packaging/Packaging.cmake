# Install tree and Debian package.
#
# `cmake --install build --prefix P` lays out
#   P/bin/vantrel                               the game
#   P/share/vantrel/                            its assets (the game looks there, next to bin/)
#   P/share/applications/vantrel.desktop        desktop entry
#   P/share/icons/hicolor/NxN/apps/vantrel.png  icons, drawn by tools/icongen from the bird
#   P/share/doc/vantrel/                        the bundled font's licence
#   P/bin/vantrel-server                        the score and ads server
#   P/share/vantrel-server/ads/                 its default ads file and house-ad image
#   P/share/vantrel-server/console/             the operator console's pages
#   P/share/vantrel-server/deploy/              nginx site, systemd unit, settings example
# and `cpack --config build/CPackConfig.cmake` (or the `package` target) turns the same tree
# into a .deb under /usr.
#
# Each executable is its own install component and its own Debian package. Another one joins
# with install(... COMPONENT name), a line in VANTREL_PACKAGES below and its own
# CPACK_DEBIAN_<NAME>_PACKAGE_* settings.
include(GNUInstallDirs)

# The game looks for `assets` beside its executable (or above it), as an installed one looks
# for share/vantrel: a build tree outside the source gets a link to the source's assets.
if(NOT EXISTS ${CMAKE_BINARY_DIR}/assets)
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/assets ${CMAKE_BINARY_DIR}/assets SYMBOLIC)
endif()

set(VANTREL_ICON_SIZES 48 64 128 256)
set(VANTREL_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set(VANTREL_ICON_FILES)
foreach(size ${VANTREL_ICON_SIZES})
  list(APPEND VANTREL_ICON_FILES ${VANTREL_ICON_DIR}/${size}x${size}/vantrel.png)
endforeach()
add_custom_command(
  OUTPUT ${VANTREL_ICON_FILES}
  COMMAND icongen ${CMAKE_SOURCE_DIR}/assets ${VANTREL_ICON_DIR} ${VANTREL_ICON_SIZES}
  DEPENDS icongen ${CMAKE_SOURCE_DIR}/assets/sprites/avatar_0_back.png
          ${CMAKE_SOURCE_DIR}/assets/sprites/avatar_0_front.png
  COMMENT "Drawing the desktop icons")
add_custom_target(vantrel_icons ALL DEPENDS ${VANTREL_ICON_FILES})

install(TARGETS vantrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT game)
# The sprites' and chunks' notes are for whoever edits them, not for the installed game.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/ DESTINATION ${CMAKE_INSTALL_DATADIR}/vantrel COMPONENT game
        PATTERN "README.md" EXCLUDE)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/vantrel.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT game)
foreach(size ${VANTREL_ICON_SIZES})
  install(FILES ${VANTREL_ICON_DIR}/${size}x${size}/vantrel.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT game)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/assets/fonts/LICENSE-DejaVu.txt
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vantrel COMPONENT game)

# Debian package(s).
# The server's install rules are in server/CMakeLists.txt.
set(VANTREL_PACKAGES game server)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_VENDOR "Vantrel")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Vantrel developers <dev@vantrel.invalid>")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Debian ships executables without their debugging sections.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${VANTREL_PACKAGES})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends comes from the libraries the executables actually link (dpkg-shlibdeps), so it
# follows the build instead of a list kept by hand.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_GAME_PACKAGE_NAME vantrel)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
# Web links open through the desktop's opener; the fonts draw the names the bundled font has no
# letters for (CJK and Hangul, Devanagari, Arabic ligatures), found through fontconfig.
set(CPACK_DEBIAN_GAME_PACKAGE_RECOMMENDS "xdg-utils, fonts-wqy-microhei, fonts-lohit-deva, fonts-hosny-amiri")
set(CPACK_COMPONENT_GAME_DISPLAY_NAME "Vantrel")
set(CPACK_COMPONENT_GAME_DESCRIPTION
    "One-touch endless runner\nA bird runs over a road painted in its colour; a tap, the space key or a game controller's south button jumps. Colour pickups repaint the road; off-colour tiles and spikes end the run.")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME vantrel-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_COMPONENT_SERVER_DISPLAY_NAME "Vantrel server")
set(CPACK_COMPONENT_SERVER_DESCRIPTION
    "Score and ads server of the Vantrel game\nKeeps the players' best scores (SQLite, or PostgreSQL for several instances behind nginx) and serves the game's ads list and house-ad images. Example nginx site, systemd unit and settings are in /usr/share/vantrel-server/deploy.")

include(CPack)
