# Where `cmake --install` (and the package) put the program.
#
# The program reads its channel lists from "Database" beside its own executable, so the
# executable lives in a private folder with the lists, and the command on the PATH is a relative
# symbolic link to it: the program resolves its own path through the link (/proc/self/exe).
include(GNUInstallDirs)

set(ZENTAVI_APP_ID io.github.zentavi.Zentavi)
# A private program folder, not a library folder: the same path on every architecture.
set(ZENTAVI_INSTALL_PROGRAMDIR "lib/zentavi" CACHE STRING
    "Folder, relative to the prefix, that holds the program and its Database folder")

install(TARGETS zentavi RUNTIME DESTINATION ${ZENTAVI_INSTALL_PROGRAMDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/Database/
        DESTINATION ${ZENTAVI_INSTALL_PROGRAMDIR}/Database)

# The command: bin/zentavi -> ../lib/zentavi/zentavi, relative so it holds under any prefix.
file(RELATIVE_PATH zentavi_link_target "/${CMAKE_INSTALL_BINDIR}"
     "/${ZENTAVI_INSTALL_PROGRAMDIR}/zentavi")
set(zentavi_link ${CMAKE_CURRENT_BINARY_DIR}/install/zentavi)
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/install)
file(CREATE_LINK ${zentavi_link_target} ${zentavi_link} SYMBOLIC)
install(FILES ${zentavi_link} DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${PROJECT_SOURCE_DIR}/data/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
