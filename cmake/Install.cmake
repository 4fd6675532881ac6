# Where `cmake --install` (and the package) put the program.
#
# The program's own channel lists are in "Database" beside its executable, so the executable
# lives in a private folder with the lists, and the command on the PATH is a relative symbolic
# link to it: the program resolves its own path through the link (/proc/self/exe). Installed,
# it reads a user's own lists from the user's data folder first, and zentavi-import writes them
# there; the marker beside the program tells the same binary that it was installed.
include(GNUInstallDirs)

# A private program folder, not a library folder: the same path on every architecture.
set(ZENTAVI_INSTALL_PROGRAMDIR "lib/zentavi" CACHE STRING
    "Folder, relative to the prefix, that holds the program and its Database folder")

install(TARGETS zentavi zentavi-import RUNTIME DESTINATION ${ZENTAVI_INSTALL_PROGRAMDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/Database/
        DESTINATION ${ZENTAVI_INSTALL_PROGRAMDIR}/Database)
# The marker names the folder it is installed to, known only at install time (as the menu
# entry's command below); a copy of the folder is then not taken for the installed program.
install(CODE "
    set(ZENTAVI_MARKER_TEMPLATE \"${PROJECT_SOURCE_DIR}/data/zentavi.installed.in\")
    set(ZENTAVI_PROGRAMDIR \"${ZENTAVI_INSTALL_PROGRAMDIR}\")
    set(ZENTAVI_WORK_DIR \"${CMAKE_CURRENT_BINARY_DIR}/install\")")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/InstallMarker.cmake)

# The commands: bin/<name> -> ../lib/zentavi/<name>, relative so they hold under any prefix.
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/install)
foreach(command zentavi zentavi-import)
    file(RELATIVE_PATH link_target "/${CMAKE_INSTALL_BINDIR}"
         "/${ZENTAVI_INSTALL_PROGRAMDIR}/${command}")
    file(CREATE_LINK ${link_target} ${CMAKE_CURRENT_BINARY_DIR}/install/${command} SYMBOLIC)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/install/${command}
            DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()


# Desktop integration: the menu entry, the icon theme's icons and the AppStream metadata, all
# named after the application's id.
set(ZENTAVI_RELEASE_DATE 2026-12-15) # of PROJECT_VERSION

# The menu entry starts the command by its full path, which is known only at install time:
# cpack installs under /usr whatever prefix the build was configured with.
install(CODE "
    set(ZENTAVI_APP_ID ${ZENTAVI_APP_ID})
    set(ZENTAVI_MENU_ENTRY_TEMPLATE \"${PROJECT_SOURCE_DIR}/data/${ZENTAVI_APP_ID}.desktop.in\")
    set(ZENTAVI_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
    set(ZENTAVI_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
    set(ZENTAVI_WORK_DIR \"${CMAKE_CURRENT_BINARY_DIR}/install\")")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/InstallMenuEntry.cmake)

configure_file(${PROJECT_SOURCE_DIR}/data/${ZENTAVI_APP_ID}.metainfo.xml.in
               ${CMAKE_CURRENT_BINARY_DIR}/install/${ZENTAVI_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/install/${ZENTAVI_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Every size the artwork tool drew (src/window/IconSet.h names them).
file(GLOB icon_images RELATIVE ${PROJECT_SOURCE_DIR}/res ${PROJECT_SOURCE_DIR}/res/icon-*.png)
foreach(image ${icon_images})
    string(REGEX REPLACE "^icon-([0-9]+)\\.png$" "\\1" size ${image})
    install(FILES ${PROJECT_SOURCE_DIR}/res/${image}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${ZENTAVI_APP_ID}.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/res/icon.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${ZENTAVI_APP_ID}.svg)
