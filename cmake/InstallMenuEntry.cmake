# Run by `cmake --install` and cpack: writes the menu entry with the full path of the command
# under this install's prefix. Each prefix and DESTDIR gets a file of its own, so installs that
# run side by side (the tests) do not overwrite each other's.
set(ZENTAVI_COMMAND "${CMAKE_INSTALL_PREFIX}/${ZENTAVI_BINDIR}/zentavi")
string(SHA1 install_id "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(entry "${ZENTAVI_WORK_DIR}/${install_id}/${ZENTAVI_APP_ID}.desktop")
configure_file("${ZENTAVI_MENU_ENTRY_TEMPLATE}" "${entry}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${ZENTAVI_DATADIR}/applications" TYPE FILE
     FILES "${entry}")
