# Run by `cmake --install` and cpack: writes the installed marker beside the program, its first
# line the program's folder under this install's prefix (without DESTDIR: where it will live).
set(ZENTAVI_PROGRAM_FOLDER "${CMAKE_INSTALL_PREFIX}/${ZENTAVI_PROGRAMDIR}")
string(SHA1 install_id "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(marker "${ZENTAVI_WORK_DIR}/${install_id}/zentavi.installed")
configure_file("${ZENTAVI_MARKER_TEMPLATE}" "${marker}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${ZENTAVI_PROGRAMDIR}" TYPE FILE
     FILES "${marker}")
