# Installs the build into ROOT as the README says (stripped) and checks the
# files a desktop and a Debian system need.
file(REMOVE_RECURSE ${ROOT})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --strip --prefix ${ROOT}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
foreach(f bin/zorvinte
          share/applications/org.zorvinte.Zorvinte.desktop
          share/metainfo/org.zorvinte.Zorvinte.metainfo.xml
          share/icons/hicolor/64x64/apps/org.zorvinte.Zorvinte.png
          share/man/man1/zorvinte.1.gz
          share/doc/zorvinte/copyright
          share/doc/zorvinte/changelog.gz)
    if(NOT EXISTS ${ROOT}/${f})
        message(FATAL_ERROR "not installed: ${f}")
    endif()
endforeach()
file(READ ${ROOT}/share/icons/hicolor/64x64/apps/org.zorvinte.Zorvinte.png head LIMIT 8 HEX)
if(NOT head STREQUAL "89504e470d0a1a0a")
    message(FATAL_ERROR "the icon is not a PNG")
endif()
execute_process(COMMAND ${READELF} -S ${ROOT}/bin/zorvinte OUTPUT_VARIABLE sections RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR sections MATCHES "\\.debug_|\\.symtab")
    message(FATAL_ERROR "the installed viewer is not stripped")
endif()
