# Installing like a Linux program: `cmake --install <build> [--prefix <folder>]`. The programs go into
# bin/, the shared libraries of ours they need into a folder of their own under lib/ (they are the
# programs' parts, with no interface kept stable for anyone else), and each file finds its libraries
# through a RUNPATH relative to itself, so that the installed tree runs wherever it is put.
include(GNUInstallDirs)
set(IXA_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR}/ixa-remote)

# Everything the installation copies, as one target: installing builds it first, so that an install
# after building only some programs (scripts/try-loopback.sh builds what it starts) finds every file.
# This rule comes before the folders' own, which run in the order they are declared.
add_custom_target(ixa_installed)
install(CODE "
    execute_process(COMMAND \"${CMAKE_COMMAND}\" --build \"${CMAKE_BINARY_DIR}\" --target ixa_installed
                    RESULT_VARIABLE built)
    if(NOT built EQUAL 0)
        message(FATAL_ERROR \"Building what is installed failed (\${built})\")
    endif()
")

# ixa_install_program(<target>): installs the program into bin/; its libraries follow from
# ixa_install_program_libraries.
function(ixa_install_program target)
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    add_dependencies(ixa_installed ${target})
    set_property(GLOBAL APPEND PROPERTY IXA_INSTALLED_PROGRAMS ${target})
endfunction()

# ixa_install_program_libraries(): installs every shared library of the tree that an installed program
# links, directly or through other libraries, and gives the programs and those libraries their
# installed RUNPATH. Called once, after every target is defined.
function(ixa_install_program_libraries)
    get_property(programs GLOBAL PROPERTY IXA_INSTALLED_PROGRAMS)
    file(RELATIVE_PATH to_libraries /${CMAKE_INSTALL_BINDIR} /${IXA_INSTALL_LIBDIR})
    set(libraries)
    foreach(program IN LISTS programs)
        set_target_properties(${program} PROPERTIES INSTALL_RPATH "$ORIGIN/${to_libraries}")
        ixa_linked_targets(${program} linked)
        foreach(library IN LISTS linked)
            get_target_property(aliased ${library} ALIASED_TARGET)
            if(aliased)
                set(library ${aliased})
            endif()
            get_target_property(type ${library} TYPE)
            get_target_property(imported ${library} IMPORTED)
            if(type STREQUAL "SHARED_LIBRARY" AND NOT imported AND NOT library IN_LIST libraries)
                list(APPEND libraries ${library})
            endif()
        endforeach()
    endforeach()
    if(libraries)
        set_target_properties(${libraries} PROPERTIES INSTALL_RPATH "$ORIGIN")
        install(TARGETS ${libraries} LIBRARY DESTINATION ${IXA_INSTALL_LIBDIR})
    endif()
endfunction()
