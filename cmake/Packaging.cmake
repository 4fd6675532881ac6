# `cpack -G DEB` in the build folder: a Debian package of what `cmake --install` installs,
# under /usr.
set(ZENTAVI_PACKAGE_MAINTAINER "Zentavi developers <maintainers@zentavi.invalid>" CACHE STRING
    "The Debian package's Maintainer field: a name and an e-mail address")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zentavi)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Zentavi developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "player for live TV channels and network streams")
# Debian's extended description: lines of at most 80 columns.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Zentavi plays live TV channels and other network streams in one small\n"
    "skinned window: choose a region, pick a channel by name, press Play.\n"
    "Channel lists are plain text files of names and stream addresses; it plays\n"
    "whatever libmpv opens. zentavi-import makes them from M3U and TXT playlists,\n"
    "files or web addresses.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ZENTAVI_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the program links come from dpkg-shlibdeps; what it loads without linking is
# named here: a Song/Ming face for the Chinese captions and Mesa's OpenGL drivers, which the
# picture needs when the machine has no other GL driver.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-arphic-uming | fonts-arphic-gbsn00lp | fonts-noto-cjk, libgl1-mesa-dri")
# The control menu's volume item starts pavucontrol.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS pavucontrol)
# Lets the program start on a desktop that offers Wayland only.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS qt6-wayland)

include(CPack)
