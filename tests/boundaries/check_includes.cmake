# Fails when an include crosses a boundary of the code's shape:
#   the program (shell, render, dialogs, resources) includes the platform's
#     declarations (pm/include) and its own headers only, each part those of
#     the parts below it (shell over dialogs over resources over render), and
#     the headless viewer (demo) all of them;
#   a host (pm/host, on Qt; pm/headless) includes the port and its own
#     headers, and Qt (the Qt host alone);
#   each area of the layer includes the platform's declarations, its own
#     headers and those of the areas it names below; none includes a host
#     or Qt;
#   the platform's declarations include one another only.
# Run: cmake -DROOT=<source tree> -P check_includes.cmake
cmake_minimum_required(VERSION 3.25)

# What each folder may include in quotes, as path prefixes ("pm/" being the
# platform's declarations); Qt's headers too where QT is listed.
set(rules
    "demo|pm/ shell/ dialogs/ resources/ render/"
    "shell|pm/ shell/ dialogs/ resources/ render/"
    "dialogs|pm/ dialogs/ resources/ render/"
    "resources|pm/ resources/ render/"
    "render|pm/ render/"
    "pm/include/pm|pm/"
    "pm/dos|pm/ dos/ port/"
    "pm/gpi|pm/ gpi/ port/ dos/"
    "pm/res|pm/ res/"
    "pm/win|pm/ win/ gpi/ res/ port/ dos/"
    "pm/port|pm/ port/"
    "pm/host|host/ port/ QT"
    "pm/headless|pm/headless.h port/")

set(failures "")
foreach(rule IN LISTS rules)
    string(REPLACE "|" ";" parts "${rule}")
    list(GET parts 0 folder)
    list(GET parts 1 allowed)
    string(REPLACE " " ";" allowed "${allowed}")
    file(GLOB_RECURSE files "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
    foreach(file IN LISTS files)
        file(RELATIVE_PATH name "${ROOT}" "${file}")
        file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include")
        foreach(line IN LISTS lines)
            if(line MATCHES "include[ \t]*\"([^\"]+)\"")
                set(included "${CMAKE_MATCH_1}")
                set(ok FALSE)
                # A name without a folder is a file beside it (or generated there).
                if(NOT included MATCHES "/")
                    set(ok TRUE)
                endif()
                foreach(prefix IN LISTS allowed)
                    if(NOT prefix STREQUAL "QT")
                        string(FIND "${included}" "${prefix}" at)
                        if(at EQUAL 0)
                            set(ok TRUE)
                        endif()
                    endif()
                endforeach()
                # "pm/" is the declarations, not the layer's areas below pm/.
                if(included MATCHES "^pm/(dos|gpi|res|win|port|host|headless)/")
                    set(ok FALSE)
                endif()
                if(NOT ok)
                    string(APPEND failures "  ${name} includes \"${included}\"\n")
                endif()
            elseif(line MATCHES "include[ \t]*<(Q[A-Za-z]*)[>/]")
                if(NOT "QT" IN_LIST allowed)
                    string(APPEND failures "  ${name} includes <${CMAKE_MATCH_1}>\n")
                endif()
            endif()
        endforeach()
    endforeach()
endforeach()

if(failures)
    message(FATAL_ERROR "Includes that cross a boundary:\n${failures}")
endif()
message(STATUS "Every include keeps to its boundaries.")
