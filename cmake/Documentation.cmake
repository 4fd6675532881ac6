# The package's documents as Debian wants them: a changelog (the version is native), the
# copyright file, and a manual page for each command, all compressed with gzip -9n.
set(ZENTAVI_CHANGELOG_DATE "Tue, 15 Dec 2026 00:00:00 +0000") # of ZENTAVI_RELEASE_DATE
set(doc_work ${CMAKE_CURRENT_BINARY_DIR}/doc)
file(MAKE_DIRECTORY ${doc_work})
configure_file(${PROJECT_SOURCE_DIR}/data/changelog.in ${doc_work}/changelog @ONLY)
execute_process(COMMAND gzip -9nc ${doc_work}/changelog OUTPUT_FILE ${doc_work}/changelog.gz
                COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${doc_work}/changelog.gz ${PROJECT_SOURCE_DIR}/data/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# zentavi takes no options: its page is written by hand. zentavi-import's is made from its
# --help; C.UTF-8, or help2man's own locale turns the Chinese into '?'.
find_program(HELP2MAN help2man REQUIRED)
add_custom_command(OUTPUT ${doc_work}/zentavi.1.gz
    COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/data/man/zentavi.1 > ${doc_work}/zentavi.1.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/data/man/zentavi.1)
add_custom_command(OUTPUT ${doc_work}/zentavi-import.1.gz
    COMMAND ${HELP2MAN} -L C.UTF-8 -N --section 1
            --name "turn M3U and TXT channel lists into zentavi's lists"
            --output ${doc_work}/zentavi-import.1 $<TARGET_FILE:zentavi-import>
    COMMAND gzip -9nf ${doc_work}/zentavi-import.1
    DEPENDS zentavi-import VERBATIM)
add_custom_target(manual_pages ALL
    DEPENDS ${doc_work}/zentavi.1.gz ${doc_work}/zentavi-import.1.gz)
install(FILES ${doc_work}/zentavi.1.gz ${doc_work}/zentavi-import.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
