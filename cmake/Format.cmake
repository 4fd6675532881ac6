# `format` rewrites every tracked C++ file with .clang-format; `format-check` fails on any file
# that differs, without touching it. Files are listed by git so build trees are never read.
find_program(CLANG_FORMAT_PROGRAM clang-format)
find_package(Git QUIET)
if(CLANG_FORMAT_PROGRAM AND GIT_FOUND)
    set(format_files_command ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} ls-files -z
        -- "*.cpp" "*.h" "*.c")
    add_custom_target(format
        COMMAND ${format_files_command} | xargs -0 -r ${CLANG_FORMAT_PROGRAM} -i
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        COMMENT "clang-format over the tracked sources"
        VERBATIM)
    add_custom_target(format-check
        COMMAND ${format_files_command}
                | xargs -0 -r ${CLANG_FORMAT_PROGRAM} --dry-run --Werror
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        COMMENT "Checking the tracked sources against .clang-format"
        VERBATIM)
endif()
