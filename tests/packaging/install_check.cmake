# Installs the build in BUILD_DIR into ROOT as the README says (stripped) and
# checks the files a desktop needs, that the viewer is stripped of its debug
# information, symbols and compilers' notes, and, when HARDENING_CHECK names
# the command, that it is hardened.
include(${CMAKE_CURRENT_LIST_DIR}/installed.cmake)
file(REMOVE_RECURSE ${ROOT})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --strip --prefix ${ROOT}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
check_installed(${ROOT})
execute_process(COMMAND ${READELF} -S ${ROOT}/bin/zorvinte OUTPUT_VARIABLE sections RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR sections MATCHES "\\.debug_|\\.symtab|\\.comment")
    message(FATAL_ERROR "the installed viewer is not stripped:\n${sections}")
endif()
if(HARDENING_CHECK)
    execute_process(COMMAND ${HARDENING_CHECK} ${ROOT}/bin/zorvinte RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "the installed viewer is not hardened:\n${out}")
    endif()
endif()
