# The Windows executable's resources: the icon (rendered from the SVG at build time), the
# version block and the manifest, all from app/Arvenstrom.rc.in.
#
#   add_windows_resources(<executable> <svg> <rc.in> <manifest>)
#
# Renders <svg> into appicon.ico (16, 32, 48 and 256 pixels, 32-bit) in the binary folder
# with rsvg-convert and icotool, and configures the resource script next to it as
# Arvenstrom.rc. On Windows the script is compiled into <executable>; elsewhere the icon is
# still made (target arvenstrom_windows_icon), so the script can be checked with a
# cross resource compiler. Without the two tools there is no icon and no resource script.

find_program(RSVG_CONVERT rsvg-convert)
find_program(ICOTOOL icotool)

function(add_windows_resources executable svg rc_template manifest)
    if(NOT RSVG_CONVERT OR NOT ICOTOOL)
        message(STATUS "rsvg-convert or icotool missing: the executable gets no Windows resources")
        return()
    endif()

    set(icon "${CMAKE_CURRENT_BINARY_DIR}/appicon.ico")
    set(icon_images "")
    set(render_commands "")
    foreach(size 16 32 48 256)
        set(png "${CMAKE_CURRENT_BINARY_DIR}/appicon_${size}.png")
        list(APPEND render_commands COMMAND "${RSVG_CONVERT}" -w ${size} -h ${size} -f png -o "${png}" "${svg}")
        # The large image stays PNG-compressed inside the icon (as Windows has accepted since
        # Vista); as a bitmap it alone would add a quarter of a megabyte to the executable.
        if(size EQUAL 256)
            list(APPEND icon_images -r)
        endif()
        list(APPEND icon_images "${png}")
    endforeach()

    add_custom_command(
        OUTPUT "${icon}"
        ${render_commands}
        COMMAND "${ICOTOOL}" -c -o "${icon}" ${icon_images}
        DEPENDS "${svg}"
        COMMENT "Rendering the Windows icon from ${svg}"
        VERBATIM)

    set(RESOURCE_ICON_FILE "${icon}")
    set(RESOURCE_MANIFEST_FILE "${manifest}")
    set(RESOURCE_VERSION_MAJOR ${PROJECT_VERSION_MAJOR})
    set(RESOURCE_VERSION_MINOR ${PROJECT_VERSION_MINOR})
    set(RESOURCE_VERSION_PATCH ${PROJECT_VERSION_PATCH})
    set(RESOURCE_VERSION ${PROJECT_VERSION})
    set(rc "${CMAKE_CURRENT_BINARY_DIR}/Arvenstrom.rc")
    configure_file("${rc_template}" "${rc}" @ONLY)

    if(WIN32)
        target_sources(${executable} PRIVATE "${rc}" "${icon}")
        set_source_files_properties("${rc}" PROPERTIES OBJECT_DEPENDS "${icon};${manifest}")
        if(MSVC)
            # The resource script brings its own manifest.
            target_link_options(${executable} PRIVATE /MANIFEST:NO)
        endif()
    else()
        add_custom_target(arvenstrom_windows_icon ALL DEPENDS "${icon}")
    endif()
    set(WINDOWS_RESOURCE_SCRIPT "${rc}" PARENT_SCOPE)
endfunction()
