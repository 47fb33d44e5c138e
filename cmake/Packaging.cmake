# The files a Debian package carries besides the programs (manual pages, copyright,
# changelog) and the package itself: `cpack -G DEB` in the build folder builds it, with its
# dependencies found by dpkg-shlibdeps.
include(GNUInstallDirs)

set(packaging_dir "${PROJECT_BINARY_DIR}/packaging")
file(MAKE_DIRECTORY "${packaging_dir}")
set(doc_dir "${CMAKE_INSTALL_DATADIR}/doc/arvenstrom")
set(man_dir "${CMAKE_INSTALL_MANDIR}/man1")

# Debian keeps manual pages and changelogs compressed, without time stamps inside.
function(add_gzipped target source gzipped)
    add_custom_command(OUTPUT "${gzipped}"
        COMMAND sh -c "gzip -9nc \"$1\" > \"$2\"" gzip "${source}" "${gzipped}"
        DEPENDS "${source}"
        VERBATIM)
    add_custom_target(${target} ALL DEPENDS "${gzipped}")
endfunction()

add_gzipped(program_manual "${PROJECT_SOURCE_DIR}/packaging/Arvenstrom.1" "${packaging_dir}/Arvenstrom.1.gz")
add_gzipped(package_changelog "${PROJECT_SOURCE_DIR}/packaging/changelog" "${packaging_dir}/changelog.gz")

# The command-line tool's manual is made from its own help texts: the program's, then a
# section for each command.
find_program(HELP2MAN help2man)
if(TARGET arvenstrom-cli AND HELP2MAN)
    set(command_sections "${packaging_dir}/arvenstrom-cli-commands.h2m")
    add_custom_command(OUTPUT "${packaging_dir}/arvenstrom-cli.1"
        COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
                sh "${PROJECT_SOURCE_DIR}/packaging/command-sections.sh" $<TARGET_FILE:arvenstrom-cli> "${command_sections}"
                generate deconvolve analyse devices measure calibrate
        COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
                "${HELP2MAN}" --no-info --section=1
                --name "generate sine sweeps, measure and deconvolve impulse responses, and measure room acoustics"
                --include "${command_sections}"
                --output "${packaging_dir}/arvenstrom-cli.1"
                $<TARGET_FILE:arvenstrom-cli>
        DEPENDS arvenstrom-cli "${PROJECT_SOURCE_DIR}/packaging/command-sections.sh"
        VERBATIM)
    add_gzipped(cli_manual "${packaging_dir}/arvenstrom-cli.1" "${packaging_dir}/arvenstrom-cli.1.gz")
    install(FILES "${packaging_dir}/arvenstrom-cli.1.gz" DESTINATION "${man_dir}")
endif()

install(FILES "${packaging_dir}/Arvenstrom.1.gz" DESTINATION "${man_dir}")
install(FILES "${PROJECT_SOURCE_DIR}/packaging/copyright" "${packaging_dir}/changelog.gz" DESTINATION "${doc_dir}")

set(CPACK_PACKAGE_NAME arvenstrom)
set(CPACK_PACKAGE_VENDOR "Arvenstrom developers")
set(CPACK_PACKAGE_CONTACT "Arvenstrom developers <developers@arvenstrom.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sine sweeps, their inverse filters and impulse response measurement")
# The extended description only: CPack puts the summary above it as the synopsis.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Arvenstrom generates the test signals of the swept-sine method, an
exponential or linear sine sweep and its inverse filter, auditions the
sweep and exports both as WAV files. Its command-line tool,
arvenstrom-cli, does the same from a terminal and deconvolves a
recording into an impulse response, with its frequency response,
harmonic distortion and pictures.")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
