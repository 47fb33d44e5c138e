# Compiles a file into a target as a byte array, the way JUCE's BinaryData does (JUCE's own
# resource tool cannot run in this build):
#   embed_resource(<target> <file> <symbol>)
# defines BinaryData::<symbol> (const unsigned char[]) and BinaryData::<symbol>Size, declared
# in app/BinaryData.h. The array is regenerated whenever the file changes.
#
# The same file is the generator script, run at build time as
#   cmake -DINPUT=<file> -DOUTPUT=<cpp> -DSYMBOL=<symbol> -P EmbedResource.cmake

if(CMAKE_SCRIPT_MODE_FILE)
    file(READ "${INPUT}" hex HEX)
    file(SIZE "${INPUT}" size)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    # Sixteen bytes a line keeps the generated file readable in a debugger.
    string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
    get_filename_component(name "${INPUT}" NAME)
    file(WRITE "${OUTPUT}"
        "// Generated from ${name} at build time; do not edit.\n"
        "#include \"app/BinaryData.h\"\n\n"
        "namespace BinaryData\n{\n"
        "const unsigned char ${SYMBOL}[] = {\n    ${bytes}\n};\n\n"
        "const std::size_t ${SYMBOL}Size = ${size};\n}\n")
    return()
endif()

set(EMBED_RESOURCE_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

function(embed_resource target input symbol)
    set(output "${CMAKE_CURRENT_BINARY_DIR}/${symbol}.cpp")
    add_custom_command(
        OUTPUT "${output}"
        COMMAND "${CMAKE_COMMAND}" "-DINPUT=${input}" "-DOUTPUT=${output}" "-DSYMBOL=${symbol}"
                -P "${EMBED_RESOURCE_SCRIPT}"
        DEPENDS "${input}" "${EMBED_RESOURCE_SCRIPT}"
        COMMENT "Embedding ${input} as BinaryData::${symbol}"
        VERBATIM)
    target_sources(${target} PRIVATE "${output}")
endfunction()
