# Compiles through ccache whenever it is installed, so that a second clone of the project, or
# a second build tree of the same configuration, takes the objects from the cache instead of
# compiling them again. The cache stays in ccache's own folder in the user's home.
#
# A clone in another folder hits the same entries: ccache rewrites every path under the
# project's root into one relative to the build folder (base_dir), and -ffile-prefix-map takes
# the root out of __FILE__ and of the debug information (ccache leaves the map itself out of
# its hash). The framework is unpacked under the root too, so the same applies to it.
option(ARVENSTROM_USE_CCACHE "Compile through ccache when it is installed" ON)

if(ARVENSTROM_USE_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    find_program(CCACHE_PROGRAM ccache)
    if(CCACHE_PROGRAM)
        set(launcher /usr/bin/env "CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}" "${CCACHE_PROGRAM}")
        set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
        set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
        message(STATUS "Compiler cache: ${CCACHE_PROGRAM}")
    endif()
endif()

add_compile_options("-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=")
