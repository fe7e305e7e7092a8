# check_installed(ROOT): the files a desktop needs are installed under ROOT
# (an installation prefix), each icon a PNG of its size, and none of the
# Debian package's own documents.
function(check_installed root)
    foreach(f bin/zorvinte
              share/applications/org.zorvinte.Zorvinte.desktop
              share/metainfo/org.zorvinte.Zorvinte.metainfo.xml
              share/man/man1/zorvinte.1.gz)
        if(NOT EXISTS ${root}/${f})
            message(FATAL_ERROR "not installed: ${f}")
        endif()
    endforeach()
    foreach(size 48 64 128 256)
        set(icon ${root}/share/icons/hicolor/${size}x${size}/apps/org.zorvinte.Zorvinte.png)
        if(NOT EXISTS ${icon})
            message(FATAL_ERROR "not installed: the icon of ${size} pixels")
        endif()
        # The signature, then the header's width and height, 4 bytes each.
        file(READ ${icon} signature LIMIT 8 HEX)
        file(READ ${icon} width OFFSET 16 LIMIT 4 HEX)
        file(READ ${icon} height OFFSET 20 LIMIT 4 HEX)
        math(EXPR width 0x${width})
        math(EXPR height 0x${height})
        if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT width EQUAL size OR NOT height EQUAL size)
            message(FATAL_ERROR "${icon} is not a PNG of ${size} by ${size} pixels")
        endif()
    endforeach()
    if(EXISTS ${root}/share/doc)
        message(FATAL_ERROR "installed the Debian package's own documents: ${root}/share/doc")
    endif()
endfunction()
