# The distribution's hardening flags, as dpkg-buildflags gives them to every Debian package:
# fortified libc calls, stack protector, read-only relocations bound at start (-z relro -z now).
# Only the hardening part: the build type keeps its own optimisation and debug info. Left out
# of unoptimised builds (the sanitizer preset), where _FORTIFY_SOURCE does nothing but warn.
option(ZENTAVI_HARDENING "Build with the hardening flags of dpkg-buildflags" ON)
find_program(ZENTAVI_DPKG_BUILDFLAGS dpkg-buildflags)
if(ZENTAVI_HARDENING AND ZENTAVI_DPKG_BUILDFLAGS AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    set(hardening_pattern
        "^(-D_FORTIFY_SOURCE=.*|-fstack-protector.*|-fstack-clash-protection|-fcf-protection.*|-Wformat.*|-Werror=format-security|-fPIE|-pie|-Wl,-z,.*)$")
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                    ${ZENTAVI_DPKG_BUILDFLAGS} --get ${kind}
            OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
        separate_arguments(flags UNIX_COMMAND "${flags}")
        list(FILTER flags INCLUDE REGEX "${hardening_pattern}")
        if(kind STREQUAL "LDFLAGS")
            add_link_options(${flags})
        else()
            add_compile_options(${flags})
        endif()
        list(APPEND ZENTAVI_HARDENING_FLAGS ${flags})
    endforeach()
    list(REMOVE_DUPLICATES ZENTAVI_HARDENING_FLAGS)
    message(STATUS "Hardening: ${ZENTAVI_HARDENING_FLAGS}")
endif()
