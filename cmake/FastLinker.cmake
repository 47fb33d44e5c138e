# Links with lld whenever it is installed: the test programs of the sanitizer trees are large,
# and lld links them in half the time of the default linker, with the same result.
option(ARVENSTROM_USE_LLD "Link with lld when it is installed" ON)

if(ARVENSTROM_USE_LLD)
    find_program(LLD_PROGRAM ld.lld)
    if(LLD_PROGRAM)
        add_link_options(-fuse-ld=lld)
        message(STATUS "Linker: ${LLD_PROGRAM}")
    endif()
endif()
