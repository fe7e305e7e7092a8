# Installs the build into ROOT and checks the files a desktop needs.
file(REMOVE_RECURSE ${ROOT})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${ROOT}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
foreach(f bin/zorvinte
          share/applications/org.zorvinte.Zorvinte.desktop
          share/metainfo/org.zorvinte.Zorvinte.metainfo.xml
          share/icons/hicolor/64x64/apps/org.zorvinte.Zorvinte.png)
    if(NOT EXISTS ${ROOT}/${f})
        message(FATAL_ERROR "not installed: ${f}")
    endif()
endforeach()
file(READ ${ROOT}/share/icons/hicolor/64x64/apps/org.zorvinte.Zorvinte.png head LIMIT 8 HEX)
if(NOT head STREQUAL "89504e470d0a1a0a")
    message(FATAL_ERROR "the icon is not a PNG")
endif()
